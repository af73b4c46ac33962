#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// Programme-guide records as they cross the store's interface and reach the screens.

// One guide address of a playlist, with the outcome of its last refresh.
struct GuideSource {
    qint64 id = 0;
    qint64 profileId = 0;
    QString url;
    // The viewer's correction for this source, in hours; unset when none was given.
    std::optional<double> offsetHours;
    qint64 refreshedAt = 0; // last successful import, Unix seconds; 0 when never
    qint64 triedAt = 0;     // last attempt
    QString error;          // why the last attempt failed, one line; "" when it succeeded
    qint64 programmes = 0;  // stored by the last successful import
    qint64 skipped = 0;     // programmes that import left out (bad times, no stop, ...)
    bool added = false;     // added by the viewer, not given by the playlist
    bool enabled = true;    // switched off sources are neither refreshed nor matched
};

struct GuideChannel {
    qint64 sourceId = 0;
    QString id;
    QStringList names;
    QString icon;
    qint64 channel = 0; // the store's number for this source's channel `id`; what GuideKey carries
};

// Where one playlist channel's programmes are: the source, the store's number of the guide channel
// (what the store reads by; 0 is no channel), the guide's own id for it (what settings kept outside
// the store name it by), and the shift applied to its times (already resolved from channel,
// playlist, source and global settings).
struct GuideKey {
    qint64 sourceId = 0;
    qint64 channel = 0;
    QString channelId;
    qint64 shiftSeconds = 0;
    bool operator==(const GuideKey&) const = default;
};

struct GuideProgramme {
    qint64 start = 0; // Unix seconds, shift applied
    qint64 stop = 0;
    QString title;
    QString subTitle;
    QString description;
    QStringList categories;
    QString episode;
    QString icon;
    QString catchupId;
};

// The programme on air and the one after it; either may be missing.
struct NowNext {
    std::optional<GuideProgramme> now;
    std::optional<GuideProgramme> next;
};
