// M3U playlists the viewer adds and edits by address.
#include "core/state/app_state.h"

#include "core/platform/log.h"
#include "core/store/store.h"

#include <algorithm>

namespace {

const QString kM3uUser = QStringLiteral("m3u");

Row m3uRow(qint64 id, const QString& name, const QString& address) {
    return Row{{QStringLiteral("id"), id},
               {QStringLiteral("name"), name},
               {QStringLiteral("host"), address},
               {QStringLiteral("username"), kM3uUser},
               {QStringLiteral("type"), QStringLiteral("m3u")}};
}

} // namespace

QCoro::Task<void> AppState::addM3uPlaylist(QString name, QString address) {
    // Loaded before anything of the current session is let go: a bad address leaves it as it was.
    co_await loadM3uUrl(address);
    // A switch made while the playlist downloaded wins: nothing of it is touched.
    const Rows rows = co_await _store->listProfiles();
    const auto current = std::find_if(rows.begin(), rows.end(), [this](const Row& r) {
        return r.value(QStringLiteral("id")).toLongLong() == _profileId;
    });
    if (!_m3uMode || current == rows.end() || current->value(QStringLiteral("host")).toString() != address ||
        current->value(QStringLiteral("type")).toString() != QLatin1String("m3u"))
        co_return;
    // The provider session this playlist replaces ends here.
    if (_client) {
        _client->close();
        _client.reset();
    }
    _restoredFromCache = false;
    _loadingSections.clear();
    _failedSections.clear();
    co_await _store->upsertProfile(m3uRow(_profileId, name, address));
    Log::write(QStringLiteral("m3u playlist added as profile %1").arg(_profileId));
    _announce();
}

QCoro::Task<void> AppState::editM3uPlaylist(qint64 id, QString name, QString address) {
    const Rows rows = co_await _store->listProfiles();
    QString oldAddress;
    for (const Row& r : rows) {
        if (r.value(QStringLiteral("id")).toLongLong() == id)
            oldAddress = r.value(QStringLiteral("host")).toString();
    }
    co_await _store->upsertProfile(m3uRow(id, name, address));
    _announce();
    if (id != _profileId || !_m3uMode || address == oldAddress)
        co_return;
    try {
        co_await loadM3uUrl(address);
    } catch (...) {
        Log::write(QStringLiteral("reload after m3u edit failed"));
        throw;
    }
}
