// M3U playlists the viewer adds and edits by address.
#include "core/state/app_state.h"

#include "core/platform/log.h"
#include "core/store/store.h"

#include <algorithm>

namespace {

const QString kM3uUser = QStringLiteral("m3u");

Profile m3uProfile(qint64 id, const QString& name, const QString& address) {
    return Profile{id, name, address, kM3uUser, ProfileType::m3u};
}

} // namespace

QCoro::Task<void> AppState::addM3uPlaylist(QString name, QString address) {
    // Loaded before anything of the current session is let go: a bad address leaves it as it was.
    co_await loadM3uUrl(address);
    // A switch made while the playlist downloaded wins: nothing of it is touched.
    const QList<Profile> profiles = co_await _store->listProfiles();
    const auto current = std::find_if(profiles.begin(), profiles.end(),
                                      [this](const Profile& p) { return p.id == _profileId; });
    if (!_m3uMode || current == profiles.end() || current->host != address || current->type != ProfileType::m3u)
        co_return;
    // The provider session this playlist replaces ends here.
    if (_client) {
        _client->close();
        _client.reset();
    }
    _restoredFromCache = false;
    _loadingSections.clear();
    _failedSections.clear();
    const Profile profile = m3uProfile(_profileId, name, address);
    co_await _store->upsertProfile(profile);
    Log::write(QStringLiteral("m3u playlist added as profile %1").arg(_profileId));
    _announce();
}

QCoro::Task<void> AppState::editM3uPlaylist(qint64 id, QString name, QString address) {
    const QList<Profile> profiles = co_await _store->listProfiles();
    QString oldAddress;
    for (const Profile& p : profiles) {
        if (p.id == id)
            oldAddress = p.host;
    }
    const Profile profile = m3uProfile(id, name, address);
    co_await _store->upsertProfile(profile);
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
