/*
 * Runs AppState from end to end against a fake panel and provider, a real database file and real
 * preferences. A typical test signs in, waits until a section digest shows that the background
 * save is committed, then builds a second AppState on the same store to play the next start of the
 * program. Faults set on the server or provider create outages, delays and hangs. Work that nobody
 * awaits is observed through the log, the settings or the recorded requests. Two table tests check
 * the version and refresh rules without a session.
 */
#include "app_world.h"
#include "core/state/app_state.h"
#include "core/platform/config.h"
#include "core/platform/device.h"
#include "core/platform/log.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "fake_server.h"
#include "panel_routes.h"
#include "provider_routes.h"
#include "test_env.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace testing_support;

// Forwards to two internal rules of AppState, so the table tests can call them without signing in
// or waiting for a refresh.
struct AppStateTestAccess {
    static bool isNewer(const QString& version) { return AppState::_isNewer(version); }
    static bool refreshDue(const AppState& state, qint64 id) { return state._refreshDue(id); }
};

namespace {

// A whole world for one test: panel, provider, country services, database, key, preferences.
class AppStateTest : public AppWorld {
protected:
    void SetUp() override {
        // The password holds a plus sign and a space, which only survive a URL if they are encoded
        // properly. The numbers 6, 8 and 3 are the live, film and series counts that the tests
        // expect to load.
        openWorld("alice", "pa+ss word", 6, 8, 3, 3);
        state = makeState();
    }
    void TearDown() override { closeWorld(); }
    std::unique_ptr<AppState> makeState() {
        auto s = std::make_unique<AppState>(settings.get(), &store, secret.get());
        // Short limits let the tests with a hanging service end within seconds.
        s->providerTimeoutMs = 2000;
        s->providerListTimeoutMs = 2000;
        s->m3uTimeoutMs = 2000;
        s->countryTimeoutMs = 500;
        return s;
    }
    QString host() const { return server.baseUrl(); }
    // Counts provider calls by their action parameter. A request without one counts as the empty
    // action, which is how a plain sign-in looks, so apiHits("") tells whether anybody tried to
    // sign in.
    int apiHits(const std::string& action) const {
        int n = 0;
        for (const auto& r : server.requests()) {
            if (r.path != "/player_api.php")
                continue;
            auto it = r.params.find("action");
            const std::string a = it == r.params.end() ? "" : it->second;
            n += a == action ? 1 : 0;
        }
        return n;
    }
    // Puts the playlist on the panel only; no local profile row is created. An empty hostText
    // leaves the record without a host.
    qint64 attachAlice(const std::string& name = "Alice TV", const std::string& hostText = {}) {
        const DeviceInfo device = await(DeviceInfo::resolve());
        fake::PanelPlaylistRecord p;
        p.deviceId = device.deviceId.toStdString();
        p.name = name;
        p.host = hostText;
        p.username = "alice";
        p.password = "pa+ss word";
        return panel->attachPlaylist(p);
    }
    QList<Profile> profiles() { return await(store.listProfiles()); }
    // Favourite writes fail from now on, as on a full or locked disk.
    void refuseFavouriteWrites() {
        // Triggers belong to the database schema, so creating them through this second connection
        // also binds the connection the store already holds open.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.file("kestrova.db")).constData(), &db), SQLITE_OK);
        // The store may be writing at this moment; wait up to five seconds for its lock instead of
        // failing at once.
        sqlite3_busy_timeout(db, 5000);
        char* error = nullptr;
        const int rc = sqlite3_exec(db,
                                    "CREATE TRIGGER refuse_add BEFORE INSERT ON favorites "
                                    "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"
                                    "CREATE TRIGGER refuse_remove BEFORE DELETE ON favorites "
                                    "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;",
                                    nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    QString logText() const {
        // Reads the whole file anew on each call, so polling it with waitUntil() sees lines
        // written in the meantime.
        QFile f(dir.file("log.txt"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};

} // namespace

TEST_F(AppStateTest, AddPlaylistSignsInFillsSectionsAndRemembersEverything) {
    await(state->registerDevice());
    ASSERT_TRUE(state->device().has_value());
    // Registration also leaves the host in the preferences, where a later start finds it if the
    // panel is down.
    EXPECT_EQ(settings->cachedHost(), state->device()->host);
    int announcements = 0;
    QObject::connect(state.get(), &AppState::changed, [&]() { ++announcements; });

    await(state->addPlaylistAndLogin("Alice TV", "pa+ss word", "alice"));
    EXPECT_TRUE(state->sessionActive());
    EXPECT_FALSE(state->loading());
    EXPECT_FALSE(state->error().has_value());
    EXPECT_EQ(state->library().live().size(), 6);
    EXPECT_EQ(state->library().movies().size(), 8);
    EXPECT_EQ(state->library().series().size(), 3);
    EXPECT_TRUE(state->loadingSections().isEmpty());
    // A lower bound only: the viewer must see progress during the load, but the exact number of
    // announcements is not fixed.
    EXPECT_GT(announcements, 3);

    const QList<Profile> rows = profiles();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "Alice TV");
    EXPECT_EQ(state->profileId(), rows[0].id);
    EXPECT_EQ(settings->lastProfileId(), state->profileId());
    EXPECT_EQ(await(secret->readPassword(state->profileId())), QString("pa+ss word"));
    // Sections are written without waiting; their digests follow the committed rows.
    ASSERT_TRUE(waitUntil([&]() { return settings->sectionDigest(state->profileId(), "movie").has_value(); }));
    EXPECT_EQ(await(store.readLibrarySection(state->profileId(), Kind::movie)).size(), 8);
    EXPECT_EQ(panel->playlists().size(), 1u);

    // Signing in again to the same account keeps one profile row.
    await(state->loginToExisting(host(), "", "pa+ss word", "alice"));
    EXPECT_EQ(profiles().size(), 1);
}

TEST_F(AppStateTest, SignInFailuresSetTheViewersMessage) {
    const struct {
        const char* password;
        const char* expected;
    } cases[] = {
        {"wrong", "Invalid username or password for this service."},
    };
    for (const auto& c : cases) {
        // A failed sign-in is told twice: the caller gets an exception, and error() holds the text
        // for the viewer.
        EXPECT_ANY_THROW(await(state->loginAndLoad(host(), c.password, "alice")));
        EXPECT_EQ(state->error(), QString(c.expected));
        EXPECT_EQ(state->client(), nullptr);
        EXPECT_FALSE(state->sessionActive());
        EXPECT_FALSE(state->loading());
    }
    // A gateway error says nothing about the password, so the message must differ from the one for
    // wrong credentials.
    server.setFault("/player_api.php", fake::Fault::statusCode(502, "<html>bad gateway</html>"));
    EXPECT_ANY_THROW(await(state->loginAndLoad(host(), "pa+ss word", "alice")));
    EXPECT_EQ(state->error(), QString("Could not reach the service. Try again."));
}

TEST_F(AppStateTest, BlockedPcGetsNoSessionAnyWay) {
    // Set before registration, because the state learns of the block from the panel's answer to
    // it.
    panel->setBlocked(true);
    await(state->registerDevice());
    const size_t before = server.requests().size();
    EXPECT_ANY_THROW(await(state->addPlaylistAndLogin("Alice TV", "pa+ss word", "alice")));
    EXPECT_EQ(state->error(), QString("This device is blocked. Contact your provider."));
    EXPECT_EQ(server.requests().size(), before); // no playlist call, no provider call

    EXPECT_ANY_THROW(await(state->loginToExisting(host(), "x", "pa+ss word", "alice")));
    // Plants a profile, its password and the last used id, so that switching and restoring have
    // all they need to sign in. The block is then the only thing left to stop them. Id 0 asks for
    // a new row, and the call returns the real id.
    const qint64 id = await(store.upsertProfile(Profile{0, "A", host(), "alice", ProfileType::xtream}));
    await(secret->savePassword(id, "pa+ss word"));
    settings->setLastProfileId(id);
    // Switching and restoring report the refusal by returning false, unlike the sign-in calls
    // above, which throw.
    EXPECT_FALSE(await(state->switchProfile(profiles().first())));
    EXPECT_FALSE(await(state->tryRestore()));
    EXPECT_FALSE(state->sessionActive());
    EXPECT_EQ(apiHits(""), 0);
}

TEST_F(AppStateTest, PanelDownUsesCachedHostButCannotAddPlaylists) {
    // Stands for the host remembered from an earlier start, when the panel still answered.
    settings->setCachedHost("http://cached.example:8080");
    server.setFault("/panel/api/register_device.php", fake::Fault::statusCode(500));
    server.setFault("/panel/api/add_playlist.php", fake::Fault::statusCode(500));
    // Must not throw with the panel down: the device is filled from what is known locally, and
    // panelReachable() carries the failure.
    await(state->registerDevice());
    ASSERT_TRUE(state->device().has_value());
    EXPECT_FALSE(state->panelReachable());
    EXPECT_EQ(state->device()->host, "http://cached.example:8080");
    EXPECT_EQ(state->device()->supportUrl, "https://contact.example/help");
    EXPECT_FALSE(state->device()->blocked);
    EXPECT_ANY_THROW(await(state->addPlaylistAndLogin("Alice TV", "pa+ss word", "alice")));
    EXPECT_EQ(state->error(), QString("Could not add the playlist. Check your details and try again."));
}

TEST_F(AppStateTest, RestoreFromCacheIsImmediateAndAttachesLater) {
    await(state->loginAndLoad(host(), "pa+ss word", "alice"));
    const qint64 id = state->profileId();
    // Sections are saved in the background after sign-in. Without this wait the second state could
    // look for a cache that is not written yet.
    ASSERT_TRUE(waitUntil([&]() { return settings->sectionDigest(id, "movie").has_value(); }));
    // Rules out a background refresh, so any catalogue request seen later would come from the
    // restore itself.
    settings->setAutoRefresh("never");

    auto restored = makeState();
    server.clearRequests();
    // The 300 ms delay keeps the provider silent long enough to see the restored state before its
    // client is attached.
    server.setFault("/player_api.php", fake::Fault::delay(300));
    EXPECT_TRUE(await(restored->tryRestore()));
    EXPECT_TRUE(restored->restoredFromCache());
    EXPECT_EQ(restored->client(), nullptr); // nothing asked of the provider yet
    EXPECT_EQ(restored->library().movies().size(), 8);
    EXPECT_TRUE(waitUntil([&]() { return restored->client() != nullptr; }));
    // Requests were cleared before the restore, so zero means that the films came from the
    // database and were not fetched again.
    EXPECT_EQ(apiHits("get_vod_streams"), 0);

    // An id without a profile row, as when the last used profile is gone: restoring returns false
    // and does not throw.
    settings->setLastProfileId(9999);
    EXPECT_FALSE(await(makeState()->tryRestore()));
}

TEST_F(AppStateTest, BackgroundRefreshSkipsUnchangedAndSurvivesAProviderOutage) {
    await(state->loginAndLoad(host(), "pa+ss word", "alice"));
    const qint64 id = state->profileId();
    ASSERT_TRUE(waitUntil([&]() { return settings->sectionDigest(id, "movie").has_value(); }));
    // With this rule a refresh is due at every start, whatever the time of the last one.
    settings->setAutoRefresh("launch");

    // Outage: cached catalogue kept, nothing left loading, refresh still due next time.
    {
        auto restored = makeState();
        server.setFault("/player_api.php", fake::Fault::statusCode(503));
        ASSERT_TRUE(await(restored->tryRestore()));
        // A failed refresh changes nothing the viewer sees, so the log line is the signal that it
        // has ended.
        ASSERT_TRUE(waitUntil([&]() { return logText().contains("background refresh failed"); }));
        EXPECT_EQ(restored->library().live().size(), 6);
        EXPECT_TRUE(restored->loadingSections().isEmpty());
        // Still zero although the sign-in above loaded everything: neither that first load nor a
        // failed refresh counts as one. The wait for a value above zero further down depends on
        // this.
        EXPECT_EQ(settings->lastRefresh(id), 0);
        server.clearFaults();
    }
    // Live unchanged: skipped; films changed: replaced; lastRefresh advances.
    provider->generate(6, 5, 3);
    // The provider now has 5 films instead of 8, while the live and series counts stay as they
    // were. A fresh state is needed because the refresh starts from a restore.
    auto restored = makeState();
    ASSERT_TRUE(await(restored->tryRestore()));
    ASSERT_TRUE(waitUntil([&]() { return settings->lastRefresh(id) > 0; }));
    EXPECT_EQ(restored->library().movies().size(), 5);
    EXPECT_EQ(restored->library().live().size(), 6);
    EXPECT_TRUE(restored->failedSections().isEmpty());
    // The library in memory is replaced first and the rows follow on their own, so the database
    // has to be polled.
    EXPECT_TRUE(waitUntil([&]() { return await(store.readLibrarySection(id, Kind::movie)).size() == 5; }));
}

TEST_F(AppStateTest, ReloadWithFailingSeriesThenRetry) {
    await(state->loginAndLoad(host(), "pa+ss word", "alice"));
    // Only the series list hangs, so the reload has to wait for its time limit and still keep the
    // two sections that did load.
    provider->setActionFault("get_series", fake::Fault::of(fake::Fault::Kind::Hang));
    await(state->reloadLibrary());
    EXPECT_EQ(state->library().live().size(), 6);
    EXPECT_EQ(state->library().movies().size(), 8);
    // The three series loaded at sign-in are gone as well: a section that fails in a reload ends
    // up empty and is marked as failed.
    EXPECT_TRUE(state->library().series().isEmpty());
    EXPECT_TRUE(state->failedSections().contains(Kind::series));
    // A reload with one failed section still counts as a refresh, in contrast to a background
    // refresh during a full outage.
    EXPECT_GT(settings->lastRefresh(state->profileId()), 0);
    provider->clearActionFaults();
    EXPECT_TRUE(await(state->retrySection(Kind::series)));
    EXPECT_EQ(state->library().series().size(), 3);
    EXPECT_FALSE(state->failedSections().contains(Kind::series));
}

TEST_F(AppStateTest, BackgroundWorkNeverLandsOnALaterSession) {
    await(state->loginAndLoad(host(), "pa+ss word", "alice"));
    settings->setAutoRefresh("launch");
    auto restored = makeState();
    // Holds the provider's answers for 400 ms, so the logout below falls while the refresh is
    // still under way.
    server.setFault("/player_api.php", fake::Fault::delay(400));
    ASSERT_TRUE(await(restored->tryRestore()));
    restored->logout();
    // Waits until the late result has really come in and been discarded; checking earlier would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&]() { return logText().contains("background refresh dropped"); }));
    EXPECT_EQ(restored->client(), nullptr);
    EXPECT_TRUE(restored->library().isEmpty());
    EXPECT_FALSE(restored->sessionActive());
}

TEST_F(AppStateTest, EditAndDeleteProfiles) {
    attachAlice();
    await(state->registerDevice());
    await(state->loginAndLoad(host(), "pa+ss word", "alice", QString("Alice TV")));
    const qint64 alice = state->profileId();

    // A name-only edit does not sign in again.
    server.clearRequests();
    // No value for the password means leave it as it is, so nothing needs to be checked with the
    // provider.
    await(state->editPlaylist(alice, "Renamed", std::nullopt, "alice"));
    EXPECT_EQ(apiHits(""), 0);
    EXPECT_EQ(profiles().first().name, "Renamed");

    // The second row uses an account the provider accepts, so deleting the active profile can move
    // the session over to it.
    const qint64 other = await(store.upsertProfile(Profile{0, "Bob", host(), "alice", ProfileType::xtream}));
    await(secret->savePassword(other, "pa+ss word"));
    await(state->deleteProfile(alice));
    // Deleting a profile must take its stored password with it, or the preferences would keep a
    // secret for an id that no longer exists.
    EXPECT_FALSE(settings->contains(Secret::preferenceKey(alice)));
    EXPECT_TRUE(state->sessionActive());
    EXPECT_EQ(state->profileId(), other);
    // No profile is left to move to this time, so the session ends.
    await(state->deleteProfile(other));
    EXPECT_FALSE(state->sessionActive());
    EXPECT_TRUE(profiles().isEmpty());
}

TEST_F(AppStateTest, PanelSyncFollowsThePanel) {
    await(state->registerDevice());
    attachAlice("A", ""); // no host: stands for the device's host
    const DeviceInfo device = await(DeviceInfo::resolve());
    fake::PanelPlaylistRecord b;
    b.deviceId = device.deviceId.toStdString();
    b.name = "B";
    b.host = "http://b.example";
    b.username = "bob";
    b.password = "pw";
    panel->attachPlaylist(b);

    // Has the device's own host, so it must be recognised as the panel's item A, which came
    // without one.
    const qint64 a =
        await(store.upsertProfile(Profile{0, "A", state->device()->host, "alice", ProfileType::xtream}));
    // A marker on the row: it would be lost if the sync deleted A and created it anew instead of
    // keeping it.
    Favourite kept;
    kept.uid = "u1";
    kept.name = "x";
    await(store.addFavorite(a, kept));
    // The panel does not know this playlist, so the sync must remove it. The M3U playlist below is
    // unknown there too but stays, since such playlists are added locally.
    await(store.upsertProfile(Profile{0, "C", "http://c.example", "carol", ProfileType::xtream}));
    await(store.upsertProfile(Profile{0, "M3U playlist", "http://m.example/x.m3u", "m3u", ProfileType::m3u}));

    const QList<Profile> rows = await(state->syncPanelPlaylists());
    EXPECT_TRUE(state->panelReachable()) << logText().toStdString();

    QStringList names;
    for (const Profile& r : rows)
        names << r.name;
    // Sorted, so the comparison does not depend on the order in which rows come back.
    names.sort();
    EXPECT_EQ(names, (QStringList{"A", "B", "M3U playlist"}));
    EXPECT_EQ(await(store.listFavorites(a)).size(), 1);
    // Running it again changes nothing (a host-less item is not re-created).
    const QList<Profile> again = await(state->syncPanelPlaylists());
    EXPECT_EQ(again.size(), 3);
    for (const Profile& r : again) {
        if (r.name == "A") {
            EXPECT_EQ(r.id, a);
        }
    }

    server.setFault("/panel/api/list_playlists.php", fake::Fault::statusCode(500));
    // A failed listing must not be read as an empty one, or an outage would delete the viewer's
    // playlists.
    EXPECT_EQ(await(state->syncPanelPlaylists()).size(), 3);
    EXPECT_FALSE(state->panelReachable());
}

TEST_F(AppStateTest, FavouritesAndProgress) {
    await(state->loginAndLoad(host(), "pa+ss word", "alice"));
    const Entry film = state->library().movies().first();
    await(state->toggleFav(film));
    EXPECT_TRUE(state->isFav(film.uid()));
    EXPECT_EQ(state->favorites().size(), 1);
    await(state->toggleFav(film));
    EXPECT_FALSE(state->isFav(film.uid()));
    EXPECT_TRUE(state->favorites().isEmpty());

    // Neither call may leave a resume point: the first stops 1 ms short of the 5000 ms threshold,
    // the second has no known duration. The save at exactly 5000 ms is the first that counts.
    await(state->saveProgress(film, 4999, 3600000));
    await(state->saveProgress(film, 6000, 0));
    EXPECT_EQ(await(state->resumeMsFor(film)), 0);
    await(state->saveProgress(film, 5000, 3600000));
    EXPECT_EQ(await(state->resumeMsFor(film)), 5000);
    EntryFields fields;
    fields.url = host() + "/series/a/b/1.mp4";
    const Entry episode(Kind::series, "Ep 1", "", fields);
    await(state->saveProgress(episode, 60000, 1200000));
    await(state->reloadProgress());
    // One row for the film and one for the episode: the repeated saves of the film share a single
    // row.
    EXPECT_EQ(state->progress().size(), 2);
    await(state->clearProgressKind("movie"));
    ASSERT_EQ(state->progress().size(), 1);
    EXPECT_EQ(state->progress().first().kind, Kind::series);
}

// The database refuses favourite writes (a second connection adds triggers that abort them): the mark
// goes back to what is saved, every listener hears of it, and the caller gets the failure.
TEST_F(AppStateTest, AFavouriteThatIsNotSavedLosesItsMark) {
    await(state->loginAndLoad(host(), "pa+ss word", "alice"));
    const Entry kept = state->library().movies().at(0);
    const Entry refused = state->library().movies().at(1);
    // Saved before writes are refused, so there is a real row whose removal can fail.
    await(state->toggleFav(kept));
    ASSERT_TRUE(state->isFav(kept.uid()));
    refuseFavouriteWrites();

    struct Case {
        const char* what;
        Entry entry;
        bool markedBefore;
    };
    // With adding, the mark goes from off to on and back to off; with removing, from on to off and
    // back to on. In both cases the first announcement shows the wished state and the last one the
    // saved state.
    for (const Case& c : {Case{"adding", refused, false}, Case{"removing", kept, true}}) {
        QList<bool> seen; // the mark at each announcement
        // The id is copied into the listener, while the list it fills is shared with the checks
        // below.
        const QMetaObject::Connection watch = QObject::connect(
            state.get(), &AppState::changed, [&, uid = c.entry.uid()]() { seen.append(state->isFav(uid)); });
        EXPECT_ANY_THROW(await(state->toggleFav(c.entry))) << c.what;
        QObject::disconnect(watch);
        EXPECT_EQ(state->isFav(c.entry.uid()), c.markedBefore) << c.what;
        ASSERT_FALSE(seen.isEmpty()) << c.what;
        EXPECT_EQ(seen.first(), !c.markedBefore) << c.what << ": the mark changes at once";
        EXPECT_EQ(seen.last(), c.markedBefore) << c.what << ": and comes back with the failure";
    }
    // One row before and one after: the refused addition left nothing and the refused removal took
    // nothing.
    EXPECT_EQ(state->favorites().size(), 1);
}
TEST_F(AppStateTest, M3uPlaylists) {
    provider->setPlaylist("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://x.example/live/1.ts\n");
    server.get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>not a playlist</html>", "text/html");
    });
    EXPECT_ANY_THROW(await(state->loadM3uUrl(host() + "/page.html")));
    EXPECT_EQ(state->error(), QString("That URL did not return a valid M3U playlist."));
    // A local path must be turned down as well; only addresses fetched over the network may become
    // playlists.
    EXPECT_ANY_THROW(await(state->loadM3uUrl("file:///etc/passwd")));
    EXPECT_FALSE(state->m3uMode());

    await(state->loadM3uUrl(host() + "/playlist.m3u"));
    EXPECT_TRUE(state->m3uMode());
    EXPECT_TRUE(state->sessionActive());
    EXPECT_EQ(state->library().live().size(), 1);
    // The two refused addresses left no row behind; only the playlist that loaded became a
    // profile.
    const QList<Profile> rows = profiles();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].type, ProfileType::m3u);
    EXPECT_EQ(rows[0].name, "M3U playlist");
}

