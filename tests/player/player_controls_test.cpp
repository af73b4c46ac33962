// Controls, keys, mouse, zapping, menus and window modes, driven as a viewer would.
#include "layout_check.h"
#include "player_world.h"
#include "visible_texts.h"
#include "theme/app_language.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

using namespace testing_support;
using namespace player_test;

namespace {

// Fixture for tests that drive the page with keys and clicks, then read the session, the controls
// and the window calls recorded in `windows`. State the page sets itself is checked at once; what
// depends on the engine or a timer is awaited with waitUntil.
class PlayerControlsTest : public PlayerWorld {
protected:
    // Opens the page inside a channel list, which is what makes zapping possible. `index`
    // subscripts the list, so it must lie between 0 and count - 1. The entry is copied out of the
    // list before the request is moved, so the entry and the index name the same channel.
    PlayerView* openChannels(int count, int index, PlayerTimings timings = fast()) {
        PlayerRequest request;
        request.channels = channels(count);
        request.entry = request.channels[index];
        request.channelIndex = index;
        return open(std::move(request), timings);
    }
    // Finds the menu as the application's active popup, so the click has to open it before
    // returning. The result is null when no popup is up or it is of another type; callers assert
    // on that before reading rows.
    static PopupMenu* openMenu(PlayerIconButton* button) {
        button->click();
        return qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
    }
};

// Catches what the player hands to the system browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Addresses in order of arrival, so a test can check both how many were opened and which.
    QList<QUrl> opened;
public slots:
    // setUrlHandler looks this up by the string "open", so it has to stay a slot of that name
    // taking one QUrl. A rename would still compile and then catch nothing.
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(PlayerControlsTest, ZappingWrapsAroundBothEnds) {
    // Starts on the last of five channels, index 4, so the first Page Down already has to wrap to
    // index 0.
    PlayerView* view = openChannels(5, 4);
    EXPECT_TRUE(view->controls()->nextChannelButton()->isVisible());
    key(view, Qt::Key_PageDown);
    EXPECT_EQ(view->session()->channelIndex(), 0);
    EXPECT_EQ(view->session()->current().name(), "Channel 1");
    EXPECT_EQ(view->controls()->titleLabel()->text(), "Channel 1");
    EXPECT_TRUE(view->zapBannerVisible());
    ZapBanner* banner = view->zapBanner();
    EXPECT_TRUE(banner->isVisible());
    // The banner holds the number and the count as two texts; joined they read "1 / 5", the number
    // being the index 0 plus one.
    EXPECT_EQ(banner->numberText() + banner->countText(), "1 / 5");
    EXPECT_EQ(banner->name(), "Channel 1");
    // The wrap in the other direction: one step back from index 0 gives 4.
    key(view, Qt::Key_PageUp);
    EXPECT_EQ(view->session()->channelIndex(), 4);
    key(view, Qt::Key_Up);
    EXPECT_EQ(view->session()->channelIndex(), 3) << "Arrow Up zaps when there are channels";
    view->controls()->nextChannelButton()->click();
    // The channels visited by now are 4, 0, 4, 3, 4. With repeats moved to the front, the recent
    // list checked next reads 4, 3, 0.
    EXPECT_EQ(view->session()->channelIndex(), 4);
    // Recent channels, newest first, each once.
    EXPECT_EQ(settings->recentChannels(), QStringList({channel(4).uid(), channel(3).uid(), channel(0).uid()}));
    ASSERT_TRUE(waitPlaying(view));
    ASSERT_TRUE(waitUntil([&]() { return !view->zapBannerVisible(); }, 10000)) << "the banner hides after its time";
}

TEST_F(PlayerControlsTest, WithoutChannelsArrowsChangeTheVolume) {
    // Zero stands for a page opened with a single entry and no list, one for a list with one
    // channel. Neither has anywhere to zap, so both must act alike: no next button, no banner, and
    // arrows that go to the volume.
    for (int count : {0, 1}) {
        PlayerView* view = count == 0 ? open(channel(0)) : openChannels(1, 0);
        MpvEngine* engine = view->session()->engine();
        // The keys below are judged by the engine's own volume, so the test first waits for the
        // engine to report the starting level of 100.
        ASSERT_TRUE(waitUntil([&]() { return engine->volume() == 100; }, 10000));
        EXPECT_FALSE(view->controls()->nextChannelButton()->isVisible());
        key(view, Qt::Key_PageDown);
        EXPECT_EQ(view->session()->channelIndex(), 0);
        EXPECT_FALSE(view->zapBannerVisible());
        // Up at 100 must not go past it. The Down that follows confirms this: one step of 10 from
        // 100 gives 90, while a level raised to 110 would have come back to 100.
        key(view, Qt::Key_Up);
        EXPECT_TRUE(waitUntil([&]() { return engine->volume() == 100; }));
        key(view, Qt::Key_Down);
        EXPECT_TRUE(waitUntil([&]() { return engine->volume() == 90; })) << engine->volume();
        key(view, Qt::Key_M);
        EXPECT_TRUE(waitUntil([&]() { return engine->volume() == 0; }));
        // Down while muted must stay at 0 and not fall below it or bring the sound back.
        key(view, Qt::Key_Down);
        EXPECT_TRUE(waitUntil([&]() { return engine->volume() == 0; }));
        // Unmuting is expected to give 100, not the 90 that was set before muting.
        key(view, Qt::Key_M);
        EXPECT_TRUE(waitUntil([&]() { return engine->volume() == 100; }));
    }
}

TEST_F(PlayerControlsTest, EscapeLeavesFullScreenFirstThenCloses) {
    PlayerView* view = open(channel(0));
    int closes = 0;
    // Counts the requests to close, so the test can tell a first Escape that asks for nothing from
    // a second that asks exactly once.
    QObject::connect(view, &PlayerView::closeRequested, [&]() { ++closes; });
    key(view, Qt::Key_F);
    EXPECT_TRUE(windows.fullScreen);
    EXPECT_TRUE(view->fullscreen());
    EXPECT_EQ(view->controls()->fullscreenButton()->accessibleName(), "Exit full screen");
    key(view, Qt::Key_Escape);
    EXPECT_FALSE(windows.fullScreen);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(view->closing());
    // With full screen gone, the same key now closes: one request is sent and the page counts as
    // closing.
    key(view, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(view->closing());
}

TEST_F(PlayerControlsTest, SpeedMenuMarksTheCurrentSpeedAndSetsANewOne) {
    PlayerView* view = open(film());
    ASSERT_TRUE(waitPlaying(view));
    EXPECT_FALSE(view->controls()->speedButton()->highlighted());
    PopupMenu* menu = openMenu(view->controls()->speedButton());
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    QStringList highlighted;
    // Gathers the labels in menu order and, apart from them, the marked ones, so the check below
    // also fails if a second speed is marked.
    for (const PopupMenuItem& item : menu->items()) {
        labels << item.label;
        if (item.highlighted)
            highlighted << item.label;
    }
    EXPECT_EQ(labels, QStringList({"0.5x", "0.75x", "Normal", "1.25x", "1.5x", "2.0x"}));
    EXPECT_EQ(highlighted, QStringList({"Normal"}));
    // Rows count from 0 in the order of the labels above, so row 4 is "1.5x".
    menu->rows()[4]->click();
    // The session takes the new speed at once, while the engine's value is awaited because it
    // follows later.
    EXPECT_EQ(view->session()->speed(), 1.5);
    EXPECT_TRUE(view->controls()->speedButton()->highlighted());
    EXPECT_TRUE(waitUntil([&]() { return view->session()->engine()->speed() == 1.5; }));
    // The menu is opened afresh to see the mark on the new speed. It is closed at the end so that
    // no popup stays active.
    menu = openMenu(view->controls()->speedButton());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->items()[4].highlighted);
    menu->close();
}

TEST_F(PlayerControlsTest, ArrowsSeekFilmsButNotChannels) {
    PlayerView* view = open(film());
    // Four seconds in, a step of 10 s back would lie before the start, so Left has to stop at 0.
    // The check allows up to 2 s because playback runs on after the seek.
    ASSERT_TRUE(waitUntil([&]() { return view->session()->position() >= 4.0; }, 20000));
    key(view, Qt::Key_Left);
    EXPECT_TRUE(waitUntil([&]() { return view->session()->position() < 2.0; }, 10000)) << "0:04 back 10 s is 0:00";
    key(view, Qt::Key_Right);
    EXPECT_TRUE(waitUntil([&]() { return view->session()->position() >= 10.0; }, 10000));

    // The same key on a live channel must leave the position alone.
    PlayerView* live = open(channel(0));
    ASSERT_TRUE(waitPlaying(live));
    const double before = live->session()->position();
    int reports = 0;
    QObject::connect(live->session(), &PlaybackSession::positionChanged, [&]() { ++reports; });
    key(live, Qt::Key_Right);
    // A seek would show within a few position reports.
    ASSERT_TRUE(waitUntil([&]() { return reports >= 5; }, 10000));
    // A seek would add 10 s. Five position reports of plain playback add far less, so a limit of 5
    // s tells the two apart.
    EXPECT_LT(live->session()->position(), before + 5.0);
}

TEST_F(PlayerControlsTest, ControlsHideWhilePlayingButStayForAPausedStream) {
    PlayerTimings t = fast();
    // A short idle time, so the controls hide soon after playback starts.
    t.hideControlsMs = 250;
    PlayerView* view = open(film(), 0, t);
    ASSERT_TRUE(waitPlaying(view));
    ASSERT_TRUE(waitUntil([&]() { return !view->controlsVisible(); }, 5000));
    EXPECT_FALSE(view->controls()->isVisible());
    EXPECT_EQ(view->cursor().shape(), Qt::BlankCursor) << "no pointer over a clean picture";

    // Space does two things here: it pauses the film and, like other keys, brings the controls
    // back.
    key(view, Qt::Key_Space);
    EXPECT_TRUE(view->controlsVisible()) << "any key shows the controls";
    ASSERT_TRUE(waitUntil([&]() { return !view->session()->playing(); }, 5000));
    // Waiting until no hide is pending shows that the controls stay, without sleeping for a fixed
    // time. Had a pending hide run out and hidden them instead, the next line would fail.
    ASSERT_TRUE(waitUntil([&]() { return !view->controlsHideScheduled(); }, 5000));
    EXPECT_TRUE(view->controlsVisible());
    EXPECT_EQ(view->controls()->playButton()->accessibleName(), "Play");
    EXPECT_FALSE(view->session()->wakeLockHeld()) << "a paused stream lets the display sleep";

    // Resuming from the button must take the wake lock again, which the pause had released.
    view->controls()->playButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return view->session()->playing(); }, 5000));
    EXPECT_TRUE(view->session()->wakeLockHeld());
}

