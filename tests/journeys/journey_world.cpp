/*
 * Builds the surroundings a journey test runs in: a local HTTP server plays the panel, the
 * provider, the country lookup and the film database, while settings, database, state and window
 * are the program's own. SetUp aims Config at that server and then opens the stores. A test may
 * call rememberProfile to leave a signed-in account in the database, and startProgram then builds
 * the state, the window and the viewer that clicks through it. Requests from the program come back
 * to the routes set in _serveCatalogue and _serveStreams. TearDown and restartProgram take the
 * objects down with users before the things they use.
 */
#include "journey_world.h"

#include "app/frameless_resizer.h"
#include "app/root.h"
#include "app/widget_window_manager.h"
#include "core/state/app_state.h"
#include "core/platform/config.h"
#include "core/platform/device.h"
#include "core/platform/log.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "core/tmdb/tmdb_client.h"
#include "core/platform/window_saver.h"
#include "media_clips.h"
#include "player/video_surface.h"
#include "theme/app_language.h"
#include "widgets/image_loader.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <mutex>
#include <sstream>
#include <vector>

namespace journey {

namespace {

// The provider account, the check in the stream routes and the label waitSignedIn looks for all
// use this name, so they change together.
const std::string kUser = "alice";
const std::string kPassword = "secret";
// Given both to the fake film database and to Config, so the key the program sends is the one the
// fake was set up with.
const char* const kTmdbKey = "journey-key";

// The clips every journey plays: a 20-second HLS stream for channels, a 3-minute MP4 for films and
// episodes. Made once per test program.
struct Clips {
    // The static is built on the first call and lives until the process ends, so the clip folder
    // outlasts the single tests and encoding is paid for once.
    static Clips& instance() {
        static Clips clips;
        return clips;
    }
    QTemporaryDir dir;
    bool ready = false;

private:
    Clips() {
        // Leaves ready false, which SetUp turns into a failed test.
        if (!fake::haveFfmpeg() || !dir.isValid())
            return;
        fake::ClipSpec live;
        live.seconds = 20;
        fake::ClipSpec film;
        film.seconds = 180;
        film.fps = 5;
        // Both clips land in the same folder, where the stream routes look them up by file name.
        // If the HLS clip fails, the MP4 is not tried.
        ready = fake::makeHlsClip(dir.path(), live) && fake::makeMp4Clip(dir.path(), film);
    }
};

// QJsonDocument holds an array or an object. A value of another kind becomes an empty object here,
// so a bare number would come out as {}.
std::string json(const QJsonValue& value) {
    return (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// One catalogue entry. The id serves as stream id or series id, and category is the category id in
// the text form the provider's lists use.
struct Item {
    int id;
    QString name;
    const char* category;
};

// The ids follow the order of Catalogue::channels, which must hold at least five names. The length
// of this table is also passed to installProvider in SetUp.
const std::vector<Item> kChannels{{1001, Catalogue::channels[0], "1"},
                                  {1002, Catalogue::channels[1], "2"},
                                  {1003, Catalogue::channels[2], "1"},
                                  {1004, Catalogue::channels[3], "1"},
                                  {1005, Catalogue::channels[4], "2"}};
// This channel is listed like the others, but its stream address answers 404, so a journey can
// meet a channel that will not play.
const int kDeadChannelId = 1004;
const std::vector<Item> kFilms{{2001, Catalogue::film, "11"},
                               {2002, Catalogue::otherFilm, "10"},
                               {2003, QStringLiteral("Paper Lanterns"), "12"},
                               {2004, Catalogue::actionFilm, "10"},
                               {2005, QStringLiteral("Salt and Cedar"), "11"},
                               {2006, QStringLiteral("Brass Rooftops"), "12"}};
const std::vector<Item> kSeries{{3001, Catalogue::series, "20"},
                                {3002, QStringLiteral("Deep Currents"), "21"},
                                {3003, QStringLiteral("Night Ferry"), "20"}};

// Drops the leading slash and cuts at the others: /live/u/p/1001.ts gives live, u, p and 1001.ts.
// The path must not be empty, since substr(1) would throw. A lone slash gives no parts.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream in(path.substr(1));
    for (std::string part; std::getline(in, part, '/');)
        parts.push_back(part);
    return parts;
}

// Chooses the type from the file ending, and a name with no known ending counts as MP4. The size
// test in endsWith also keeps the subtraction from wrapping round for names shorter than the
// ending.
const char* mediaType(const std::string& name) {
    const auto endsWith = [&name](const std::string& suffix) {
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(".m3u8"))
        return "application/vnd.apple.mpegurl";
    if (endsWith(".ts"))
        return "video/mp2t";
    if (endsWith(".vtt"))
        return "text/vtt";
    return "video/mp4";
}

} // namespace

// Destroying the unique_ptr members needs their complete types, which the includes above bring in.
JourneyWorld::JourneyWorld() = default;
JourneyWorld::~JourneyWorld() = default;

void JourneyWorld::SetUp() {
    // A fatal failure here skips the test body, but GoogleTest still calls TearDown, which must
    // therefore cope with members that were not created.
    if (!Clips::instance().ready)
        GTEST_FAIL() << "ffmpeg could not make the clips the journeys play";

    server.start();
    panel = std::make_unique<fake::FakePanel>(server, "/panel");
    provider = fake::installProvider(server, kUser, kPassword, {}, int(kChannels.size()), 0, 0);
    _serveCatalogue();
    _serveStreams();
    // Any film poster or series cover address gets the same plain 60 by 90 picture.
    server.get("/img/.+", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(fake::pngImage(60, 90, 0x3355AA), "image/png");
    });
    server.get("/c1/country/", [](const httplib::Request&, httplib::Response& res) { res.set_content("DE", "text/plain"); });
    tmdb = std::make_unique<fake::FakeTmdb>(server, QStringLiteral(KESTROVA_SHARED_DATA "/tmdb"), kTmdbKey);

