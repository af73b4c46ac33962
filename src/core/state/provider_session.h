#pragma once

#include "core/xtream/xtream_client.h"

#include <QList>
#include <QMap>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>

// The viewer logged out or switched playlists while a request was out (or before it was made).
class SessionEnded : public std::runtime_error {
public:
    SessionEnded() : std::runtime_error("session ended") {}
};

// A screen's handle on the signed-in provider account, taken from AppState::provider(). It keeps the
// client alive while a request is out, so it never dangles; once the session moves on, every request
// ends with SessionEnded instead of a late answer for the wrong playlist.
class ProviderSession {
public:
    ProviderSession() = default;
    ProviderSession(std::shared_ptr<XtreamClient> client, std::shared_ptr<const quint64> current, quint64 session);

    // A client is attached and the viewer has not moved on since this handle was taken.
    bool active() const;

    // The account the stream addresses are built from; empty without a client.
    QString base() const;
    QString username() const;
    QString password() const;

    QCoro::Task<QMap<QString, QString>> seriesInfo(const QString& seriesId) const;
    QCoro::Task<QMap<QString, QString>> vodInfo(const QString& streamId) const;
    QCoro::Task<QList<Episode>> episodes(const QString& seriesId) const;
    QCoro::Task<QList<EpgItem>> shortEpg(const QString& streamId) const;

private:
    std::shared_ptr<XtreamClient> _client;
    std::shared_ptr<const quint64> _current;
    quint64 _session = 0;
};