TEST_F(PlayerControlsTest, ClickTogglesTheControlsAndDoubleClickGoesFullScreen) {
    PlayerView* view = open(channel(0));
    const QPoint middle = view->rect().center();
    // The effect of a single click is awaited and not read at once, since it may come with a
    // delay.
    QTest::mouseClick(view, Qt::LeftButton, {}, middle);
    ASSERT_TRUE(waitUntil([&]() { return !view->controlsVisible(); }, 3000));
    QTest::mouseClick(view, Qt::LeftButton, {}, middle);
    ASSERT_TRUE(waitUntil([&]() { return view->controlsVisible(); }, 3000));
    // The controls are back before this starts, so the double click is not mixed up with the
    // single clicks above. Full screen is expected as soon as the event returns.
    QTest::mouseDClick(view, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(view->fullscreen());
    EXPECT_TRUE(windows.fullScreen);
}

TEST_F(PlayerControlsTest, PictureInPictureSizesAndRestoresTheWindow) {
    PlayerView* view = open(channel(0));
    // Taken before full screen, as these are the bounds the window has to return to when
    // picture-in-picture ends.
    const QRect before = windows.bounds;
    key(view, Qt::Key_F);
    view->controls()->pipButton()->click();
    EXPECT_TRUE(view->pictureInPicture());
    EXPECT_FALSE(view->fullscreen()) << "picture-in-picture leaves full screen first";
    // The order matters as well as the set of calls: full screen is left before the window is
    // shrunk, the minimum is lowered before the smaller size is set, and the alignment comes last
    // because it depends on that size.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"fullScreenOn", "fullScreenOff", "onTopOn", "setMinimumSize",
                                                       "setSize", "alignBottomRight"}));
    // The sizes keep 16:9, rounded to whole pixels: 280 x 9 / 16 = 157.5 gives 158, 560 gives 315,
    // 720 gives 405 and 420 gives 236.
    EXPECT_EQ(windows.minimum, QSize(280, 158));
    EXPECT_EQ(windows.bounds.size(), QSize(560, 315));
    EXPECT_TRUE(view->controls()->pipButton()->highlighted());
    ASSERT_TRUE(view->controls()->pipSizeButton()->isVisible());
    EXPECT_EQ(view->controls()->pipSizeButton()->toolTip(), "PiP size: Medium");

    view->controls()->pipSizeButton()->click();
    EXPECT_EQ(windows.bounds.size(), QSize(720, 405));
    EXPECT_EQ(view->controls()->pipSizeButton()->toolTip(), "PiP size: Large");
    // Two clicks lead from Large to Small, so the cycle has one more step in between, which is
    // passed over unchecked here.
    view->controls()->pipSizeButton()->click();
    view->controls()->pipSizeButton()->click();
    EXPECT_EQ(windows.bounds.size(), QSize(420, 236));
    EXPECT_EQ(view->controls()->pipSizeButton()->toolTip(), "PiP size: Small");

    // Leaving undoes the changes: on-top off, the usual minimum of 900 x 600 back, and the bounds
    // from before full screen.
    view->controls()->pipButton()->click();
    EXPECT_FALSE(view->pictureInPicture());
    EXPECT_FALSE(windows.onTop);
    EXPECT_EQ(windows.minimum, QSize(900, 600));
    EXPECT_EQ(windows.bounds, before);
    EXPECT_FALSE(view->controls()->pipSizeButton()->isVisible());
}