    // Config is shared by the whole process. It is set before the program's objects are built, so
    // they find the local addresses, and TearDown puts the default back.
    Config config;
    config.panelBase = panel->baseUrl();
    config.contactUrl = server.baseUrl() + QStringLiteral("/contact");
    config.countryProviders = {server.baseUrl() + QStringLiteral("/c1")};
    config.tmdbApiBase = tmdb->apiBase();
    config.tmdbApiKey = QString::fromLatin1(kTmdbKey);
    config.tmdbImageBase = tmdb->imageBase();
    config.videoWatchPage = server.baseUrl() + QStringLiteral("/watch");
    Config::setCurrent(config);
    // Drops what an earlier test in the same process may have cached.
    DeviceInfo::resetCache();

    // Start-up's order: preferences, log, film-database cache, pictures, database and key.
    settings = testing_support::isolatedSettings(dir.path());
    // As on a PC without OpenGL: the player draws on its software surface.
    settings->setHwVideoOutput(false);
    Log::init(dir.path());
    TmdbClient::initDiskCache(dir.path());
    images = std::make_unique<ImageLoader>(dir.file(QStringLiteral("image_cache")));
    store = std::make_unique<Store>();
    // Waits for the database to open, because the AppState made later is handed this store.
    testing_support::await(store->open(dir.file(QStringLiteral("kestrova.db"))));
    // Secret is built on the settings object, so settings must outlive it; TearDown resets them in
    // that order.
    secret = std::make_unique<Secret>(*settings);
    testing_support::await(secret->init(dir.path()));
}

void JourneyWorld::TearDown() {
    // The composition's order: the window and its screens, the saver and window manager, then the
    // state, the database, the key and the preferences.
    _viewer.reset();
    window.reset();
    // Widgets and helpers may have queued deletions with deleteLater. Running them now lets them
    // finish while the state and the database still exist.
    testing_support::runDeferredDeletes();
    saver.reset();
    windows.reset();
    state.reset();
    // The store is null when SetUp stopped early. Otherwise the close is awaited before the object
    // goes, with the state that used it already destroyed.
    if (store) {
        testing_support::await(store->close());
        store.reset();
    }
    secret.reset();
    settings.reset();
    images.reset();
    testing_support::runDeferredDeletes();
    Log::shutdown();
    // Config and the language outlive the fixture, so both are put back for the next test.
    Config::setCurrent(Config());
    applyLanguage(QStringLiteral("en"));
    tmdb.reset();
    provider.reset();
    panel.reset();
    server.stop();
}

// Needs the provider to exist, as it replaces the provider's list answers and adds a detail answer
// per film and series. The ids in the lists are the keys of those details.
void JourneyWorld::_serveCatalogue() {
    QJsonArray live;
    // Channel 1001 becomes number 1 with the guide id ch1001.tv. An archive flag of 0 says it
    // offers no catch-up.
    for (const Item& c : kChannels)
        live.append(QJsonObject{{"num", c.id - 1000},
                                {"name", c.name},
                                {"stream_type", "live"},
                                {"stream_id", c.id},
                                {"stream_icon", ""},
                                {"epg_channel_id", QStringLiteral("ch%1.tv").arg(c.id)},
                                {"added", "1700000000"},
                                {"category_id", c.category},
                                {"tv_archive", 0}});
    provider->setAnswer("get_live_streams", json(live));

    QJsonArray films;
    for (const Item& f : kFilms) {
        films.append(QJsonObject{{"num", f.id - 2000},
                                 {"name", f.name},
                                 {"stream_type", "movie"},
                                 {"stream_id", f.id},
                                 {"stream_icon", server.baseUrl() + QStringLiteral("/img/film%1.png").arg(f.id)},
                                 {"rating", "7.1"},
                                 {"added", "1700000000"},
                                 {"category_id", f.category},
                                 {"container_extension", "mp4"}});
        // The films differ in their plot but share genre, year, length and film-database id, so a
        // lookup by that id gives the same entry for each of them.
        provider->setDetail(
            "get_vod_info", std::to_string(f.id),
            json(QJsonObject{{"info", QJsonObject{{"plot", QStringLiteral("The story of %1.").arg(f.name)},
                                                   {"genre", "Drama"},
                                                   {"year", "2019"},
                                                   {"duration", "01:42:00"},
                                                   {"tmdb_id", Catalogue::filmTmdbId}}},
                             {"movie_data", QJsonObject{{"stream_id", f.id}}}}));
    }
    provider->setAnswer("get_vod_streams", json(films));

    QJsonArray shows;
    for (const Item& s : kSeries) {
        const QString cover = server.baseUrl() + QStringLiteral("/img/series%1.png").arg(s.id);
        shows.append(QJsonObject{{"num", s.id - 3000},
                                 {"name", s.name},
                                 {"series_id", s.id},
                                 {"cover", cover},
                                 {"rating", "8"},
                                 {"last_modified", "1710000000"},
                                 {"category_id", s.category}});
        // Written by hand: the seasons keep their order.
        std::ostringstream detail;
        // The name and the cover are written in without escaping, so they must contain no quotes
        // or backslashes.
        detail << R"({"info":{"name":")" << s.name.toStdString() << R"(","plot":"A series.","cover":")"
               << cover.toStdString() << R"(","tmdb_id":"1399","releaseDate":"2021-03-04"},"episodes":{)";
        const char* titles[2][2] = {{"Pilot", "The Crossing"}, {"Low Tide", "Lanterns"}};
        for (int season = 1; season <= 2; ++season) {
            detail << (season > 1 ? "," : "") << '"' << season << "\":[";
            // An episode id is the series id, then the season digit, then the episode digit: 3001
            // * 100 + 1 * 10 + 2 = 300112. The ids stay distinct while seasons and episodes are
            // below ten.
            for (int e = 1; e <= 2; ++e)
                detail << (e > 1 ? "," : "") << R"({"id":")" << s.id * 100 + season * 10 + e
                       << R"(","episode_num":)" << e << R"(,"title":")" << titles[season - 1][e - 1]
                       << R"(","container_extension":"mp4"})";
            detail << "]";
        }
        detail << "}}";
        provider->setDetail("get_series_info", std::to_string(s.id), detail.str());
    }
    provider->setAnswer("get_series", json(shows));
}

