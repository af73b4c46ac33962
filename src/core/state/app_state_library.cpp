// Catalogue loading: cache at start, background refresh, reload, retry, M3U playlists.
#include "core/state/app_state.h"

#include "core/platform/async.h"
#include "core/platform/log.h"
#include "core/m3u/m3u_parser.h"
#include "core/net/http.h"
#include "core/platform/settings.h"
#include "core/store/store.h"

#include <QDateTime>
#include <QElapsedTimer>

namespace {

// In seconds, to be compared with the age that _refreshDue computes.
constexpr qint64 kDaySeconds = 86400;

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// An extended playlist, or a bare one whose first line is already an entry (common in the wild);
// an error page or any other text is not.
bool looksLikeM3u(const QString& text) {
    // The marker is accepted anywhere in the text, so a byte order mark or stray lines in front of
    // it do no harm.
    if (text.contains(QStringLiteral("#EXTM3U")))
        return true;
    // Without the marker, the first line that is not blank decides alone. A blank line followed by
    // #extinf:-1,News is accepted, while a page starting with a markup tag is refused. Text with
    // nothing but blank lines ends in false.
    for (const QStringView line : QStringView(text).tokenize(u'\n')) {
        QStringView trimmed = line.trimmed();
        // Trimming does not remove a byte order mark, since it is not white space. It is cut off
        // by hand, and the rest is trimmed again because spaces may follow it.
        if (trimmed.startsWith(u'\uFEFF'))
            trimmed = trimmed.mid(1).trimmed();
        if (trimmed.isEmpty())
            continue;
        return trimmed.startsWith(u"#EXTINF", Qt::CaseInsensitive);
    }
    return false;
}

// Cuts the 11 characters of the marker at its first occurrence, wherever that is, and leaves later
// ones: "Exception: timeout" becomes "timeout".
QString withoutFirstException(QString text) {
    const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
    if (at >= 0)
        text.remove(at, 11);
    return text;
}

// Also marks the moment a section reached the catalogue, for timing a start from outside.
void logSection(Kind kind, qsizetype count, bool ok) {
    Log::write(QStringLiteral("section %1: %2 items (ok=%3)")
                   .arg(kindName(kind))
                   .arg(count)
                   .arg(ok ? QStringLiteral("true") : QStringLiteral("false")));
}

} // namespace

// True means that a library with content is now in place. An empty cache and an unreadable one
// both give false, so the caller sees only that there is nothing to show.
QCoro::Task<bool> AppState::_loadCachedLibrary(qint64 id) {
    try {
        QElapsedTimer clock;
        clock.start();
        Library cached = co_await _store->readLibrary(id);
        if (cached.isEmpty())
            co_return false;
        Log::write(QStringLiteral("cached library read: %1 entries in %2 ms")
                       .arg(cached.live().size() + cached.movies().size() + cached.series().size())
                       .arg(clock.elapsed()));
        _library = std::move(cached);
        co_return true;
    } catch (...) {
        Log::write(QStringLiteral("cached library unreadable: ") + crash::describe(std::current_exception()));
        co_return false;
    }
}

// Compares the time since the last completed refresh with the viewer's rule. An age of 100000
// seconds is due under "daily" (86400) but not under "two_days" (172800). A rule not named here
// means no automatic refresh.
bool AppState::_refreshDue(qint64 id) const {
    const QString rule = _settings->autoRefresh();
    const qint64 age = nowSeconds() - _settings->lastRefresh(id);
    if (rule == QStringLiteral("launch"))
        return true;
    if (rule == QStringLiteral("daily"))
        return age >= kDaySeconds;
    if (rule == QStringLiteral("two_days"))
        return age >= 2 * kDaySeconds;
    return false;
}