TEST_F(PlayerControlsTest, PictureInPictureFailureKeepsTheFlagAndClosingRestores) {
    PlayerView* view = open(channel(0));
    windows.failOn = "setSize";
    view->controls()->pipButton()->click();
    EXPECT_FALSE(view->pictureInPicture());
    EXPECT_TRUE(windows.onTop) << "steps already done stay done";
    windows.failOn.clear();
    // Put back by hand so that the second attempt starts from an ordinary window.
    windows.onTop = false;

    const QRect before = windows.bounds;
    view->controls()->pipButton()->click();
    ASSERT_TRUE(view->pictureInPicture());
    // Closing from within picture-in-picture has to restore the window too, without the button
    // being clicked first.
    view->closePlayer();
    EXPECT_FALSE(windows.onTop);
    EXPECT_EQ(windows.minimum, QSize(900, 600));
    EXPECT_EQ(windows.bounds, before);
}

TEST_F(PlayerControlsTest, FavouriteFollowsTheChannelThatPlays) {
    // Channel 0 is made a favourite before the page opens, so the button's very first state must
    // already show it.
    await(state->toggleFav(channel(0)));
    PlayerView* view = openChannels(3, 0);
    PlayerIconButton* fav = view->controls()->favoriteButton();
    EXPECT_EQ(fav->toolTip(), "Remove favorite");
    EXPECT_TRUE(fav->highlighted());
    key(view, Qt::Key_PageDown);
    EXPECT_EQ(fav->toolTip(), "Add favorite");
    EXPECT_FALSE(fav->highlighted());
    // The button changes at once. The list is awaited below and must then hold two entries,
    // channel 0 from the start and channel 1 from this click.
    fav->click();
    EXPECT_EQ(fav->toolTip(), "Remove favorite");
    EXPECT_TRUE(state->isFav(channel(1).uid()));
    ASSERT_TRUE(waitUntil([&]() { return state->favorites().size() == 2; }, 5000));
}

