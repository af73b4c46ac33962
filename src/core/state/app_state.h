#pragma once

#include "core/m3u/m3u_parser.h"
#include "core/panel/panel_client.h"
#include "core/xmltv/guide_types.h"
#include "core/state/provider_session.h"
#include "core/xtream/models.h"
#include "core/xtream/records.h"
#include "core/xtream/xtream_client.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class GuideMatcher;
class Reminders;
class Secret;
class Settings;
class Store;

// The one application state: session, profiles, catalogue, favourites, progress, panel, country
// and update information. Lives on the UI thread; screens read it and redraw on `changed`.
class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "0.1.0";

    AppState(Settings* settings, Store* store, Secret* secret, QObject* parent = nullptr);
    ~AppState() override;

    // --- fields (read-only to screens) ---
    Settings* settings() const { return _settings; }
    Store* store() const { return _store; }
    Secret* secret() const { return _secret; }
    PanelClient& panel() const { return *_panel; }
    // The attached provider client, for the state's own use and its tests; screens use provider().
    const std::shared_ptr<XtreamClient>& client() const { return _client; }
    // A handle on the signed-in account that screens may keep across waits: it never dangles, and
    // its requests end with SessionEnded once the viewer logs out or switches.
    ProviderSession provider() const { return ProviderSession(_client, _sessionCell, _session); }
    qint64 profileId() const { return _profileId; }
    const std::optional<AuthInfo>& authInfo() const { return _authInfo; }
    const std::optional<PanelDevice>& device() const { return _device; }
    const Library& library() const { return _library; }
    bool loading() const { return _loading; }
    // The last failure as the viewer reads it, in the language in effect.
    std::optional<QString> error() const;
    // Its string-table key when it has one: a screen that keeps the key follows a change of language.
    const std::optional<QString>& errorKey() const { return _errorKey; }
    const QSet<QString>& favUids() const { return _favUids; }
    const QList<Favourite>& favorites() const { return _favorites; }
    const QList<Progress>& progress() const { return _progress; }
    const QSet<Kind>& failedSections() const { return _failedSections; }
    const QSet<Kind>& loadingSections() const { return _loadingSections; }
    bool restoredFromCache() const { return _restoredFromCache; }
    bool panelReachable() const { return _panelReachable; }
    const std::optional<PanelVersion>& versionInfo() const { return _versionInfo; }
    bool m3uMode() const { return _m3uMode; }
    // The current playlist's reminders.
    Reminders& reminders() const { return *_reminders; }
    const std::optional<QString>& detectedCountry() const { return _detectedCountry; }

    // Whether the main screen shows: a client, an M3U playlist, or a profile restored from the cache.
    bool sessionActive() const;

    // --- session and profiles ---
    QCoro::Task<void> registerDevice();
    QCoro::Task<bool> tryRestore();
    QCoro::Task<void> loginAndLoad(QString host, QString password, QString username,
                                   std::optional<QString> displayName = std::nullopt);
    void logout();
    QCoro::Task<void> addPlaylistAndLogin(QString name, QString password, QString username);
    QCoro::Task<void> loginToExisting(QString host, QString name, QString password, QString username);
    QCoro::Task<bool> switchProfile(Profile profile);
    QCoro::Task<void> editPlaylist(qint64 id, QString name, std::optional<QString> password, QString username);
    QCoro::Task<void> deleteProfile(qint64 id);
    QCoro::Task<QList<Profile>> listProfiles();
    // An M3U playlist by its address, recorded under `name` and switched to; the current session stays
    // when the address does not give a playlist. Raises on failure after setting `error`.
    QCoro::Task<void> addM3uPlaylist(QString name, QString address);
    // Renames an M3U profile or points it at another address; the current one loads again when its
    // address changed. Raises when that load fails.
    QCoro::Task<void> editM3uPlaylist(qint64 id, QString name, QString address);

    // --- library loading and refresh ---
    QCoro::Task<void> reloadLibrary();
    QCoro::Task<bool> retrySection(Kind kind);
    QCoro::Task<void> loadM3uUrl(QString address);

    // --- favourites and progress ---
    bool isFav(const QString& uid) const { return _favUids.contains(uid); }
    QCoro::Task<void> toggleFav(Entry entry);
    QCoro::Task<void> clearFavorites();
    QCoro::Task<void> saveProgress(Entry entry, qint64 positionMs, qint64 durationMs);
    QCoro::Task<void> reloadProgress();
    QCoro::Task<qint64> resumeMsFor(Entry entry);
    QCoro::Task<void> clearProgressKind(QString kindName);

    // --- panel sync, country, update ---
    QCoro::Task<QList<QJsonObject>> fetchPanelPlaylists();
    QCoro::Task<QList<Profile>> syncPanelPlaylists();
    QCoro::Task<void> detectCountry();
    std::optional<QString> country() const;
    QCoro::Task<std::optional<PanelVersion>> checkForUpdate();
    bool updateAvailable() const;

    // --- programme guide (app_state_guide.cpp) ---
    // The playlist's guide sources with the outcome of their last refresh (error: one line, "" when fine).
    const QList<GuideSource>& guideSources() const { return _guideSources; }
    bool guideRefreshing() const { return _guideRefreshing; }
    // How far the guide being read has come: its source, bytes received and announced (-1: unknown).
    struct GuideProgress {
        qint64 sourceId = 0;
        qint64 received = 0;
        qint64 total = -1;
    };
    const std::optional<GuideProgress>& guideProgress() const { return _guideProgress; }
    // Brings the sources in line with the playlist (M3U header, or the account's xmltv.php) and
    // imports every source not refreshed for a day, or all with `force`. A failing source keeps its
    // programmes. Never raises; announces guideChanged as sources finish.
    QCoro::Task<void> refreshGuides(bool force = false);
    // Where a live channel's programmes are, with its shift resolved; nothing without a match.
    std::optional<GuideKey> guideKey(const Entry& channel) const;
    // Now and next for each channel, in order (title and times; empty for channels without a guide).
    QCoro::Task<QList<NowNext>> guideNowNext(EntryList channels, qint64 now);
    // A channel's programmes overlapping [from, to), every field (the catch-up list, the guide rows).
    QCoro::Task<QList<GuideProgramme>> guideProgrammes(Entry channel, qint64 from, qint64 to);
    // For each channel, in order, the stored programmes overlapping [from, to) (title and times), in one
    // trip to the store; empty for channels without a stored guide.
    QCoro::Task<QList<QList<EpgItem>>> guideWindow(EntryList channels, qint64 from, qint64 to);
    // A live channel's programmes overlapping [from, to): the stored guide's when the channel has
    // any, else the provider's short guide (accounts only); empty without either. Raises
    // SessionEnded when the viewer moved to another playlist meanwhile.
    QCoro::Task<QList<EpgItem>> channelProgramme(Entry channel, qint64 from, qint64 to);
    // The viewer's correction for one source, in hours; nothing clears it.
    QCoro::Task<void> setGuideSourceOffset(qint64 sourceId, std::optional<double> hours);
    // The shift for every guide that nothing closer sets (see guideShiftHours); screens read again.
    void setGuideOffsetHours(double hours);
    // The viewer's correction for one channel's guide, in hours (nothing clears it); none without a match.
    std::optional<double> guideChannelOffset(const Entry& channel) const;
    void setGuideChannelOffset(const Entry& channel, std::optional<double> hours);
    // A guide address of the viewer's for the current playlist, read at once. Raises
    // std::invalid_argument when it is not an http(s) address.
    QCoro::Task<void> addGuideSource(QString address);
    // Only a source the viewer added can be removed; its programmes go with it.
    QCoro::Task<void> removeGuideSource(qint64 sourceId);
    // A source switched off keeps its programmes but is neither refreshed nor matched.
    QCoro::Task<void> setGuideSourceEnabled(qint64 sourceId, bool enabled);
    // Where refreshes park parsed programmes before storing them ("" = the temporary directory).
    QString guideSpillDirectory;
    int guideTimeoutMs = 15 * 60 * 1000;

    // Time-outs (tests shorten them).
    int m3uTimeoutMs = 60000;
    int countryTimeoutMs = 6000;
    // Provider client time-outs for every client this object creates; 0 keeps the client defaults.
    int providerTimeoutMs = 0;
    int providerListTimeoutMs = 0;

    // Changes whenever the session changes (sign-in, logout, switch); background work that sees it
    // move drops its results.
    quint64 sessionCounter() const { return _session; }

