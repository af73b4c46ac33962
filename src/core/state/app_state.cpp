/*
 * Carries a viewer's session from device registration through restore, sign-in, switch and logout,
 * and keeps the store, the saved passwords and the panel in step with it. The ways into an account
 * end in loginAndLoad, except a restore from the cache, which shows stored data first and attaches
 * a client afterwards, and M3U playlists, which load by address. Since these methods are
 * coroutines, the session can change at each wait; the session counter and the shared _alive flag
 * tell a resumed task whether its result still counts. Changes reach the screens through
 * _announce, called after the fields are set.
 */
#include "core/state/app_state.h"

#include "core/i18n/strings.h"
#include "core/platform/async.h"
#include "core/platform/config.h"
#include "core/platform/device.h"
#include "core/platform/log.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/state/reminders.h"
#include "core/store/store.h"

namespace {

const QString kBlockedKey = QStringLiteral("login.deviceBlocked");
const QString kUnreachableKey = QStringLiteral("login.serviceUnreachable");
const QString kAddFailedKey = QStringLiteral("login.addFailed");

// Exceptions carry the English text: they go to the log, not to the viewer.
std::runtime_error blockedError() {
    return std::runtime_error(Strings(QStringLiteral("en")).t(kBlockedKey).toStdString());
}

// The fixed word for the log, independent of the viewer's language; _messageKeyFor picks what the
// viewer reads. The switch has no default, so a compiler that checks enum switches can point out a
// kind added later.
QString authErrorName(AuthError kind) {
    switch (kind) {
    case AuthError::invalidCredentials:
        return QStringLiteral("invalidCredentials");
    case AuthError::expired:
        return QStringLiteral("expired");
    case AuthError::banned:
        return QStringLiteral("banned");
    case AuthError::unreachable:
        break;
    }
    return QStringLiteral("unreachable");
}

} // namespace

// Reminders gets this object while it is still being constructed. _reminders is the last member
// declared, so the others already have their values by then.
AppState::AppState(Settings* settings, Store* store, Secret* secret, QObject* parent)
    : QObject(parent), _settings(settings), _store(store), _secret(secret),
      _panel(std::make_unique<PanelClient>()), _reminders(new Reminders(this, this)) {}

AppState::~AppState() {
    // Closing the client finishes its replies at once, and the tasks waiting on them resume right
    // here: they must find the session moved on and nobody left to tell.
    *_alive = false;
    _newSession();
    blockSignals(true);
    if (_client)
        _client->close();
}

bool AppState::sessionActive() const { return _client || _m3uMode || _restoredFromCache; }

// The key is translated at each call, so the text follows a change of language; _error is returned
// as it was stored. A key wins if both are set.
std::optional<QString> AppState::error() const {
    if (_errorKey)
        return Strings::of().t(*_errorKey);
    return _error;
}

QString AppState::_messageKeyFor(AuthError kind) {
    switch (kind) {
    case AuthError::invalidCredentials:
        return QStringLiteral("login.invalidCredentials");
    case AuthError::expired:
        return QStringLiteral("login.subscriptionExpired");
    case AuthError::banned:
        return QStringLiteral("login.accountBanned");
    case AuthError::unreachable:
        break;
    }
    return kUnreachableKey;
}

// Builds a client without attaching it: the caller either hands it to _setClient or closes it.
std::shared_ptr<XtreamClient> AppState::_makeClient(const QString& host, const QString& username,
                                                    const QString& password) const {
    // Reports to the panel must never carry an account password, including one read back from the key.
    PanelClient::rememberSecret(password);
    return std::make_shared<XtreamClient>(
        host, username, password,
        providerTimeoutMs > 0 ? providerTimeoutMs : XtreamClient::defaultRequestTimeoutMs,
        providerListTimeoutMs > 0 ? providerListTimeoutMs : XtreamClient::defaultListTimeoutMs);
}

// Closes the client being replaced, but not when the same one is set again. Closing resumes the
// tasks that wait on the old client, so loginAndLoad starts its new session before it gets here.
void AppState::_setClient(std::shared_ptr<XtreamClient> client) {
    if (_client && _client != client)
        _client->close();
    _client = std::move(client);
}