// The error overlay's buttons answer real clicks whether or not the controls show over it; moving
// the mouse brings the controls back; after "Try again" Escape still closes the page.
TEST_F(PlayerControlsTest, ErrorOverlayAnswersClicksWithOrWithoutTheControls) {
    PlayerTimings t = fast();
    t.hideControlsMs = 400;
    // The shell's window: another widget that could take the focus lies under the page.
    QWidget window;
    window.resize(1280, 800);
    // Something that accepts the focus outside the page. If the focus strays when the error goes
    // away, it can land here, and the Escape at the end would miss the page.
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 200, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    PlayerRequest request;
    request.entry = deadChannel();
    PlayerView* view = openIn(&window, std::move(request), t);
    ASSERT_EQ(QApplication::focusWidget(), view);
    int closes = 0;
    QObject::connect(view, &PlayerView::closeRequested, [&]() { ++closes; });
    QPushButton* tryAgain = view->errorOverlay()->tryAgainButton();
    // Evaluated anew on each call, so the same check serves for waiting for a failure and for
    // seeing that a click has cleared it.
    const auto failed = [&]() { return !view->session()->errorText().isEmpty(); };

    ASSERT_TRUE(waitUntil(failed, 20000));
    // Shift has no action of its own here; it is pressed just to bring up the controls while the
    // error shows.
    key(view, Qt::Key_Shift);
    ASSERT_TRUE(view->controlsVisible());
    // The widget found at the button's centre must be the button itself. If the controls lay on
    // top, they would receive the click instead.
    EXPECT_EQ(under(view, centreOf(view, tryAgain)), tryAgain) << "the controls cover the button";
    clickAt(view, centreOf(view, tryAgain));
    EXPECT_FALSE(failed()) << "Try again did not answer while the controls showed";

    ASSERT_TRUE(waitUntil(failed, 20000));
    ASSERT_TRUE(waitUntil([&]() { return !view->controlsVisible(); }, 5000));
    // The move happens over the overlay, so it also shows that the overlay does not swallow it.
    // Afterwards the close button must be reachable in its turn.
    moveAt(view, centreOf(view, view->errorOverlay()));
    EXPECT_TRUE(view->controlsVisible()) << "moving the mouse over the error brings the controls back";
    PlayerIconButton* close = view->controls()->closeButton();
    EXPECT_EQ(under(view, centreOf(view, close)), close);

    ASSERT_TRUE(waitUntil([&]() { return !view->controlsVisible(); }, 5000));
    clickAt(view, centreOf(view, tryAgain));
    EXPECT_FALSE(failed());
    // Sent by way of the window's focus and not straight to the page, so it passes only if the
    // page gets keys again after the click on the button.
    keyToFocus(&window, Qt::Key_Escape);
    EXPECT_EQ(closes, 1) << "Escape after Try again did not close the page";
}