// Written by the server's handler threads and read by the test, hence the mutex.
struct JourneyWorld::ChannelLog {
    mutable std::mutex mutex;
    std::vector<std::string> requests;
};

// Returns a copy made under the lock, so the caller can go through it while further requests
// arrive.
std::vector<std::string> JourneyWorld::channelRequests() const {
    std::lock_guard lock(_channelLog->mutex);
    return _channelLog->requests;
}

void JourneyWorld::_serveStreams() {
    const QString clips = Clips::instance().dir.path();
    // The catch-up playlist's channels, live or from their archive: every address gets the channel clip,
    // whose parts are named relative to it.
    _channelLog = std::make_shared<ChannelLog>();
    // The handler keeps its own copy of the folder path and a share in the log, so it does not
    // reach back into the fixture from a server thread.
    server.get("/ch/.+", [clips, log = _channelLog](const httplib::Request& req, httplib::Response& res) {
        std::string asked = req.path;
        // The query is rebuilt from the parsed parameters, which are sorted by key and already
        // decoded: ?utc=5&lutc=9 is recorded as ?lutc=9&utc=5. Expectations must use that form.
        for (auto it = req.params.begin(); it != req.params.end(); ++it)
            asked += (it == req.params.begin() ? "?" : "&") + it->first + "=" + it->second;
        {
            std::lock_guard lock(log->mutex);
            log->requests.push_back(asked);
        }
        const std::vector<std::string> parts = split(req.path);
        QFile file(clips + QLatin1Char('/') + QString::fromStdString(parts.back()));
        std::string served = parts.back();
        // A name that is not a clip file gets the HLS master. The playlists and segments the
        // master names do exist in the folder, so the player's next requests are served as they
        // are.
        if (!file.exists()) {
            served = fake::kHlsMaster;
            file.setFileName(clips + QLatin1Char('/') + QString::fromLatin1(served.c_str()));
        }
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        res.set_content(file.readAll().toStdString(), mediaType(served));
    });
    // Registered after the provider's own stream routes, so these answer; the account is still checked.
    server.get("/(live|movie|series)/.+", [clips](const httplib::Request& req, httplib::Response& res) {
        const std::vector<std::string> parts = split(req.path);
        // The shape is kind, user, password, file. Four parts with the wrong account give 401, and
        // any other number of parts gives 404.
        if (parts.size() != 4 || parts[1] != kUser || parts[2] != kPassword) {
            res.status = parts.size() == 4 ? 401 : 404;
            return;
        }
        const std::string& name = parts[3];
        // rfind at position 0 tests the start of the name. The dot is part of the test, so 1004.ts
        // matches and 10045.ts does not.
        if (name.rfind(std::to_string(kDeadChannelId) + ".", 0) == 0) {
            res.status = 404;
            res.set_content("<html><body>404 Not Found</body></html>", "text/html");
            return;
        }
        // The HLS master names its playlists and segments relative to itself.
        QFile file(clips + QLatin1Char('/') + QString::fromStdString(name));
        std::string served = name;
        // Catalogue ids are not clip files: 1001.ts under live falls back to the HLS master, and
        // 2001.mp4 under movie to the film clip. The type sent follows the file served, not the
        // name asked for.
        if (!file.exists()) {
            served = parts[0] == "live" ? fake::kHlsMaster : fake::kMp4Clip;
            file.setFileName(clips + QLatin1Char('/') + QString::fromLatin1(served.c_str()));
        }
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        res.set_content(file.readAll().toStdString(), mediaType(served));
    });
}

