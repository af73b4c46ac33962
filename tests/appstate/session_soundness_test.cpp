/*
 * Runs an AppState against a fake provider server and checks what remains when an answer is
 * unreadable, late or never arrives. The fixture shares one settings object and one store between
 * states, so a second state can restore what the first one cached. Faults are set on the server or
 * provider before the request they should hit. Requests that must still be pending when the
 * session ends run as detached coroutines, which report back through flags that the test polls.
 * Logging out or destroying the state is then the event under test.
 */
#include "app_world.h"
#include "core/state/app_state.h"
#include "core/state/provider_session.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "fake_server.h"
#include "provider_routes.h"
#include "test_env.h"
#include "core/platform/async.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The world holds six live channels, eight movies and three series, the counts the tests compare
// against.
class SessionSoundnessTest : public AppWorld {
protected:
    void SetUp() override {
        openWorld("alice", "secret", 6, 8, 3, 0);
        state = makeState();
    }
    void TearDown() override { closeWorld(); }
    // Builds a further state over the same settings and store, as a new launch would, with
    // timeouts of three seconds so that a stuck request cannot hold a test for long.
    std::unique_ptr<AppState> makeState() {
        auto s = std::make_unique<AppState>(settings.get(), &store, secret.get());
        s->providerTimeoutMs = 3000;
        s->providerListTimeoutMs = 3000;
        s->m3uTimeoutMs = 3000;
        return s;
    }
    QString host() const { return server.baseUrl(); }
    // Signs in once and waits until every section and its digest is stored.
    qint64 signInAndCache() {
        await(state->loginAndLoad(host(), "secret", "alice"));
        const qint64 id = state->profileId();
        // The digests are polled because they may be written after the sign-in has returned; a
        // test that reads the cache sooner could find a section missing.
        EXPECT_TRUE(waitUntil([&]() {
            return settings->sectionDigest(id, "live") && settings->sectionDigest(id, "movie") &&
                   settings->sectionDigest(id, "series");
        }));
        return id;
    }
};

// The comma after "Two" is missing, so the fault comes after one complete record, and a reader
// that takes records one by one has already accepted something.
std::string brokenRecordInTheMiddle() {
    return R"([{"stream_id":1,"name":"One"},{"stream_id":2,"name":"Two" "category_id":"1"},{"stream_id":3,"name":"Three"}])";
}

// Long enough to be cut into several pieces while it arrives, then cut short.
std::string longTruncatedList() {
    std::string body = "[";
    for (int i = 1; i <= 20000; ++i) {
        if (i > 1)
            body += ',';
        body += R"({"stream_id":)" + std::to_string(i) + R"(,"name":"Channel )" + std::to_string(i) +
                R"(","stream_icon":"http://img.example/)" + std::to_string(i) + R"(.png","category_id":"1"})";
    }
    body += "]";
    return body.substr(0, body.size() - 40);
}

} // namespace