// Resets the section state and returns the callbacks for a download that the caller starts. The
// callbacks share the working array and the digests through shared pointers, so these outlive this
// function.
AppState::FullLoad AppState::_startFullLoad(quint64 session, qint64 id, bool logSections) {
    // A full download empties the catalogue and fills it section by section.
    _failedSections.clear();
    _loadingSections = {Kind::live, Kind::series, Kind::movie};
    // Indexed by the numeric value of Kind, whose order must agree with the Library constructor:
    // live, movies, series. Reordering either one would put entries into the wrong section.
    auto working = std::make_shared<std::array<EntryList, 3>>();
    auto digests = std::make_shared<QHash<Kind, QString>>();
    FullLoad load;
    // Only parks the digest. The section callback takes it out again and passes it on with the
    // entries, so the digest of a kind has to arrive before its section.
    load.onDigest = [digests](Kind kind, const QString& digest) { digests->insert(kind, digest); };
    load.onSection = [this, alive = _alive, session, id, working, digests, logSections](
                         Kind kind, const EntryList& entries, bool ok, bool) {
        // Sections of an abandoned session may still come in. Without this test they would
        // overwrite the catalogue of the session that followed.
        if (!*alive || session != _session)
            return;
        (*working)[static_cast<int>(kind)] = entries;
        _loadingSections.remove(kind);
        if (ok)
            _failedSections.remove(kind);
        else
            _failedSections.insert(kind);
        // Rebuilt from the sections received so far, the others being empty: after the first one
        // only that section has entries. The general loading flag ends here already, and
        // _loadingSections goes on telling which parts are outstanding.
        _library = Library((*working)[0], (*working)[1], (*working)[2]);
        _loading = false;
        _announce();
        if (logSections)
            logSection(kind, entries.size(), ok);
        // A failed section is not written, which leaves its last stored copy available for the
        // next start.
        if (ok)
            _saveSection(id, kind, entries, digests->take(kind));
    };
    return load;
}

// Starts the save without waiting, so the catalogue can be shown before the disk is done. The
// entries are passed by value because the caller's list may be gone by then.
void AppState::_saveSection(qint64 profileId, Kind kind, EntryList entries, std::optional<QString> digest) {
    runDetached(_saveSectionTask(profileId, kind, std::move(entries), std::move(digest)));
}

// Runs detached, with no caller to receive an exception, so every failure ends in the log. A
// missing digest means that the stored one is left alone.
QCoro::Task<void> AppState::_saveSectionTask(qint64 profileId, Kind kind, EntryList entries,
                                             std::optional<QString> digest) {
    const std::shared_ptr<bool> alive = _alive;
    try {
        co_await _store->saveLibrarySection(profileId, kind, std::move(entries));
        if (!*alive)
            co_return;
        // Only a committed section may be marked current, or a crash in between would skip it for good.
        if (digest)
            _settings->setSectionDigest(profileId, kindName(kind), *digest);
    } catch (...) {
        Log::write(QStringLiteral("section ") + kindName(kind) +
                   QStringLiteral(" not saved: ") + crash::describe(std::current_exception()));
    }
}