// The state gets plain pointers, so settings, store and secret must outlive it. A later state made
// here works on the same stored data.
std::unique_ptr<AppState> JourneyWorld::_makeState() {
    return std::make_unique<AppState>(settings.get(), store.get(), secret.get());
}

// Signs in with a short-lived state and no window, so that a following startProgram finds the
// account already stored. Call it before startProgram.
void JourneyWorld::rememberProfile() {
    std::unique_ptr<AppState> first = _makeState();
    testing_support::await(first->registerDevice());
    testing_support::await(first->addPlaylistAndLogin(QStringLiteral("Alice TV"), QString::fromStdString(kPassword),
                                                      QString::fromStdString(kUser)));
    const qint64 id = first->profileId();
    // The digests show that all three sections were stored. Dropping the state sooner could cut
    // the library's saving short.
    ASSERT_TRUE(testing_support::waitUntil(
        [&]() {
            return settings->sectionDigest(id, QStringLiteral("live")) &&
                   settings->sectionDigest(id, QStringLiteral("movie")) &&
                   settings->sectionDigest(id, QStringLiteral("series"));
        },
        15000))
        << "the library did not reach the database";
    first.reset();
    testing_support::runDeferredDeletes();
}

// Settings, database, key and server stay as they are, so the new window and state show what the
// program really kept between runs.
void JourneyWorld::restartProgram() {
    _viewer.reset();
    window.reset();
    testing_support::runDeferredDeletes();
    saver.reset();
    windows.reset();
    state.reset();
    testing_support::runDeferredDeletes();
    startProgram();
}