// A refresh that gets a list it cannot read keeps the cached section and its digest and offers a retry;
// only a well-formed answer that is not a list counts as an empty section.
TEST_F(SessionSoundnessTest, ABrokenListKeepsTheCachedSection) {
    const qint64 id = signInAndCache();
    const std::optional<QString> cachedDigest = settings->sectionDigest(id, "live");
    // Makes the restore below refresh from the provider as well as read the cache.
    settings->setAutoRefresh("launch");
    const struct {
        const char* name;
        std::string body;
        bool failed;
    } cases[] = {
        {"HTML page with status 200", "<html><body>Service temporarily unavailable</body></html>", true},
        {"list cut short", R"([{"stream_id":1,"name":"One"},{"stream_id":2,"na)", true},
        {"broken record in the middle", brokenRecordInTheMiddle(), true},
        {"long list cut short", longTruncatedList(), true},
        {"text after the list", R"([{"stream_id":1,"name":"One"}] <!-- cached -->)", true},
        {"empty object", "{}", false},
        {"null", "null", false},
        {"empty list", "[]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        provider->setAnswer("get_live_streams", c.body);
        // Zeroed so that a value above 0 further down can only come from this case's refresh.
        settings->setLastRefresh(id, 0);
        // Each case starts from the cached six channels.
        await(store.saveLibrarySection(id, Kind::live, state->library().live()));
        settings->setSectionDigest(id, "live", *cachedDigest);

        auto restored = makeState();
        ASSERT_TRUE(await(restored->tryRestore()));
        ASSERT_TRUE(waitUntil([&]() { return settings->lastRefresh(id) > 0; }));
        ASSERT_TRUE(waitUntil([&]() { return await(store.readLibrarySection(id, Kind::movie)).size() == 8; }));
        const EntryList stored = await(store.readLibrarySection(id, Kind::live));
        if (c.failed) {
            EXPECT_TRUE(restored->failedSections().contains(Kind::live));
            EXPECT_EQ(restored->library().live().size(), 6);
            EXPECT_EQ(stored.size(), 6);
            EXPECT_EQ(settings->sectionDigest(id, "live"), cachedDigest);
        } else {
            // The digest is the MD5 of the raw body in hex, so "{}", "null" and "[]" each leave a
            // different one although all three give an empty section.
            const QString digest = QString::fromLatin1(
                QCryptographicHash::hash(QByteArray::fromStdString(c.body), QCryptographicHash::Md5).toHex());
            EXPECT_FALSE(restored->failedSections().contains(Kind::live));
            EXPECT_TRUE(restored->library().live().isEmpty());
            // The digest is waited for first and the section read again after it, because the copy
            // in `stored` was taken earlier and may predate the write.
            EXPECT_TRUE(waitUntil([&]() { return settings->sectionDigest(id, "live") == digest; }));
            EXPECT_TRUE(await(store.readLibrarySection(id, Kind::live)).isEmpty());
        }
        // The other sections are untouched either way.
        EXPECT_EQ(restored->library().movies().size(), 8);
        EXPECT_EQ(restored->library().series().size(), 3);
    }
}

// Closing the state while a sign-in waits on the provider: the sign-in ends quietly, nobody is told.
TEST_F(SessionSoundnessTest, ADyingStateAnnouncesNothing) {
    provider->setActionFault("get_live_streams", fake::Fault::of(fake::Fault::Kind::Hang));
    int announcements = 0;
    bool ended = false;
    QObject::connect(state.get(), &AppState::changed, [&]() { ++announcements; });
    // The lambda captures nothing and takes what it needs as parameters, which are copied into the
    // coroutine frame. The lambda object itself is gone after this statement, so captures would
    // dangle once the coroutine resumed.
    runDetached([](AppState* s, QString address, bool* done) -> QCoro::Task<void> {
        try {
            co_await s->loginAndLoad(address, "secret", "alice");
        } catch (...) {
        }
        *done = true;
    }(state.get(), host(), &ended));
    // Waits until the server has seen the list request, so the state is destroyed in the middle of
    // the sign-in and not before it began.
    ASSERT_TRUE(waitUntil([&]() {
        for (const auto& r : server.requests()) {
            const auto action = r.params.find("action");
            if (action != r.params.end() && action->second == "get_live_streams")
                return true;
        }
        return false;
    }));
    // Changes announced during the earlier sign-in steps are legitimate; counting restarts here so
    // that only those from the teardown on matter.
    announcements = 0;
    state.reset();
    EXPECT_TRUE(waitUntil([&]() { return ended; }));
    EXPECT_EQ(announcements, 0);
}

// A slow M3U download that finishes after the viewer left does not replace what is there now.
TEST_F(SessionSoundnessTest, AnM3uDownloadEndsWithItsSession) {
    provider->setPlaylist("#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://x.example/live/1.ts\n");
    // The 600 ms delay keeps the download unanswered when the logout follows straight after it.
    server.setFault("/playlist.m3u", fake::Fault::delay(600));
    bool finished = false;
    runDetached([](AppState* s, QString address, bool* done) -> QCoro::Task<void> {
        try {
            co_await s->loadM3uUrl(address);
        } catch (...) {
        }
        *done = true;
    }(state.get(), host() + "/playlist.m3u", &finished));
    state->logout();
    ASSERT_TRUE(waitUntil([&]() { return finished; }));
    EXPECT_FALSE(state->m3uMode());
    EXPECT_TRUE(state->library().isEmpty());
    EXPECT_EQ(state->profileId(), 0);
    EXPECT_FALSE(settings->lastProfileId().has_value());
}

// Blank lines or a byte order mark may precede the first #EXTINF, and the header may be absent.
// The same tag inside HTML or after a line of plain text does not make a playlist.
TEST_F(SessionSoundnessTest, M3uBodiesAndErrors) {
    const struct {
        const char* name;
        std::string body;
        bool accepted;
    } cases[] = {
        {"with header", "#EXTM3U\n#EXTINF:-1,One\nhttp://x.example/live/1.ts\n", true},
        {"without header", "\n  \n#EXTINF:-1,One\nhttp://x.example/live/1.ts\n", true},
        {"byte order mark, no header", "\xEF\xBB\xBF#EXTINF:-1,One\nhttp://x.example/live/1.ts\n", true},
        {"HTML page", "<html><body>#EXTINF</body></html>", false},
        {"plain text", "hello\n#EXTINF:-1,One\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's channel, so a count of one must come from this body.
        state->logout();
        provider->setPlaylist(c.body);
        if (c.accepted) {
            await(state->loadM3uUrl(host() + "/playlist.m3u"));
            EXPECT_EQ(state->library().live().size(), 1);
        } else {
            EXPECT_ANY_THROW(await(state->loadM3uUrl(host() + "/playlist.m3u")));
            EXPECT_EQ(state->error(), QString("That URL did not return a valid M3U playlist."));
        }
    }
    // A failure that names the address never shows the account in it.
    state->logout();
    server.setFault("/get.php", fake::Fault::of(fake::Fault::Kind::Drop));
    const QString address = host() + "/get.php?username=alice&password=secret&type=m3u_plus";
    EXPECT_ANY_THROW(await(state->loadM3uUrl(address)));
    ASSERT_TRUE(state->error().has_value());
    EXPECT_FALSE(state->error()->contains("secret")) << state->error()->toStdString();
    EXPECT_FALSE(state->error()->contains("username=")) << state->error()->toStdString();
}

// A detail request out while the viewer logs out ends with "session ended", never a late answer.
TEST_F(SessionSoundnessTest, AProviderHandleEndsWithItsSession) {
    await(state->loginAndLoad(host(), "secret", "alice"));
    ProviderSession handle = state->provider();
    ASSERT_TRUE(handle.active());
    EXPECT_EQ(handle.username(), "alice");
    // Shows the handle working first, so the later failure is down to the logout. The delay is set
    // only after this call.
    EXPECT_FALSE(await(handle.episodes(state->library().series().first().seriesId())).isEmpty());

    provider->setActionFault("get_series_info", fake::Fault::delay(800));
    std::optional<QString> failure;
    bool answered = false;
    // Exactly one outcome is recorded: an answer sets the flag, an error fills the text. The
    // "other: " prefix keeps an unrelated exception from matching "session ended".
    runDetached([](ProviderSession h, QString id, std::optional<QString>* error, bool* got) -> QCoro::Task<void> {
        try {
            co_await h.episodes(id);
            *got = true;
        } catch (const SessionEnded& e) {
            *error = QString::fromUtf8(e.what());
        } catch (const std::exception& e) {
            *error = QStringLiteral("other: ") + QString::fromUtf8(e.what());
        }
    }(handle, state->library().series().first().seriesId(), &failure, &answered));
    state->logout();
    ASSERT_TRUE(waitUntil([&]() { return failure.has_value() || answered; }));
    EXPECT_FALSE(answered);
    EXPECT_EQ(failure, QString("session ended"));
    // The coroutine held its own copy of the handle; this original must have ended with the same
    // logout, and new calls on it throw.
    EXPECT_FALSE(handle.active());
    EXPECT_THROW(await(handle.seriesInfo("1")), SessionEnded);

    // A handle taken before the state is gone ends with it too.
    await(state->loginAndLoad(host(), "secret", "alice"));
    ProviderSession late = state->provider();
    // Here no logout comes first: destroying the state alone must end the handle, which outlives
    // it and is still called afterwards.
    state.reset();
    EXPECT_FALSE(late.active());
    EXPECT_THROW(await(late.vodInfo("1")), SessionEnded);
}