// Signs in with a fresh client and then replaces only the sections that changed, while the cached
// catalogue stays visible. Mind the parameter order: the password comes before the user name here,
// but after it in _makeClient.
QCoro::Task<void> AppState::_backgroundRefresh(QString host, QString password, QString username) {
    const quint64 session = _session;
    const qint64 id = _profileId;
    const std::shared_ptr<bool> alive = _alive;
    auto client = _makeClient(host, username, password);
    try {
        AuthInfo info = co_await client->authInfo();
        // The new client has not been handed to _setClient yet, so nothing else would close it.
        if (!*alive || session != _session) {
            client->close();
            Log::write(QStringLiteral("background refresh dropped: session ended"));
            co_return;
        }
        _authInfo = info;
        _setClient(client);
        _announce();

        // Starts from the shown catalogue, not from empty lists: when one section changes, the
        // library is rebuilt from all three, and the other two must keep their entries.
        auto working = std::make_shared<std::array<EntryList, 3>>(
            std::array<EntryList, 3>{_library.live(), _library.movies(), _library.series()});
        auto digests = std::make_shared<QHash<Kind, QString>>();
        _loadingSections = {Kind::live, Kind::series, Kind::movie};
        // Supplies the digest saved with the last stored copy, against which the download can
        // recognise an unchanged section. Without the object there is no digest to offer.
        auto prior = [this, id, alive](Kind kind) {
            return *alive ? _settings->sectionDigest(id, kindName(kind)) : std::nullopt;
        };
        auto onDigest = [digests](Kind kind, const QString& digest) { digests->insert(kind, digest); };
        auto onSection = [this, session, id, alive, working, digests](Kind kind, const EntryList& entries, bool ok,
                                                                      bool changed) {
            if (!*alive || session != _session)
                return;
            _loadingSections.remove(kind);
            // Three outcomes: changed entries replace the section and are saved; an unchanged
            // section only loses its failure mark; a failed one is marked while its old entries
            // stay in view.
            if (changed) {
                (*working)[static_cast<int>(kind)] = entries;
                _failedSections.remove(kind);
                _library = Library((*working)[0], (*working)[1], (*working)[2]);
                _announce();
                logSection(kind, entries.size(), ok);
                _saveSection(id, kind, entries, digests->take(kind));
            } else if (ok) {
                _failedSections.remove(kind);
            } else {
                _failedSections.insert(kind);
            }
        };
        co_await client->loadProgressive(onSection, onDigest, prior);
        if (!*alive || session != _session)
            co_return;
        _loadingSections.clear();
        // Reached only if the download returned without throwing and the session is still the
        // same. After an exception the old time stands, so the refresh stays due.
        _settings->setLastRefresh(id, nowSeconds());
        _announce();
    } catch (...) {
        Log::write(QStringLiteral("background refresh failed: ") + crash::describe(std::current_exception()));
        // The alive flag is tested before the session, which is a member. In a session that goes
        // on, this client may already be the one in use, so it is not closed there.
        if (!*alive) {
            client->close();
        } else if (session == _session) {
            _loadingSections.clear();
            _announce();
        } else {
            client->close();
        }
    }
}

// Downloads the full catalogue again without offering earlier digests, so no section is passed
// over as unchanged. Without a client, as for a playlist, it does nothing.
QCoro::Task<void> AppState::reloadLibrary() {
    if (!_client)
        co_return;
    const quint64 session = _session;
    const qint64 id = _profileId;
    // A local copy keeps the client alive through the download even if _client is replaced
    // meanwhile.
    const std::shared_ptr<XtreamClient> client = _client;
    _loading = true;
    _announce();
    // Cleared before the download begins. Each digest returns only after its section has been
    // saved, so a reload that breaks off leaves no section marked current by an old value.
    _settings->clearSectionDigests(id);
    const FullLoad load = _startFullLoad(session, id, false);
    const std::shared_ptr<bool> alive = _alive;
    try {
        Library loaded = co_await client->loadProgressive(load.onSection, load.onDigest);
        if (!*alive || session != _session)
            co_return;
        // The returned library takes the place of the one the section callback pieced together.
        _library = std::move(loaded);
        _loadingSections.clear();
        _loading = false;
        _announce();
        _settings->setLastRefresh(id, nowSeconds());
    } catch (...) {
        if (*alive && session == _session) {
            _loadingSections.clear();
            _loading = false;
            _announce();
        }
        // The caller learns of every failure, but the loading state is reset only if it still
        // belongs to this session.
        throw;
    }
}

// Loads a single section again and swaps it into the library, leaving the other two untouched.
// Errors are logged and reported as false, not thrown.
QCoro::Task<bool> AppState::retrySection(Kind kind) {
    if (!_client)
        co_return false;
    const quint64 session = _session;
    const qint64 id = _profileId;
    const std::shared_ptr<XtreamClient> client = _client;
    const std::shared_ptr<bool> alive = _alive;
    try {
        EntryList entries = co_await client->loadSection(kind);
        if (!*alive || session != _session)
            co_return false;
        _library = _library.with(kind, entries);
        _failedSections.remove(kind);
        co_await _store->saveLibrarySection(id, kind, entries);
        // The section was loaded and stored, so the answer is true even though there is no longer
        // an object to announce it.
        if (!*alive)
            co_return true;
        _announce();
        co_return true;
    } catch (...) {
        Log::write(QStringLiteral("retrySection ") + kindName(kind) + QStringLiteral(" failed: ") +
                   crash::describe(std::current_exception()));
        co_return false;
    }
}