// Only reports the block; the caller still has to stop, by returning false or throwing
// blockedError.
void AppState::_failBlocked() {
    _loading = false;
    _errorKey = kBlockedKey;
    _announce();
}

// Does not raise when the panel fails: it falls back to the host remembered from an earlier
// registration, and without one _device stays as it was. _panelReachable remains false in either
// case, even though a device record may then exist.
QCoro::Task<void> AppState::registerDevice() {
    try {
        PanelDevice device = co_await _panel->registerDevice();
        _device = device;
        _panelReachable = true;
        // Remembered for the fallback below, which can only work after a registration has
        // succeeded once.
        _settings->setCachedHost(device.host);
        Log::write(QStringLiteral("device registered: ") + device.deviceId +
                   QStringLiteral(" blocked=") + (device.blocked ? QStringLiteral("true") : QStringLiteral("false")));
        _announce();
        co_return;
    } catch (...) {
        _panelReachable = false;
        Log::write(QStringLiteral("device register failed: ") + crash::describe(std::current_exception()));
    }
    // Reached only after a failure, since success returns above. The fallback stands outside the
    // handler because C++ does not allow co_await inside a catch block.
    const QString cached = _settings->cachedHost().value_or(QString());
    if (cached.isEmpty())
        co_return;
    {
        try {
            const DeviceInfo info = co_await DeviceInfo::resolve();
            PanelDevice substitute;
            substitute.deviceId = info.deviceId;
            substitute.mac = info.mac;
            substitute.host = cached;
            substitute.blocked = false;
            substitute.supportUrl = Config::current().contactUrl;
            _device = substitute;
            Log::write(QStringLiteral("using cached host (offline)"));
            _announce();
        } catch (...) {
            // The device record stays as it was.
        }
    }
}

// True means a session is showing. A missing last profile, row, password, host or username gives
// false before the session is touched, so the caller can offer a sign-in instead. Failures of the
// sign-in also come back as false, not as an exception.
QCoro::Task<bool> AppState::tryRestore() {
    const std::optional<qint64> last = _settings->lastProfileId();
    if (!last)
        co_return false;
    // A blocked PC restores nothing.
    if (_blocked()) {
        _failBlocked();
        co_return false;
    }
    const QList<Profile> profiles = co_await _store->listProfiles();
    const auto it =
        std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == *last; });
    if (it == profiles.end())
        co_return false;
    const std::optional<QString> password = co_await _secret->readPassword(*last);
    if (!password)
        co_return false;
    const QString host = it->host;
    const QString username = it->username;
    if (host.isEmpty() || username.isEmpty())
        co_return false;

    // Ends whatever ran before, and sets the profile before the cache is read. If the cache has
    // nothing to show, a full sign-in takes its place and this method waits for it.
    _newSession();
    _profileId = *last;
    if (!co_await _loadCachedLibrary(*last)) {
        try {
            co_await loginAndLoad(host, *password, username);
            co_return sessionActive();
        } catch (...) {
            co_return false;
        }
    }
    // This flag alone makes sessionActive true until a client is attached, so the main screen can
    // show without waiting for the provider.
    _restoredFromCache = true;
    co_await _refreshUserData();
    _announce();
    // Either way the viewer does not wait: a stale cache is refreshed in the background, a recent
    // one only needs a client. Both tasks are detached, so nobody receives their exceptions.
    if (_refreshDue(*last))
        runDetached(_backgroundRefresh(host, *password, username));
    else
        runDetached(_attachClientOnly(host, *password, username));
    co_return true;
}

