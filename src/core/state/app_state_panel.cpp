// Panel playlists into local profiles, the viewer's country, the update check.
#include "core/state/app_state.h"

#include "core/platform/config.h"
#include "core/platform/crash.h"
#include "core/platform/log.h"
#include "core/net/http.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"

#include <QRegularExpression>

namespace {

// Country codes that country() reports together as "ARAB" when the country was detected.
const QSet<QString> kArabRegion{"SA", "AE", "EG", "MA", "DZ", "TN", "IQ", "JO", "LB", "KW",
                                "QA", "BH", "OM", "YE", "SY", "LY", "SD", "PS", "MR"};
// Matched by position with the configured providers: the second provider is asked with the second
// path. Its length is the limit of 3 in detectCountry.
const char* const kCountryPaths[] = {"/country/", "/country-iso", "/"};

// Identifies an account across the panel and the local store. Both sides must use this function,
// or sync would take a known profile for a new one and delete the old.
QString profileKey(const QString& username, const QString& host) { return username + QLatin1Char('|') + host; }

// A missing member, null or a number gives an empty string, so callers need only one test for "not
// given".
QString jsonText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

} // namespace

// An empty list can mean an empty panel or a failed request; _panelReachable tells them apart.
// syncPanelPlaylists depends on it, because otherwise an outage would delete the local profiles.
QCoro::Task<QList<QJsonObject>> AppState::fetchPanelPlaylists() {
    const std::shared_ptr<bool> alive = _alive;
    try {
        QList<QJsonObject> list = co_await _panel->listPlaylists();
        if (!*alive)
            co_return {};
        _panelReachable = true;
        co_return list;
    } catch (...) {
        if (!*alive)
            co_return {};
        _panelReachable = false;
        Log::write(QStringLiteral("fetchPanelPlaylists failed: ") + crash::describe(std::current_exception()));
        co_return {};
    }
}

// Makes the local account profiles mirror the panel: listed ones are added or updated, those no
// longer listed are deleted. If the panel was not reached, the local list is returned unchanged.
QCoro::Task<QList<Profile>> AppState::syncPanelPlaylists() {
    const std::shared_ptr<bool> alive = _alive;
    const QList<QJsonObject> panelList = co_await fetchPanelPlaylists();
    if (!*alive)
        co_return {};
    if (_panelReachable) {
        const QList<Profile> profiles = co_await _store->listProfiles();
        if (!*alive)
            co_return {};
        // Newest first: a later profile of the same key is older and wins the index.
        QHash<QString, qint64> idByKey;
        for (const Profile& p : profiles)
            idByKey.insert(profileKey(p.username, p.host), p.id);
        const QString deviceHost = _device ? _device->host : QString();
        QSet<QString> seen;
        for (const QJsonObject& item : panelList) {
            const QString username = jsonText(item, "username");
            // A host-less panel playlist lives on the device's service.
            QString host = jsonText(item, "host");
            if (host.isEmpty())
                host = deviceHost;
            const QString name = jsonText(item, "name").isEmpty() ? username : jsonText(item, "name");
            const QString password = jsonText(item, "password");
            const QString key = profileKey(username, host);
            seen.insert(key);
            // The lookup gives 0 for a key that no local profile has; a known key carries its id
            // along, so that profile is updated.
            const Profile profile{idByKey.value(key), name, host, username, ProfileType::xtream};
            const qint64 id = co_await _store->upsertProfile(profile);
            // A panel entry without a password leaves the saved one in place.
            if (!password.isEmpty())
                co_await _secret->savePassword(id, password);
        }
        bool removedCurrent = false;
        for (const Profile& p : profiles) {
            // M3U playlists do not come from the panel, so their absence there says nothing and
            // they are kept.
            if (p.type != ProfileType::xtream || seen.contains(profileKey(p.username, p.host)))
                continue;
            const qint64 id = p.id;
            co_await _store->deleteProfile(id);
            _settings->remove(Secret::preferenceKey(id));
            removedCurrent = removedCurrent || (id == _profileId && sessionActive());
        }
        // Done after all deletions, so the switch cannot land on a profile about to be removed.
        // With no profile left, or if the switch fails, the viewer is logged out.
        if (removedCurrent) {
            const QList<Profile> left = co_await _store->listProfiles();
            if (left.isEmpty() || !co_await switchProfile(left.first()))
                logout();
        }
    }
    co_return co_await _store->listProfiles();
}