TEST_F(AppStateTest, CountryDetectionAndChoice) {
    server.get("/c1/country/", [](const httplib::Request&, httplib::Response& res) { res.set_content("NL", "text/plain"); });
    // The lookups are tried in order. The first hangs until the 500 ms limit, the second answers
    // "nl" with a line break, which is trimmed and raised to "NL", and the third is then not
    // asked.
    server.setFault("/c1/country/", fake::Fault::of(fake::Fault::Kind::Hang));
    server.get("/c2/country-iso", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("nl\n", "text/plain");
    });
    server.get("/c3/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"country\": \"us\"}", "application/json");
    });
    await(state->detectCountry());
    EXPECT_EQ(state->detectedCountry(), QString("NL"));
    EXPECT_EQ(server.hits("/c3/"), 0);
    EXPECT_EQ(state->country(), QString("NL"));

    // The first lookup still hangs and the second now fails, so the third decides: "us" inside its
    // JSON becomes "US".
    auto other = makeState();
    server.setFault("/c2/country-iso", fake::Fault::statusCode(500));
    await(other->detectCountry());
    EXPECT_EQ(other->detectedCountry(), QString("US"));

    // The viewer's choice wins over the detected "US", and is cleaned in the same way: "de "
    // becomes "DE".
    settings->setCountry("de ");
    EXPECT_EQ(other->country(), QString("DE"));
}

