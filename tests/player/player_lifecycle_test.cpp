// Opening, engine events, retries, the watchdog, the region probe and progress: real clips from a
// server on 127.0.0.1, drawn on the software surface off-screen.
#include "player_world.h"
#include "player/video_surface.h"

#include <QElapsedTimer>
#include <QLabel>

#include <mutex>

using namespace testing_support;
using namespace player_test;

namespace {

// Plays clips in a whole PlayerView and checks what its session, controls and error overlay show.
// Settings, server faults and timings are put in place before open(), because the view starts on
// its stream there. After that a test waits with waitUntil for a state of the session, since
// engine and network answer in their own time, and then checks the details. Checks that directly
// follow a click or a call, with no wait between, also demand that the change is made at once.
// Positions handed to open() are in milliseconds, those read from the session in seconds.
class PlayerLifecycleTest : public PlayerWorld {};

TEST_F(PlayerLifecycleTest, FilmResumesOnceTheDurationIsKnown) {
    PlayerView* view = open(film(), 120000);
    double firstPosition = -1;
    // Keeps only the first position above zero; -1 means none has come yet. Waiting for 120 s
    // alone would also pass if the film showed its beginning and then jumped.
    QObject::connect(view->session()->engine(), &MpvEngine::positionChanged, [&](double p) {
        if (firstPosition < 0 && p > 0)
            firstPosition = p;
    });
    // The resume point of 120000 ms reads as 120.0 here, because the session counts in seconds.
    ASSERT_TRUE(waitUntil([&]() { return view->session()->position() >= 120.0; }, 20000));
    EXPECT_GE(firstPosition, 119.0) << "playback began before the resume point";
    EXPECT_NEAR(view->session()->duration(), 180.0, 1.0);
    EXPECT_EQ(view->controls()->durationLabel()->text(), "3:00");
}

TEST_F(PlayerLifecycleTest, FilmWithoutResumeAndLiveChannelsStartAtTheBeginning) {
    PlayerView* film0 = open(film(), 0);
    ASSERT_TRUE(waitPlaying(film0));
    EXPECT_LT(film0->session()->position(), 5.0);

    // A resume position means nothing to a live channel.
    PlayerView* live = open(channel(0), 15000);
    ASSERT_TRUE(waitPlaying(live));
    // Had the 15000 ms been applied, the position would be about 15 s, well past this limit.
    EXPECT_LT(live->session()->position(), 5.0);
    EXPECT_EQ(live->controls()->qualityBadge()->text(), "90p");
    EXPECT_TRUE(live->controls()->qualityBadge()->isVisible());
    EXPECT_TRUE(live->controls()->liveLabel()->isVisible());
    EXPECT_FALSE(live->controls()->timeline()->isVisible()) << "a live channel has no time line";
    EXPECT_FALSE(live->controls()->speedButton()->isVisible());
    EXPECT_TRUE(live->session()->wakeLockHeld());
}

TEST_F(PlayerLifecycleTest, FailingStreamIsRetriedAfterOneTwoAndThreeStepsThenShowsNotResponding) {
    PlayerTimings t = fast();
    // The wait grows by one step per retry, so the three waits here are 300, 600 and 900 ms.
    t.retryWaitStepMs = 300;
    // When the engine asked for the stream (the probe introduces itself as a browser).
    auto times = std::make_shared<std::vector<qint64>>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The handler runs on a thread of the server, so the list needs a lock. The list, clock and
    // mutex are shared pointers captured by value, which keeps them alive for as long as the
    // server holds the handler.
    auto mutex = std::make_shared<std::mutex>();
    server.get("/dead/live.m3u8", [times, clock, mutex](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("User-Agent").find("Chrome") == std::string::npos) {
            std::lock_guard lock(*mutex);
            times->push_back(clock->elapsed());
        }
        res.status = 404;
    });
    PlayerView* view = open(deadChannel(), 0, t);
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->errorText().isEmpty(); }, 20000));
    std::vector<qint64> seen;
    {
        // Copied under the lock so that the checks below work on a list no late request can
        // change.
        std::lock_guard lock(*mutex);
        seen = *times;
    }
    // Four requests give three gaps. With a step of 300 the lowest gaps accepted below are 265,
    // 550 and 835 ms: 95 % of each wait, less 20 ms.
    ASSERT_EQ(seen.size(), 4u) << "the first open and three retries";
    // The waits are ordinary timers, which may fire up to 5 % early.
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i] - seen[i - 1], qint64(i) * t.retryWaitStepMs * 95 / 100 - 20) << "retry " << i;
    EXPECT_EQ(view->session()->errorText(), player::failureMessage(player::Failure::notResponding, Kind::live, Strings::of()));
    EXPECT_FALSE(view->session()->restricted());
    EXPECT_TRUE(view->errorOverlay()->isVisible());
    EXPECT_FALSE(view->errorOverlay()->contactButton()->isVisible()) << "404 is not a restriction";
    EXPECT_TRUE(view->errorOverlay()->hint().startsWith("This may be a country restriction"));
    EXPECT_TRUE(panel->reports().empty());

    // Try again starts a fresh run of trouble.
    view->errorOverlay()->tryAgainButton()->click();
    // Read straight after the click: the old message and the retry count must be gone before the
    // server has answered anything.
    EXPECT_TRUE(view->session()->errorText().isEmpty());
    EXPECT_TRUE(view->session()->buffering());
    EXPECT_EQ(view->session()->retries(), 0);
    // The first run made four requests, so a fifth one shows that the button really opened the
    // stream again.
    ASSERT_TRUE(waitUntil([&]() { return engineHits("/dead/live.m3u8") >= 5; }, 10000));
}