// Asks the providers in turn and stops at the first usable answer. It does nothing when the viewer
// has chosen a country or one was already detected.
QCoro::Task<void> AppState::detectCountry() {
    if (!_settings->country().trimmed().isEmpty() || _detectedCountry)
        co_return;
    static const QRegularExpression countryMember(QStringLiteral(R"re("country"\s*:\s*"([A-Za-z]{2})")re"));
    static const QRegularExpression twoLetters(QStringLiteral("^[A-Z]{2}$"));
    const QStringList bases = Config::current().countryProviders;
    const std::shared_ptr<bool> alive = _alive;
    QNetworkAccessManager nam;
    for (int i = 0; i < bases.size() && i < 3; ++i) {
        QString base = bases[i];
        // The paths begin with a slash, so trailing ones are removed to avoid a double slash.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        const QString address = base + QLatin1String(kCountryPaths[i]);
        try {
            net::Request request;
            request.url = QUrl(address);
            request.timeoutMs = countryTimeoutMs;
            request.maxBytes = 1024 * 1024;
            const net::Response response = co_await net::send(nam, request);
            if (!*alive)
                co_return;
            if (response.status != 200)
                continue;
            // Accepts plain text or JSON: {"country": "eg"} yields "eg", then "EG". JSON without
            // that member yields an empty string, which fails the two-letter test and moves on to
            // the next provider.
            QString text = net::decodeText(response.body, response.header("Content-Type")).trimmed();
            if (text.startsWith(QLatin1Char('{')))
                text = countryMember.match(text).captured(1);
            text = text.toUpper();
            if (!twoLetters.match(text).hasMatch())
                continue;
            _detectedCountry = text;
            Log::write(QStringLiteral("country detected: ") + text + QStringLiteral(" (via ") + address +
                       QLatin1Char(')'));
            _announce();
            co_return;
        } catch (...) {
            Log::write(QStringLiteral("country detect via ") + address + QStringLiteral(" failed: ") +
                       crash::describe(std::current_exception()));
        }
    }
    Log::write(QStringLiteral("country detection: all providers failed"));
}

// The viewer's choice wins and is not grouped: a chosen "eg" gives "EG", whereas a detected "EG"
// gives "ARAB". No value means neither is known.
std::optional<QString> AppState::country() const {
    const QString chosen = _settings->country().trimmed();
    if (!chosen.isEmpty())
        return chosen.toUpper();
    if (!_detectedCountry)
        return std::nullopt;
    return kArabRegion.contains(*_detectedCountry) ? QStringLiteral("ARAB") : *_detectedCountry;
}

// A failed check returns nullopt and keeps the result of an earlier one, so updateAvailable does
// not change because of an outage.
QCoro::Task<std::optional<PanelVersion>> AppState::checkForUpdate() {
    const std::shared_ptr<bool> alive = _alive;
    try {
        PanelVersion version = co_await _panel->checkVersion();
        if (!*alive)
            co_return std::nullopt;
        _versionInfo = version;
        _announce();
        co_return version;
    } catch (...) {
        Log::write(QStringLiteral("checkForUpdate failed: ") + crash::describe(std::current_exception()));
        co_return std::nullopt;
    }
}

// False until a check has succeeded.
bool AppState::updateAvailable() const { return _versionInfo && _isNewer(_versionInfo->latestVersion); }

// Compares part by part as numbers, so 1.10.0 is newer than 1.9.3 because 10 is greater than 9,
// which a text comparison would get wrong. Missing parts count as 0, making 1.2 equal to 1.2.0,
// and so does a part that is not a number.
bool AppState::_isNewer(const QString& version) {
    auto parts = [](const QString& text) {
        QList<int> out;
        for (const QString& p : text.split(QLatin1Char('.'))) {
            bool ok = false;
            const int n = p.trimmed().toInt(&ok);
            out.append(ok ? n : 0);
        }
        return out;
    };
    const QList<int> given = parts(version);
    const QList<int> mine = parts(QString::fromLatin1(kVersion));
    for (qsizetype i = 0; i < std::max(given.size(), mine.size()); ++i) {
        const int a = i < given.size() ? given[i] : 0;
        const int b = i < mine.size() ? mine[i] : 0;
        if (a != b)
            return a > b;
    }
    // All parts are equal, and the same version is not an update.
    return false;
}