QCoro::Task<qint64> AppState::_recordProfile(std::optional<QString> displayName, QString fallbackName,
                                            QString host, QString username, ProfileType type) {
    // An account is the same when type, host and username agree; the password plays no part. With
    // matches 9, 5 and 2 in that order, row 2 is reused, unless 9 or 5 is the current profile,
    // where the loop stops.
    const QList<Profile> profiles = co_await _store->listProfiles();
    // Newest first: the last match is the oldest.
    std::optional<Profile> match;
    for (const Profile& p : profiles) {
        if (p.type != type || p.host != host || p.username != username)
            continue;
        match = p;
        if (p.id == _profileId && _profileId != 0)
            break;
    }
    Profile profile;
    profile.host = host;
    profile.username = username;
    profile.type = type;
    if (match) {
        profile.id = match->id;
        // A sign-in without a name of its own keeps the one the viewer gave.
        profile.name = displayName.value_or(match->name);
    } else {
        // A first sign-in without a name takes the fallback, which loginAndLoad sets to the
        // username.
        profile.name = displayName.value_or(fallbackName);
    }
    co_return co_await _store->upsertProfile(profile);
}

// Signs in, records the profile, then downloads the library. The steps after each wait run only if
// the viewer has not moved on. Failures set the error and are thrown again, so callers must catch
// them; an overtaken sign-in whose waits succeed returns normally, which is why callers check
// sessionActive afterwards.
QCoro::Task<void> AppState::loginAndLoad(QString host, QString password, QString username,
                                         std::optional<QString> displayName) {
    _loading = true;
    _clearError();
    _announce();
    // Starting the session here overtakes any sign-in still waiting. The number must be read after
    // this call, or this task would count itself as overtaken.
    _newSession();
    const quint64 session = _session;
    // A copy of the pointer, so the flag can still be read once this object is gone. movedOn tests
    // it first because _session is a member and must not be read after that.
    const std::shared_ptr<bool> alive = _alive;
    // Whether the viewer moved on (logout, switch, another sign-in) while this one waited.
    const auto movedOn = [&]() { return !*alive || session != _session; };
    try {
        auto client = _makeClient(host, username, password);
        AuthInfo info = co_await client->authInfo();
        if (movedOn()) {
            // Not attached yet, so nobody else would close this client. Past _setClient, logout or
            // the next sign-in does it.
            client->close();
            co_return;
        }
        _authInfo = info;
        _setClient(client);

        const qint64 id = co_await _recordProfile(displayName, username, host, username, ProfileType::xtream);
        if (movedOn())
            co_return;
        _profileId = id;
        // The password is stored under the row's id, so the row has to exist first. The last
        // profile is set only afterwards: tryRestore then does not meet an id whose password was
        // still being saved.
        co_await _secret->savePassword(id, password);
        if (movedOn())
            co_return;
        _settings->setLastProfileId(id);
        co_await _refreshUserData();
        if (movedOn())
            co_return;

        // The callbacks carry the session and profile this download belongs to. The returned
        // library is used here only for the counts in the log.
        const FullLoad load = _startFullLoad(session, id, true);
        const Library loaded = co_await client->loadProgressive(load.onSection, load.onDigest);
        if (movedOn())
            co_return;
        _loadingSections.clear();
        Log::write(QStringLiteral("login+load complete: live=%1 movies=%2 series=%3")
                       .arg(loaded.live().size())
                       .arg(loaded.movies().size())
                       .arg(loaded.series().size()));
        _loading = false;
        _announce();
    } catch (const XtreamException& e) {
        // An overtaken sign-in leaves the error and loading state to its successor, but the
        // exception still goes to its own caller.
        if (!movedOn()) {
            _loading = false;
            _errorKey = _messageKeyFor(e.kind());
            Log::write(QStringLiteral("login XtreamException: ") + authErrorName(e.kind()) + QLatin1Char(' ') +
                       e.message());
            _announce();
        }
        throw;
    } catch (...) {
        if (!movedOn()) {
            _loading = false;
            _errorKey = kUnreachableKey;
            Log::write(QStringLiteral("login error: ") + crash::describe(std::current_exception()));
            _announce();
        }
        throw;
    }
}