// The errors one stream reports make one retry; the reopened stream's own failure counts again.
TEST_F(PlayerLifecycleTest, ErrorsOfOneStreamCauseOneRetry) {
    PlayerView* view = open(film());
    ASSERT_TRUE(waitPlaying(view, 1.0));
    const double before = view->session()->position();
    // Only the first error may start a retry; the others arrive while it is pending. If each one
    // counted, five errors would use up all three retries.
    for (int i = 0; i < 5; ++i)
        engineError(view);
    EXPECT_EQ(view->session()->retries(), 1);
    EXPECT_TRUE(view->session()->retrying());
    // The reopened film picks up where it was.
    // Its first position after the start of the file (a new attempt starts at 0) tells where it picked up.
    ASSERT_TRUE(waitUntil([&]() {
        return !view->session()->retrying() && view->session()->started() && view->session()->position() > 0.05;
    }, 20000));
    EXPECT_GE(view->session()->position(), before - 0.5);
    // A successful reopen does not by itself clear the count, so this error makes it 2. Clearing
    // takes a stretch of steady play, as the next test shows.
    engineError(view);
    EXPECT_EQ(view->session()->retries(), 2);
}

TEST_F(PlayerLifecycleTest, SteadyPlayStartsTheNextRunOfTroubleAtOneRetry) {
    PlayerTimings t = fast();
    t.steadyPlayMs = 400;
    PlayerView* view = open(film(), 0, t);
    ASSERT_TRUE(waitPlaying(view));
    engineError(view);
    ASSERT_EQ(view->session()->retries(), 1);
    // The count falls back to 0 once the reopened film has played steadily for 400 ms. Without
    // that the error below would make it 2.
    ASSERT_TRUE(waitUntil([&]() { return view->session()->retries() == 0; }, 10000));
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->retrying(); }, 10000));
    engineError(view);
    EXPECT_EQ(view->session()->retries(), 1);
}

TEST_F(PlayerLifecycleTest, StalledChannelShowsDidNotStart) {
    server.setFault("/stall/live.m3u8", fake::Fault::of(fake::Fault::Kind::Hang));
    PlayerTimings t = fast();
    // A hanging request brings no engine error that could start a retry, so it is the watchdog
    // that has to end the wait, here after 600 ms.
    t.stallMs = 600;
    t.probeTimeoutMs = 500;
    PlayerView* view = open(entry(Kind::live, "Stalled", server.baseUrl() + "/stall/live.m3u8"), 0, t);
    EXPECT_TRUE(view->session()->buffering());
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->errorText().isEmpty(); }, 10000));
    EXPECT_EQ(view->session()->errorText(), player::failureMessage(player::Failure::didNotStart, Kind::live, Strings::of()));
    EXPECT_FALSE(view->findChild<QWidget*>("playerSpinner")->isVisible());
    server.clearFaults();
}

TEST_F(PlayerLifecycleTest, RegionRestrictedStreamShowsItsOverlayAndReportsOnce) {
    // Status 451 takes another path than the 404 above: no retries, an overlay of its own with the
    // contact button, and one report to the panel.
    server.setFault("/geo/live.m3u8", fake::Fault::statusCode(451));
    PlayerView* view = open(entry(Kind::live, "Geo Channel", server.baseUrl() + "/geo/live.m3u8"));
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->errorText().isEmpty(); }, 20000));
    EXPECT_TRUE(view->session()->restricted());
    EXPECT_EQ(view->session()->errorText(), player::failureMessage(player::Failure::restricted, Kind::live, Strings::of()));
    EXPECT_EQ(view->errorOverlay()->look(), FailureLook::restricted);
    EXPECT_EQ(view->errorOverlay()->hint(),
              "Detected region: unknown. Ask your provider to allow your country for this subscription.");
    EXPECT_TRUE(view->errorOverlay()->contactButton()->isVisible());
    // The report may reach the panel later than the overlay appears, so it is waited for before
    // the first record is read.
    ASSERT_TRUE(waitUntil([&]() { return panel->reports().size() == 1; }, 5000));
    const fake::PanelReportRecord report = panel->reports()[0];
    EXPECT_EQ(report.level, "warn");
    EXPECT_EQ(report.message, "Stream restricted (HTTP 451): Geo Channel");
    EXPECT_EQ(report.detail.value_or(""),
              "kind=live country=unknown url=" + server.baseUrl().toStdString() + "/geo/live.m3u8");
    EXPECT_EQ(engineHits("/geo/live.m3u8"), 1) << "a restricted stream is not retried";
    EXPECT_EQ(view->session()->retries(), 0);
    server.clearFaults();
}