// Reads both lists before assigning either, so a profile switch during the second read cannot
// leave favourites of one profile beside the progress of another. _favUids is rebuilt from the
// list and has to change together with it.
QCoro::Task<void> AppState::_refreshUserData() {
    const std::shared_ptr<bool> alive = _alive;
    const qint64 id = _profileId;
    QList<Favourite> favorites = co_await _store->listFavorites(id);
    if (!*alive)
        co_return;
    QList<Progress> progress = co_await _store->listProgress(id);
    if (!*alive || id != _profileId)
        co_return;
    _favorites = std::move(favorites);
    _favUids.clear();
    for (const Favourite& favourite : std::as_const(_favorites))
        _favUids.insert(favourite.uid);
    _progress = std::move(progress);
}

// Fetches the playlist, checks it and hands it to _applyM3u. Failures are both shown through the
// error state and rethrown, so the caller can react as well.
QCoro::Task<void> AppState::loadM3uUrl(QString address) {
    _loading = true;
    _clearError();
    _announce();
    // A download of up to a minute must not land in a session the viewer has left meanwhile.
    _newSession();
    const quint64 session = _session;
    const std::shared_ptr<bool> alive = _alive;
    const auto movedOn = [&]() { return !*alive || session != _session; };
    // Tells the catch block which kind of failure it has: a wrong address or content gets a fixed
    // message key, anything else the cleaned text of the exception.
    bool notPlaylist = false;
    try {
        const QUrl url(address);
        // Only web addresses: a file:// or other scheme would read local files or worse.
        if (!url.isValid() || (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
            notPlaylist = true;
            throw std::runtime_error("not a web address");
        }
        // Lives in the coroutine's frame and so lasts until the reply has arrived.
        QNetworkAccessManager nam;
        net::Request request;
        request.url = url;
        request.timeoutMs = m3uTimeoutMs;
        request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("KestrovaPlayer/1.0")));
        const net::Response response = co_await net::send(nam, request);
        if (movedOn())
            co_return;
        const QString text = net::decodeText(response.body, response.header("Content-Type"));
        // Status 200 is not enough, since servers also answer with an ordinary page; the content
        // has to look like a playlist.
        if (response.status != 200 || !looksLikeM3u(text)) {
            notPlaylist = true;
            throw std::runtime_error("not an M3U playlist");
        }
        co_await _applyM3u(text, address);
    } catch (...) {
        // An error from a session already left must not appear in the current one, so it is passed
        // on without touching the state.
        if (movedOn())
            throw;
        _loading = false;
        if (notPlaylist)
            _errorKey = QStringLiteral("pl.notM3u");
        else // Playlist addresses often carry the account in their query: never show it.
            _error = Log::scrub(withoutFirstException(crash::describe(std::current_exception())));
        _announce();
        throw;
    }
}

// Opens a session of its own, since the catalogue is replaced. Entries and guide hints come from
// the same text and are set together, because guideKey looks hints up by the entries' uid.
QCoro::Task<void> AppState::_applyM3u(QString text, QString address) {
    _newSession();
    const quint64 session = _session;
    const std::shared_ptr<bool> alive = _alive;
    _library = M3uParser::parse(text);
    _guideHints = M3uParser::guideHints(text);
    // A playlist has no account to ask, so an active one is filled in.
    _authInfo = AuthInfo{QStringLiteral("active"), QString(), false, QString(), QString()};
    _m3uMode = true;
    const qint64 id = co_await _recordProfile(std::nullopt, QStringLiteral("M3U playlist"), address,
                                              QStringLiteral("m3u"), ProfileType::m3u);
    if (!*alive || session != _session)
        co_return;
    // Must be set before _refreshUserData, which reads favourites and progress for the current
    // _profileId.
    _profileId = id;
    _settings->setLastProfileId(id);
    co_await _refreshUserData();
    if (!*alive || session != _session)
        co_return;
    _loading = false;
    _announce();
}
