// How the player gets over a failing stream: retries that count each attempt's own failure, dead
// channels, live streams that end, the stall watchdog on every reopen, a fresh run of trouble per
// channel, and a closed page that ignores late controls.
#include "player_world.h"

#include <QTcpServer>

using namespace testing_support;
using namespace player_test;

namespace {

class PlayerRecoveryTest : public PlayerWorld {
protected:
    // A port on 127.0.0.1 where nothing listens: connections to it are refused.
    static int refusedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const int port = probe.serverPort();
        probe.close();
        return port;
    }
    // The default waits, only shorter retry steps; the watchdog far away, so only retries can fail.
    static PlayerTimings retryTimings() {
        PlayerTimings t;
        t.fadeMs = 0;
        t.retryWaitStepMs = 300;
        t.stallMs = 120000;
        t.probeTimeoutMs = 2000;
        return t;
    }
};

// Each retry's own failure counts: a definitive answer ends in the message once the three waits ran,
// long before the watchdog.
TEST_F(PlayerRecoveryTest, DeadChannelShowsItsErrorOnceTheRetriesRan) {
    server.setFault("/gone/live.m3u8", fake::Fault::statusCode(410));
    struct Case {
        const char* what;
        QString address;
        std::string path;
    };
    const std::vector<Case> cases{
        {"404", server.baseUrl() + "/dead/live.m3u8", "/dead/live.m3u8"},
        {"410", server.baseUrl() + "/gone/live.m3u8", "/gone/live.m3u8"},
        {"refused", QStringLiteral("http://127.0.0.1:%1/live/1.m3u8").arg(refusedPort()), ""},
    };
    for (const Case& c : cases) {
        PlayerView* view = open(entry(Kind::live, "Dead", c.address), 0, retryTimings());
        ASSERT_TRUE(waitUntil([&]() { return !view->session()->errorText().isEmpty(); }, 20000)) << c.what;
        EXPECT_EQ(view->session()->errorText(), player::failureMessage(player::Failure::notResponding, Kind::live, Strings::of())) << c.what;
        if (!c.path.empty()) {
            EXPECT_EQ(engineHits(c.path), 4) << c.what << ": the first open and three retries";
        }
        view->closePlayer();
    }
    server.clearFaults();
}

// A live channel whose stream ends is not left on its last picture: it reconnects like a failure,
// with the spinner, and after three reconnects says it is not responding.
TEST_F(PlayerRecoveryTest, LiveChannelThatEndsReconnects) {
    PlayerTimings t = fast();
    t.retryWaitStepMs = 500;
    PlayerView* view = open(entry(Kind::live, "Ending", shortHlsAddress(server)), 0, t);
    int opened = 0;
    QObject::connect(view->session()->engine(), &MpvEngine::fileStarted, [&]() { ++opened; });
    ASSERT_TRUE(waitPlaying(view, 0.3, 20000));
    ASSERT_TRUE(waitUntil([&]() { return view->session()->retries() == 1 && view->session()->retrying(); }, 20000))
        << "no reconnect after the end";
    EXPECT_TRUE(view->session()->buffering());
    EXPECT_TRUE(view->session()->errorText().isEmpty());
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->errorText().isEmpty(); }, 60000))
        << "opened " << opened << " times, retries " << view->session()->retries() << ", playing "
        << view->session()->playing();
    EXPECT_EQ(view->session()->errorText(), player::failureMessage(player::Failure::notResponding, Kind::live, Strings::of()));
    EXPECT_EQ(opened, 4) << "the first open and three reconnects";
}

// A reopen that hangs without an engine error is caught by the watchdog, whatever played before.
TEST_F(PlayerRecoveryTest, WatchdogGuardsAReopenedFilm) {
    PlayerTimings t = fast();
    t.stallMs = 4000;
    t.probeTimeoutMs = 500;
    PlayerView* view = open(film(), 0, t);
    ASSERT_TRUE(waitPlaying(view));
    server.setFault("/media/" + std::string(fake::kMp4Clip), fake::Fault::of(fake::Fault::Kind::Hang));
    engineError(view);
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->errorText().isEmpty(); }, 15000));
    EXPECT_EQ(view->session()->errorText(), player::failureMessage(player::Failure::didNotStart, Kind::movie, Strings::of()));
    server.clearFaults();
}

// The trouble of one channel is not held against the next: its first error is retried at once.
TEST_F(PlayerRecoveryTest, SwitchingChannelsStartsAFreshRunOfTrouble) {
    PlayerTimings t = retryTimings();
    PlayerRequest request;
    request.channels = {channel(0), deadChannel("Dead Two")};
    request.entry = request.channels[0];
    request.channelIndex = 0;
    PlayerView* view = open(std::move(request), t);
    ASSERT_TRUE(waitPlaying(view));
    engineError(view);
    ASSERT_EQ(view->session()->retries(), 1);
    // The retry of the first channel has played again before the switch.
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->retrying() && view->session()->started(); }, 20000));
    key(view, Qt::Key_PageDown);
    ASSERT_EQ(view->session()->current().name(), "Dead Two");
    EXPECT_EQ(view->session()->retries(), 0);
    EXPECT_TRUE(waitUntil([&]() { return view->session()->retries() >= 1; }, 10000))
        << "the new channel's first failure was not retried";
    EXPECT_TRUE(waitUntil([&]() { return engineHits("/dead/live.m3u8") >= 2; }, 10000));
}

// Keys and buttons that reach a page already closed change nothing and touch no engine.
TEST_F(PlayerRecoveryTest, ClosedPageIgnoresVolumeMuteAndFit) {
    PlayerView* view = open(channel(0));
    view->closePlayer();
    for (int k : {Qt::Key_M, Qt::Key_Up, Qt::Key_Down})
        key(view, k);
    view->controls()->fitButton()->click();
    EXPECT_EQ(view->session()->volume(), 100.0);
    EXPECT_EQ(view->session()->fit(), player::Fit::contain);
    EXPECT_EQ(view->controls()->fitButton()->toolTip(), "Aspect: Fit");
    EXPECT_EQ(view->session()->engine(), nullptr);
}

} // namespace