TEST_F(PlayerControlsTest, ContactProviderOpensThePanelsAddressOrTheContactPage) {
    UrlCatcher catcher;
    // Diverts https addresses from the system browser to the catcher. The handler applies to the
    // whole process, so it is removed again before the catcher goes out of scope.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    // 451 is the HTTP status for content withheld for legal reasons; the session must report it as
    // restricted, which brings the contact button.
    server.setFault("/geo/live.m3u8", fake::Fault::statusCode(451));
    PlayerView* view = open(entry(Kind::live, "Geo", server.baseUrl() + "/geo/live.m3u8"));
    view->resize(1280, 800);
    ASSERT_TRUE(waitUntil([&]() { return view->session()->restricted(); }, 20000));
    ASSERT_TRUE(view->controlsVisible());
    QPushButton* contact = view->errorOverlay()->contactButton();
    ASSERT_EQ(under(view, centreOf(view, contact)), contact);
    clickAt(view, centreOf(view, contact));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toString(), "https://contact.example/help");
    QDesktopServices::unsetUrlHandler("https");
    server.clearFaults();
}

TEST_F(PlayerControlsTest, TracksFitAndTimeRowOfAFilm) {
    PlayerView* view = open(film());
    ASSERT_TRUE(waitPlaying(view));
    PlayerControls* c = view->controls();
    // A film has a time line, a length and an information button; the live label and the guide
    // button belong to channels and must be hidden.
    EXPECT_TRUE(c->timeline()->isVisible());
    EXPECT_EQ(c->durationLabel()->text(), "3:00");
    EXPECT_FALSE(c->liveLabel()->isVisible());
    EXPECT_TRUE(c->infoButton()->isVisible());
    EXPECT_FALSE(c->guideButton()->isVisible());
    EXPECT_EQ(c->fitButton()->toolTip(), "Aspect: Fit");
    // Three clicks go once round the cycle: Fit, Fill, Stretch and back to Fit. The session's
    // `cover` is what the viewer reads as "Fill".
    c->fitButton()->click();
    EXPECT_EQ(view->session()->fit(), player::Fit::cover);
    EXPECT_EQ(c->fitButton()->toolTip(), "Aspect: Fill");
    c->fitButton()->click();
    EXPECT_EQ(c->fitButton()->toolTip(), "Aspect: Stretch");
    c->fitButton()->click();
    EXPECT_EQ(c->fitButton()->toolTip(), "Aspect: Fit");
    // Dragging the time line seeks.
    c->timeline()->setValue(60000);
    // The time line counts milliseconds, so 60000 is 60 s. One second less is accepted in case the
    // seek lands a little early.
    EXPECT_TRUE(waitUntil([&]() { return view->session()->position() >= 59.0; }, 10000));
}

} // namespace