// For a profile shown from a recent cache: signs in so that requests can be made, without
// downloading the library. On failure the cached session simply goes on without a client.
QCoro::Task<void> AppState::_attachClientOnly(QString host, QString password, QString username) {
    // Read before the first wait, so a logout or switch during the sign-in is noticed when the
    // answer arrives.
    const quint64 session = _session;
    const std::shared_ptr<bool> alive = _alive;
    auto client = _makeClient(host, username, password);
    try {
        AuthInfo info = co_await client->authInfo();
        if (!*alive || session != _session) {
            client->close();
            co_return;
        }
        _authInfo = info;
        _setClient(client);
        _announce();
    } catch (...) {
        client->close();
        Log::write(QStringLiteral("attachClientOnly failed: ") + crash::describe(std::current_exception()));
    }
}

// Ends the session in memory only. The last profile and its password stay stored, so tryRestore
// can bring it back, and _profileId keeps its value.
void AppState::logout() {
    // Must come before close, which resumes waiting tasks at once: they have to find the session
    // already changed.
    _newSession();
    if (_client) {
        _client->close();
        _client.reset();
    }
    _authInfo.reset();
    _m3uMode = false;
    _restoredFromCache = false;
    _library = Library();
    _favorites.clear();
    _favUids.clear();
    _progress.clear();
    _loadingSections.clear();
    _announce();
}

// Registers the playlist with the panel first, then signs in to it. If the sign-in fails, the
// panel entry is not taken back.
QCoro::Task<void> AppState::addPlaylistAndLogin(QString name, QString password, QString username) {
    _loading = true;
    _clearError();
    _announce();
    try {
        if (!_device)
            _device = co_await _panel->registerDevice();
        if (_device->blocked) {
            _failBlocked();
            throw blockedError();
        }
        const QJsonObject answer = co_await _panel->addPlaylist(name, password, username);
        const QJsonValue hostValue = answer.value(QStringLiteral("host"));
        // The panel may name a host for this playlist; a missing, empty or non-text value means
        // the device's own host.
        const QString host = hostValue.isString() && !hostValue.toString().isEmpty() ? hostValue.toString()
                                                                                    : _device->host;
        try {
            co_await loginAndLoad(host, password, username, name);
        } catch (const XtreamException& e) {
            _loading = false;
            _errorKey = _messageKeyFor(e.kind());
            Log::write(QStringLiteral("playlist registered but login failed: ") + authErrorName(e.kind()));
            _announce();
            throw;
        }
    } catch (const XtreamException&) {
        throw;
    } catch (...) {
        _loading = false;
        // Keeps a more exact message set further down, such as the blocked device or the
        // unreachable service. The general one is left for failures without their own, such as a
        // failed addPlaylist.
        if (!_errorKey && !_error)
            _errorKey = kAddFailedKey;
        _announce();
        throw;
    }
}

// Signs in without adding anything to the panel. An empty host stands for the device's host, and
// the name given replaces the one stored in the profile row.
QCoro::Task<void> AppState::loginToExisting(QString host, QString name, QString password, QString username) {
    if (_blocked()) {
        _failBlocked();
        throw blockedError();
    }
    if (host.isEmpty())
        host = _device ? _device->host : QString();
    co_await loginAndLoad(host, password, username, name);
}

QCoro::Task<bool> AppState::switchProfile(Profile profile) {
    if (_blocked()) {
        _failBlocked();
        co_return false;
    }
    const qint64 id = profile.id;
    const QString host = profile.host;
    // An M3U profile keeps its playlist address in the host field and needs no password.
    if (profile.type == ProfileType::m3u) {
        logout();
        try {
            co_await loadM3uUrl(host);
            co_return sessionActive();
        } catch (...) {
            co_return false;
        }
    }
    // Read before logout, so a profile without a stored password returns false and leaves the
    // current session running.
    const std::optional<QString> password = co_await _secret->readPassword(id);
    if (!password)
        co_return false;
    logout();
    // Set before the sign-in so that _recordProfile prefers this row when several rows hold the
    // same account.
    _profileId = id;
    try {
        co_await loginAndLoad(host, *password, profile.username);
        co_return sessionActive();
    } catch (...) {
        co_return false;
    }
}