TEST(AppStateRules, IsNewerTable) {
    // Missing parts count as zero, so "0.2" means 0.2.0 and "0.1" equals 0.1.0. Both tables
    // together hold only while the program's own version is at least 0.1.0 and below 0.1.1, so
    // raising it means changing them.
    for (const char* v : {"0.1.1", "0.2", "1", "0.10.0"})
        EXPECT_TRUE(AppStateTestAccess::isNewer(v)) << v;
    // Text that is empty or not a version must never announce an update.
    for (const char* v : {"0.1.0", "0.1", "", "0.0.9", "abc"})
        EXPECT_FALSE(AppStateTestAccess::isNewer(v)) << v;
}

TEST(AppStateRules, RefreshDueTable) {
    TempSupportDir dir;
    auto settings = isolatedSettings(dir.path());
    Store store;
    // No key is passed, as the refresh rule reads only the settings.
    AppState state(settings.get(), &store, nullptr);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Ages are in seconds and the limit itself is already due: one day is 86400, two days are
    // 172800, and one second less is not enough. A rule the program does not know, such as
    // "weekly", is never due, however old the last refresh is.
    const struct {
        const char* rule;
        qint64 age;
        bool due;
    } cases[] = {
        {"daily", 86399, false}, {"daily", 86400, true},     {"two_days", 172799, false},
        {"two_days", 172800, true}, {"launch", 0, true},     {"never", 999999999, false},
        {"weekly", 999999999, false},
    };
    for (const auto& c : cases) {
        settings->setAutoRefresh(c.rule);
        settings->setLastRefresh(1, now - c.age);
        EXPECT_EQ(AppStateTestAccess::refreshDue(state, 1), c.due) << c.rule << " " << c.age;
    }
    settings->setAutoRefresh("daily");
    EXPECT_TRUE(AppStateTestAccess::refreshDue(state, 2)); // never refreshed
}

// Saves and refreshes started without waiting may finish after their state is gone (a test
// fixture, or a state replaced at run time); they must drop their results, not touch it.
TEST_F(AppStateTest, BackgroundWorkOutlivedByItsStateIsDropped) {
    await(state->loginAndLoad(host(), "pa+ss word", "alice"));
    const qint64 id = state->profileId();
    state.reset(); // section saves still queued on the database thread
    // This query queues behind the saves on the database thread, so once it returns they have run
    // and tried to report to the deleted state.
    await(store.listProfiles());

    settings->setAutoRefresh("launch");
    // With the digests wiped, one that exists at the end could only have been written by work that
    // outlived its state.
    settings->clearSectionDigests(id);
    server.setFault("/player_api.php", fake::Fault::delay(300));
    {
        auto restored = makeState();
        ASSERT_TRUE(await(restored->tryRestore()));
    } // refresh still waiting for the provider
    ASSERT_TRUE(waitUntil([&]() { return logText().contains("background refresh dropped"); }));
    // The dropped refresh must not be recorded as done, or the next start would skip one that is
    // still due.
    EXPECT_EQ(settings->lastRefresh(id), 0);
    EXPECT_FALSE(settings->sectionDigest(id, "movie").has_value());
}