signals:
    void changed();
    // Guide sources, matches or stored programmes changed; screens read them again.
    void guideChanged();
    // The guide being read came further (at most a few times a second).
    void guideProgressChanged();

private:
    friend struct AppStateTestAccess;

    QCoro::Task<void> _attachClientOnly(QString host, QString password, QString username);
    QCoro::Task<bool> _loadCachedLibrary(qint64 id);
    bool _refreshDue(qint64 id) const;
    QCoro::Task<void> _backgroundRefresh(QString host, QString password, QString username);
    QCoro::Task<void> _refreshUserData();
    QCoro::Task<void> _applyM3u(QString text, QString address);
    static bool _isNewer(const QString& version);
    QCoro::Task<void> _reloadGuideChannels(qint64 profileId);
    QCoro::Task<void> _refreshGuides(bool force);
    // The sources and matches read again after the viewer changed one; false when the playlist changed.
    QCoro::Task<bool> _rereadGuideSources(qint64 profileId);
    // The playlist's own guide addresses; nothing when they cannot be known (a cached profile).
    std::optional<QStringList> _guideUrls() const;
    QUrl _guideFetchAddress(const GuideSource& source) const;

    void _announce() { emit changed(); }
    std::shared_ptr<XtreamClient> _makeClient(const QString& host, const QString& username,
                                              const QString& password) const;
    void _setClient(std::shared_ptr<XtreamClient> client);
    void _newSession() { *_sessionCell = ++_session; }
    // The profile row a sign-in records: an existing row of the same account is reused.
    QCoro::Task<qint64> _recordProfile(std::optional<QString> displayName, QString fallbackName, QString host,
                                       QString username, ProfileType type);
    // The callbacks of a full download (sign-in or reload) for the session and profile it started in.
    struct FullLoad {
        XtreamClient::SectionCallback onSection;
        XtreamClient::DigestCallback onDigest;
    };
    FullLoad _startFullLoad(quint64 session, qint64 id, bool logSections);
    // Writes a section in call order; its digest is stored only once the rows are committed.
    void _saveSection(qint64 profileId, Kind kind, EntryList entries, std::optional<QString> digest);
    QCoro::Task<void> _saveSectionTask(qint64 profileId, Kind kind, EntryList entries,
                                       std::optional<QString> digest);
    bool _blocked() const { return _device && _device->blocked; }
    void _failBlocked();
    static QString _messageKeyFor(AuthError kind);
    void _clearError() {
        _errorKey.reset();
        _error.reset();
    }

    Settings* _settings;
    Store* _store;
    Secret* _secret;
    std::unique_ptr<PanelClient> _panel;
    std::shared_ptr<XtreamClient> _client;
    qint64 _profileId = 0;
    std::optional<AuthInfo> _authInfo;
    std::optional<PanelDevice> _device;
    Library _library;
    bool _loading = false;
    // A failure is a table key, or a download's own message as it came; never both.
    std::optional<QString> _errorKey;
    std::optional<QString> _error;
    QSet<QString> _favUids;
    QList<Favourite> _favorites;
    QList<Progress> _progress;
    QSet<Kind> _failedSections;
    QSet<Kind> _loadingSections;
    bool _restoredFromCache = false;
    bool _panelReachable = true;
    std::optional<PanelVersion> _versionInfo;
    bool _m3uMode = false;
    std::optional<QString> _detectedCountry;
    quint64 _session = 0;
    M3uGuideHints _guideHints;
    QList<GuideSource> _guideSources;
    std::shared_ptr<const GuideMatcher> _guideMatcher;
    qint64 _guideProfile = 0;
    bool _guideRefreshing = false;
    std::optional<GuideProgress> _guideProgress;
    // The current session for handles given out; outlives this object, so they end with it.
    std::shared_ptr<quint64> _sessionCell = std::make_shared<quint64>(0);
    // Work started without waiting (section saves, background refresh) can resume after this
    // object is gone; it checks this first.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    Reminders* _reminders = nullptr; // a child
};