TEST_F(PlayerLifecycleTest, ClosingDuringARetryWaitDoesNotReopen) {
    PlayerTimings t = fast();
    t.retryWaitStepMs = 1500;
    PlayerView* view = open(deadChannel(), 0, t);
    ASSERT_TRUE(waitUntil([&]() { return view->session()->retries() == 1; }, 10000));
    ASSERT_TRUE(view->session()->retrying());
    // A second dead channel, opened later with the same waits, keeps the time.
    PlayerView* clock = open(entry(Kind::live, "Clock", server.baseUrl() + "/clock/live.m3u8"), 0, t);
    bool closed = false;
    QObject::connect(view, &PlayerView::closeRequested, [&]() { closed = true; });
    view->closePlayer();
    EXPECT_TRUE(closed);
    // This channel was opened after the other had begun its 1500 ms wait. By its own second
    // request the closed view's retry would have been due, so a single hit on the dead channel
    // shows that closing cancelled it.
    ASSERT_TRUE(waitUntil([&]() { return engineHits("/clock/live.m3u8") >= 2; }, 10000));
    EXPECT_EQ(clock->session()->retries(), 1);
    EXPECT_EQ(engineHits("/dead/live.m3u8"), 1);
    EXPECT_EQ(view->session()->engine(), nullptr) << "the engine goes with the screen";
    EXPECT_FALSE(view->session()->wakeLockHeld());
}

TEST_F(PlayerLifecycleTest, OnlyNetworkAddressesAreOpened) {
    for (const char* address : {"file:///etc/passwd", "av://lavfi:testsrc", "/home/viewer/clip.mp4"}) {
        PlayerView* view = open(entry(Kind::movie, "Odd entry", QLatin1String(address)));
        EXPECT_EQ(view->session()->errorText(), "This item can’t be played: its address is not a network stream.") << address;
        EXPECT_FALSE(view->session()->buffering());
        EXPECT_TRUE(view->errorOverlay()->isVisible());
    }
}

TEST_F(PlayerLifecycleTest, DeadChannelAfterZappingShowsItsError) {
    PlayerRequest request;
    request.channels = {channel(0), deadChannel("Dead Two")};
    request.entry = request.channels[0];
    request.channelIndex = 0;
    PlayerView* view = open(std::move(request));
    ASSERT_TRUE(waitPlaying(view));
    ASSERT_TRUE(view->session()->started());
    key(view, Qt::Key_PageDown);
    EXPECT_EQ(view->session()->current().name(), "Dead Two");
    // The old picture's height is dropped with the switch; otherwise the quality badge would go on
    // describing the previous channel.
    EXPECT_EQ(view->session()->videoHeight(), 0);
    EXPECT_FALSE(view->controls()->qualityBadge()->isVisible());
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->errorText().isEmpty(); }, 20000));
    EXPECT_EQ(view->session()->errorText(), player::failureMessage(player::Failure::notResponding, Kind::live, Strings::of()));
}

TEST_F(PlayerLifecycleTest, ClosingSavesTheFilmsPositionButNotAShortLook) {
    PlayerView* view = open(film(), 0);
    // Half a second beyond the 5000 ms expected below, which leaves room for a saved position
    // slightly behind the one read here.
    ASSERT_TRUE(waitUntil([&]() { return view->session()->position() > 5.5; }, 30000));
    view->closePlayer();
    // Saving goes on after closePlayer() returns, so the stored value is asked for until it
    // arrives.
    ASSERT_TRUE(waitUntil([&]() { return await(state->resumeMsFor(film())) >= 5000; }, 5000));

    const Entry episode = entry(Kind::series, "Pilot", mp4Address(server) + "?episode=1");
    PlayerView* short_look = open(episode);
    ASSERT_TRUE(waitPlaying(short_look));
    short_look->closePlayer();
    // Reads queue behind any write the close made.
    EXPECT_EQ(await(state->resumeMsFor(episode)), 0);
}