void JourneyWorld::startProgram() {
    window = std::make_unique<QWidget>();
    windows = std::make_unique<WidgetWindowManager>(window.get());
    windows->ensureInitialized();
    state = _makeState();
    auto* frame = new QVBoxLayout(window.get());
    frame->setContentsMargins(0, 0, 0, 0);
    // Root is a child of the window, so resetting the window deletes it together with the layout.
    frame->addWidget(new Root(settings.get(), state.get(), windows.get(), window.get()));
    // Without tracking, Qt reports mouse moves to a widget only while a button is held down.
    window->setMouseTracking(true);
    new FramelessResizer(window.get());
    WindowOptions options;
    WidgetWindowManager* manager = windows.get();
    manager->waitUntilReadyToShow(options, [manager]() {
        manager->show();
        manager->focus();
    });
    // The manager knows the saver as a listener and the saver holds the manager, so the saver is
    // released before the manager on the way down.
    saver = std::make_unique<WindowSaver>(settings.get(), manager);
    manager->addListener(saver.get());
    _viewer = std::make_unique<Viewer>(window.get());

    ASSERT_TRUE(viewer().waitUntil([this]() { return QApplication::activeWindow() == window.get(); }, 5000,
                                   "the window to become active"));
    // Either screen will do, so a journey can start with or without a remembered profile.
    ASSERT_TRUE(viewer().waitUntil(
        [this]() { return viewer().find(QStringLiteral("loginView")) || viewer().find(QStringLiteral("homeView")); },
        15000, "the first screen after the splash"));
}

::testing::AssertionResult JourneyWorld::waitSignedIn(int timeoutMs) {
    return viewer().waitUntil(
        [this]() {
            // The home view alone is not enough: the account name must also be visible.
            QLabel* account = viewer().find<QLabel>(QString::fromStdString(kUser));
            return viewer().find(QStringLiteral("homeView")) && account && account->isVisible();
        },
        timeoutMs, "the home shell, signed in as alice");
}

// For live it clicks nav_live and waits until section_live is visible. A failed ASSERT returns
// from this helper only; the test body carries on unless it checks for the failure itself.
void JourneyWorld::goTo(const QString& sectionId) {
    QWidget* entry = viewer().find(QStringLiteral("nav_") + sectionId);
    ASSERT_NE(entry, nullptr) << "no sidebar entry " << sectionId.toStdString();
    viewer().click(entry);
    ASSERT_TRUE(viewer().waitUntil([&]() { return section(sectionId) != nullptr; }, 5000,
                                   QStringLiteral("the %1 section").arg(sectionId)));
}