// Changes the panel entry, the local row and the stored password, then signs in again if the
// current account's credentials were touched. No password given means the stored one stays.
QCoro::Task<void> AppState::editPlaylist(qint64 id, QString name, std::optional<QString> password,
                                         QString username) {
    const QList<Profile> profiles = co_await _store->listProfiles();
    Profile old;
    for (const Profile& p : profiles)
        if (p.id == id)
            old = p;
    // The panel entry is looked up by the old username and host, as the local id means nothing to
    // the panel. Only the first match is updated.
    const QString oldUsername = old.username;
    const QString hostOfRow = old.host;
    // A panel playlist without a host stands for the device's host.
    const QString deviceHost = _device ? _device->host : QString();
    try {
        const QList<QJsonObject> items = co_await _panel->listPlaylists();
        for (const QJsonObject& item : items) {
            QString itemHost = item.value(QStringLiteral("host")).toString();
            if (itemHost.isEmpty())
                itemHost = deviceHost;
            if (item.value(QStringLiteral("username")).toString() == oldUsername && itemHost == hostOfRow) {
                const qint64 itemId = item.value(QLatin1String("id")).toVariant().toLongLong();
                co_await _panel->updatePlaylist(itemId, name, password, username);
                break;
            }
        }
    } catch (...) {
        // A panel failure is only logged; the local edit below goes ahead regardless.
        Log::write(QStringLiteral("panel editPlaylist failed: ") + crash::describe(std::current_exception()));
    }
    Profile updated = old;
    updated.id = id;
    updated.name = name;
    updated.host = hostOfRow;
    updated.username = username;
    co_await _store->upsertProfile(updated);
    if (password)
        co_await _secret->savePassword(id, *password);
    // A change of name alone keeps the session. Any password given counts as a change, even one
    // equal to the stored one.
    if (id == _profileId && (username != oldUsername || password)) {
        QString signInPassword = password.value_or(QString());
        if (!password)
            signInPassword = (co_await _secret->readPassword(id)).value_or(QString());
        logout();
        _profileId = id;
        try {
            co_await loginAndLoad(hostOfRow, signInPassword, username, name);
        } catch (...) {
            Log::write(QStringLiteral("re-login after edit failed: ") + crash::describe(std::current_exception()));
            throw;
        }
    }
}

// Removes the profile from the panel if it can, then locally, password included. Deleting the
// current profile moves on to the first one left, or logs out.
QCoro::Task<void> AppState::deleteProfile(qint64 id) {
    const QList<Profile> profiles = co_await _store->listProfiles();
    Profile old;
    for (const Profile& p : profiles)
        if (p.id == id)
            old = p;
    const QString deviceHost = _device ? _device->host : QString();
    try {
        const QList<QJsonObject> items = co_await _panel->listPlaylists();
        for (const QJsonObject& item : items) {
            QString itemHost = item.value(QStringLiteral("host")).toString();
            if (itemHost.isEmpty())
                itemHost = deviceHost;
            if (item.value(QStringLiteral("username")).toString() == old.username && itemHost == old.host) {
                const qint64 itemId = item.value(QLatin1String("id")).toVariant().toLongLong();
                co_await _panel->removePlaylist(itemId);
                break;
            }
        }
    } catch (...) {
        Log::write(QStringLiteral("panel delete sync failed: ") + crash::describe(std::current_exception()));
    }
    // Noted before the waits that follow, during which _profileId could change.
    const bool wasCurrent = id == _profileId;
    co_await _store->deleteProfile(id);
    _settings->remove(Secret::preferenceKey(id));
    if (!wasCurrent)
        co_return;
    const QList<Profile> left = co_await _store->listProfiles();
    if (left.isEmpty()) {
        logout();
        co_return;
    }
    // Only one other profile is tried. switchProfile can return false with the old session still
    // running, for instance when no password is stored, so logout is needed to end the deleted
    // profile's session.
    if (!co_await switchProfile(left.first()))
        logout();
}

QCoro::Task<QList<Profile>> AppState::listProfiles() { co_return co_await _store->listProfiles(); }
