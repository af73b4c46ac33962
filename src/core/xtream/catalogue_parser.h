#pragma once

#include "core/xtream/models.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

// Everything one list parse needs, moved whole to a worker: the raw list body (UTF-8 bytes),
// the category map (id -> name) and the account the stream addresses are built from.
struct _ParsePayload {
    QByteArray body;
    QHash<QString, QString> categories;
    QString base;
    QString username;
    QString password;
};

// The three list parsers: pure functions, safe to run on any thread. A body that is not a
// JSON list gives an empty list; malformed records are skipped.
EntryList _parseLive(const _ParsePayload& payload);
EntryList _parseMovies(const _ParsePayload& payload);
EntryList _parseSeries(const _ParsePayload& payload);

// An ISO date with an optional time after "T" or a blank and an optional zone, as Unix seconds;
// no zone means local time; anything else gives 0.
qint64 parseDateTimeText(QStringView text);

// A user name or password as it goes into a stream address path.
QString streamCredential(const QString& value);