TEST_F(PlayerLifecycleTest, SubtitlesFollowThePreferences) {
    settings->setSubtitlesOn(true);
    settings->setSubScale(1.3);
    // The colour is written as ARGB: the leading FF is the alpha, and FF, EB, 3B are the red,
    // green and blue checked below.
    settings->setSubColor(0xFFFFEB3B);
    settings->setSubBackOpacity(40);
    PlayerView* view = open(film());
    SubtitleLayer* subtitles = view->subtitles();
    ASSERT_TRUE(waitUntil([&]() { return subtitles->primary() == "Kestrova demo subtitle"; }, 20000));
    EXPECT_EQ(subtitles->pixelSize(), 41);
    EXPECT_EQ(subtitles->textColor(), QColor(0xFF, 0xEB, 0x3B));
    // An opacity of 40 % becomes an alpha of 102, which is 255 * 40 / 100.
    EXPECT_EQ(subtitles->boxColor(), QColor(0, 0, 0, 102));

    // Off from the menu clears the text at once.
    view->controls()->subtitleButton()->click();
    auto* menu = qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->rows().size(), 3);
    EXPECT_EQ(menu->rows()[0]->text(), "Subtitles");
    // Row 0 is a heading that cannot be chosen, so the choices start at row 1.
    EXPECT_FALSE(menu->rows()[0]->isEnabled());
    EXPECT_EQ(menu->rows()[1]->text(), "Off");
    EXPECT_EQ(menu->rows()[2]->text(), "English");
    menu->rows()[1]->click();
    EXPECT_EQ(subtitles->primary(), "");
}

TEST_F(PlayerLifecycleTest, WithoutSubtitlesOnNoSubtitleIsShown) {
    PlayerView* view = open(film());
    // Playing past 1.5 s makes sure the empty text is not just the state before playback began.
    ASSERT_TRUE(waitUntil([&]() { return view->session()->position() > 1.5; }, 20000));
    EXPECT_EQ(view->subtitles()->primary(), "");
}

TEST_F(PlayerLifecycleTest, PreferredAudioLanguageIsPickedAndTheMenuListsTheTracks) {
    settings->setAudioLang("ger");
    PlayerView* view = open(film());
    MpvEngine* engine = view->session()->engine();
    // Asks the engine for its tracks on every call, so it follows a switch; the result is empty
    // while no audio track is selected.
    const auto selectedAudio = [&]() -> QString {
        for (const MpvTrack& t : engine->tracks())
            if (t.type == "audio" && t.selected)
                return t.language.value_or("");
        return {};
    };
    ASSERT_TRUE(waitUntil([&]() { return selectedAudio() == "ger"; }, 20000));

    view->controls()->audioButton()->click();
    auto* menu = qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    // A star marks the checked entry, so one comparison covers the order, the names and the
    // choice.
    for (const PopupMenuItem& item : menu->items())
        labels << item.label + (item.checked ? "*" : "");
    EXPECT_EQ(labels, QStringList({"Audio", "English", "German*"}));
    menu->rows()[1]->click();
    // The engine changes tracks in its own time, so the choice is waited for.
    EXPECT_TRUE(waitUntil([&]() { return selectedAudio() == "eng"; }, 10000));
}

TEST_F(PlayerLifecycleTest, LastEpisodeFrameCallsForTheNextEpisode) {
    int nextCalls = 0;
    PlayerRequest request;
    request.entry = entry(Kind::series, "S1 E1", mp4Address(server) + "?episode=1");
    // Starts at 178 s of the 180-second clip, so the end comes after about two seconds of play.
    request.resumeMs = 178000;
    request.hasNext = true;
    request.onNext = [&]() { ++nextCalls; };
    PlayerView* view = open(std::move(request));
    EXPECT_TRUE(view->controls()->nextEpisodeButton()->isVisible());
    ASSERT_TRUE(waitUntil([&]() { return nextCalls == 1; }, 20000));
}

} // namespace

// Asked for the OpenGL surface where no context can be made (as here, off-screen), the player draws in
// software instead of showing nothing.
TEST_F(PlayerLifecycleTest, WithoutOpenGlTheHardwareSurfaceGivesWayToSoftware) {
    settings->setHwVideoOutput(true);
    PlayerRequest request;
    request.entry = film();
    PlayerView* view = open(std::move(request), fast(), false);
    ASSERT_TRUE(waitPlaying(view));
    // Where a context can be made the kind of surface is left open; the checks after this hold for
    // either one.
    if (!openGlAvailable()) {
        EXPECT_NE(qobject_cast<SoftwareVideoSurface*>(view->surface()->widget()), nullptr);
    }
    EXPECT_TRUE(view->surface()->attached());
    EXPECT_GT(view->surface()->framesRendered(), 0);
}