#include "player_controls_test.moc"

// The controls of a paused film and the error overlay, in the four languages at three window sizes.
TEST_F(PlayerControlsTest, LayoutHoldsInEveryLanguageAndSize) {
    // Checks one page in four languages at three sizes, twelve layouts. An ASSERT in here leaves
    // just the lambda, so the test body goes on with the next page.
    const auto checkEverywhere = [&](PlayerView* view, const std::string& what) {
        view->activateWindow();
        QApplication::setActiveWindow(view);
        for (const QString lang : {"en", "fr", "de", "ar"}) {
            applyLanguage(lang);
            for (const QSize size : {QSize(900, 600), QSize(1280, 800), QSize(1920, 1080)}) {
                view->resize(size);
                // The controls have to take the page's new size before anything is measured.
                ASSERT_TRUE(waitUntil([&]() { return view->controls()->size() == size; }));
                // Delivers layout requests still in the queue, as changed texts and sizes post
                // them; without this the check could measure old positions.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                const QStringList problems = layout_check::check(view);
                EXPECT_TRUE(problems.isEmpty()) << what << " in " << lang.toStdString() << " at " << size.width()
                                                << ":\n  " << problems.join("\n  ").toStdString();
            }
        }
        // The language belongs to the whole application, so it is put back for what runs next.
        applyLanguage("en");
    };
    PlayerView* film = open(this->film());
    ASSERT_TRUE(waitPlaying(film));
    // Paused, because the controls stay up then; on a playing film they could hide halfway through
    // the checks.
    key(film, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&]() { return !film->session()->playing(); }, 5000));
    ASSERT_TRUE(film->controlsVisible());
    checkEverywhere(film, "a paused film");
    film->closePlayer();

    PlayerView* dead = open(deadChannel());
    ASSERT_TRUE(waitUntil([&]() { return !dead->session()->errorText().isEmpty(); }, 20000));
    checkEverywhere(dead, "a dead channel");
}

// The controls of a paused film and the error overlay of a dead channel follow a change of language in
// place and keep no English; the film's and the channel's names stay as they come.
TEST_F(PlayerControlsTest, NoEnglishLeftAfterAChangeOfLanguage) {
    // The film's and the channel's names are handed over as texts allowed to stay. The last
    // callback lets queued layout and other events run after a switch, so the texts are read once
    // the page has settled.
    const auto check = [&](PlayerView* view, const std::string& what) {
        const QStringList problems = visible_texts::englishAfterSwitch(
            view, {"Test Film", "Dead Channel"}, applyLanguage, [&]() {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                QCoreApplication::processEvents();
            });
        EXPECT_TRUE(problems.isEmpty()) << what << ":\n  " << problems.join("\n  ").toStdString();
    };
    PlayerView* film = open(this->film());
    ASSERT_TRUE(waitPlaying(film));
    key(film, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&]() { return !film->session()->playing(); }, 5000));
    ASSERT_TRUE(film->controlsVisible());
    check(film, "a paused film");
    film->closePlayer();

    // A dead channel brings up the error overlay, whose message and buttons have to change
    // language too.
    PlayerView* dead = open(deadChannel());
    ASSERT_TRUE(waitUntil([&]() { return !dead->session()->errorText().isEmpty(); }, 20000));
    check(dead, "a dead channel");
}