// A section that exists but is hidden counts as absent, which is what lets goTo wait for the
// switch.
QWidget* JourneyWorld::section(const QString& id) const {
    QWidget* screen = _viewer->find(QStringLiteral("section_") + id);
    return screen && screen->isVisible() ? screen : nullptr;
}

QWidget* JourneyWorld::playerOnTop() const {
    QWidget* page = _viewer->find(QStringLiteral("playerView"));
    return page && _viewer->onTop(page) ? page : nullptr;
}

::testing::AssertionResult JourneyWorld::waitPlaying(double seconds, int timeoutMs) {
    // Kept outside the condition so the failure message can show the last values seen.
    qint64 frames = 0;
    QString shown = QStringLiteral("no clock");
    ::testing::AssertionResult result = viewer().waitUntil(
        [&]() {
            QWidget* page = playerOnTop();
            if (!page)
                return false;
            for (QWidget* child : page->findChildren<QWidget*>()) {
                if (auto* surface = dynamic_cast<VideoSurface*>(child))
                    frames = surface->framesRendered();
            }
            if (frames == 0)
                return false;
            // Zero asks for a drawn picture alone, which suits live channels, as they have no
            // clock.
            if (seconds <= 0)
                return true;
            // The clock shows with the controls; a viewer moves the mouse to see it.
            auto* clock = viewer().find<QLabel>(QStringLiteral("playerPosition"));
            // Hovering brings the controls up. This round still fails, and a later one reads the
            // clock.
            if (!clock || !clock->isVisible()) {
                viewer().hover(page->mapToGlobal(page->rect().center()));
                return false;
            }
            shown = clock->text();
            // The clock gives whole seconds, so a wait for 2.5 s is met when it reads 3. Text that
            // does not parse counts as not there yet.
            const std::optional<int> at = parseClock(clock->text());
            return at && *at >= seconds;
        },
        timeoutMs, QStringLiteral("the player to show a picture and its clock to pass %1 s").arg(seconds));
    if (!result)
    {
        int streamRequests = 0;
        // Adds one for a request under any of the three provider stream paths. Requests under /ch/
        // are not counted.
        for (const fake::RecordedRequest& r : server.requests())
            streamRequests += r.path.rfind("/movie/", 0) == 0 || r.path.rfind("/series/", 0) == 0 ||
                              r.path.rfind("/live/", 0) == 0;
        result << "\n  frames drawn: " << frames << ", clock: " << shown.toStdString()
               << ", stream requests: " << streamRequests << "\n  the log ends:\n" << logTail().toStdString();
    }
    return result;
}

QString JourneyWorld::logTail(int lines) const {
    QFile file(Log::path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList all = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With 100 log lines and a limit of 40 this starts at line index 60; with 10 lines the start
    // is held at 0 and the whole log is returned.
    return QStringLiteral("    ") + all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QStringLiteral("\n    "));
}

// Adds triggers through a second connection to the same file. Triggers are part of the stored
// schema, so the program's own connection meets them too: adding or removing a favourite fails,
// while reading still works. The favorites table must already exist.
void JourneyWorld::breakFavouriteWrites() {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file(QStringLiteral("kestrova.db")).toUtf8().constData(), &db), SQLITE_OK);
    // Waits up to five seconds if the program holds a lock on the database at that moment.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    const int rc = sqlite3_exec(db,
                                "CREATE TRIGGER journey_fav_add BEFORE INSERT ON favorites "
                                "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;"
                                "CREATE TRIGGER journey_fav_remove BEFORE DELETE ON favorites "
                                "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END;",
                                nullptr, nullptr, &error);
    // The text is copied before SQLite's buffer is freed, and the result is checked after closing,
    // so a failed check does not leave the connection open.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

} // namespace journey
