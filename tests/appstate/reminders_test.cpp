// Reminders of the current playlist: marked only ahead, announced once a minute before the start,
// and gone once announced or once their programme began unannounced.
#include "app_world.h"
#include "core/state/app_state.h"
#include "core/state/reminders.h"
#include "core/store/store.h"
#include "test_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Fixed start of the test clock, in seconds. Programme times are offsets from it, so the
// boundaries are exact whatever the real time is.
constexpr qint64 kNow = 1800000000;

class RemindersTest : public AppWorld {
protected:
    void SetUp() override {
        openWorld("alice", "secret", 3, 0, 0, 0);
        provider->setPlaylist("#EXTM3U\n#EXTINF:-1,One\nhttp://x.example/1.ts\n#EXTINF:-1,Two\nhttp://x.example/2.ts\n");
    }
    void TearDown() override { closeWorld(); }

    // A program start on the playlist, with the clock at `now`.
    void start() {
        // The old state is destroyed before the new one is built on the same settings and store.
        // Assigning alone would construct the new one while the old was still alive.
        state.reset();
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        // The clock reads `now` at each call, so a test moves time by assigning that field. It is
        // set before the playlist loads, so the load already runs under test time.
        state->reminders().setClock([this]() { return now; });
        await(state->loadM3uUrl(server.baseUrl() + "/playlist.m3u"));
        EXPECT_TRUE(waitUntil([&]() { return loaded(*state); }, 5000));
    }
    // The stored reminders have been read once the playlist is open.
    static bool loaded(AppState& state) {
        // Without an open profile the store is not asked. After that, the counts in the store and
        // in memory must agree.
        return state.profileId() > 0 && await(state.store()->listReminders(state.profileId())).size() ==
                                            state.reminders().list().size();
    }
    static Reminder at(const QString& uid, qint64 start) { return Reminder{uid, uid, QStringLiteral("Show"), start, start + 1800}; }

    qint64 now = kNow;
};

} // namespace

TEST_F(RemindersTest, OnlyProgrammesAheadAreMarkedAndTheyComeSoonestFirst) {
    start();
    Reminders& reminders = state->reminders();
    // The later programme goes in first, so finding "a" at index 0 below shows ordering by start,
    // not by insertion.
    EXPECT_TRUE(await(reminders.add(at("b", kNow + 7200))));
    EXPECT_TRUE(await(reminders.add(at("a", kNow + 600))));
    EXPECT_FALSE(await(reminders.add(at("a", kNow)))) << "on air already";
    EXPECT_FALSE(await(reminders.add(at("a", kNow - 600))));
    ASSERT_EQ(reminders.list().size(), 2);
    EXPECT_EQ(reminders.list()[0].channelUid, "a");
    EXPECT_TRUE(reminders.isSet("b", kNow + 7200));
    // A mark is found by channel and start together: "a" is marked at this time, but "b" is not.
    EXPECT_FALSE(reminders.isSet("b", kNow + 600));
    await(reminders.remove("b", kNow + 7200));
    EXPECT_FALSE(reminders.isSet("b", kNow + 7200));
    EXPECT_EQ(await(store.listReminders(state->profileId())).size(), 1);
}

TEST_F(RemindersTest, AnnouncedOnceAMinuteBeforeThenGone) {
    start();
    Reminders& reminders = state->reminders();
    QSignalSpy due(&reminders, &Reminders::due);
    ASSERT_TRUE(await(reminders.add(at("a", kNow + 600))));
    ASSERT_TRUE(await(reminders.add(at("b", kNow + 900))));

    // One second short of the lead time must stay silent; the next step lands exactly on it and
    // must announce. The second check at that same moment shows that the reminder is not repeated.
    now = kNow + 600 - Reminders::kLeadSeconds - 1;
    reminders.check();
    EXPECT_EQ(due.count(), 0);
    now = kNow + 600 - Reminders::kLeadSeconds;
    reminders.check();
    reminders.check();
    ASSERT_EQ(due.count(), 1);
    EXPECT_EQ(due.first().first().value<Reminder>().channelUid, "a");
    EXPECT_FALSE(reminders.isSet("a", kNow + 600));
    EXPECT_TRUE(reminders.isSet("b", kNow + 900));
    EXPECT_EQ(await(store.listReminders(state->profileId())).size(), 1);
}

// The program was not running when the programme began: nobody is told, and the mark goes.
TEST_F(RemindersTest, PassedWhileClosedGoesUnannounced) {
    qint64 profile = 0;
    {
        start();
        profile = state->profileId();
        ASSERT_TRUE(await(state->reminders().add(at("a", kNow + 600))));
        ASSERT_TRUE(await(state->reminders().add(at("b", kNow + 7200))));
    }
    // One second past the start of "a", while "b" is still 6599 seconds ahead, so just one of the
    // two stored reminders has lapsed.
    now = kNow + 601;
    start();
    ASSERT_EQ(state->profileId(), profile);
    QSignalSpy due(&state->reminders(), &Reminders::due);
    state->reminders().check();
    EXPECT_EQ(due.count(), 0);
    ASSERT_EQ(state->reminders().list().size(), 1);
    EXPECT_EQ(state->reminders().list()[0].channelUid, "b");
    EXPECT_EQ(await(store.listReminders(profile)).size(), 1);
}
