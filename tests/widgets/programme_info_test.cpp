// The programme information dialog with its reminder, and the snack bar that can be acted on.
#include "app_world.h"
#include "layout_check.h"
#include "test_env.h"

#include "core/state/app_state.h"
#include "core/state/reminders.h"
#include "theme/app_language.h"
#include "theme/app_theme.h"
#include "widgets/programme_info.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Holds one live channel and two versions of one programme that differ only in their start, so a
// test picks the reminder case by passing ahead or onAir to the dialog.
class ProgrammeInfoTest : public AppWorld {
protected:
    void SetUp() override {
        openWorld("alice", "secret", 2, 0, 0, 0);
        // The playlist is set before it is loaded and names a single channel, so first() below is
        // Harbour News.
        provider->setPlaylist("#EXTM3U\n#EXTINF:-1,Harbour News\nhttp://x.example/1.ts\n");
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        await(state->loadM3uUrl(server.baseUrl() + "/playlist.m3u"));
        channel = state->library().live().first();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        ahead.title = QStringLiteral("Evening News");
        // Starts in an hour and lasts 30 minutes (5400 - 3600 = 1800 seconds), far enough off that
        // it does not begin while a test runs.
        ahead.start = now + 3600;
        ahead.end = now + 5400;
        ahead.description = QStringLiteral("The day's stories, told at length so that the text has to wrap over "
                                           "several lines of the dialog.");
        onAir = ahead;
        // Only the start moves: begun ten minutes ago and still ending at now + 5400, the
        // programme stays on air throughout a test.
        onAir.start = now - 600;
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
    }
    void TearDown() override {
        // The language outlives a single test, and a failed ASSERT leaves the test before its own
        // switch back to English, so it is reset here.
        applyLanguage("en");
        closeWorld();
    }

    Entry channel;
    EpgItem ahead;
    EpgItem onAir;
};

} // namespace

TEST_F(ProgrammeInfoTest, AProgrammeAheadIsMarkedAndUnmarkedFromItsInformation) {
    ProgrammeInfoDialog dialog(channel, ahead, &state->reminders());
    dialog.show();
    QPushButton* remind = dialog.remindButton();
    ASSERT_NE(remind, nullptr);
    EXPECT_EQ(remind->text(), "Remind me");
    EXPECT_FALSE(dialog.noteLabel()->isVisible());

    remind->click();
    // The reminder may be set only after click() has returned, so the state is polled instead of
    // being read once.
    ASSERT_TRUE(waitUntil([&]() { return state->reminders().isSet(channel.uid(), ahead.start); }));
    // Waits for the enabled state as well as the text: a click on a disabled button does nothing,
    // and this same button is clicked again below.
    ASSERT_TRUE(waitUntil([&]() { return remind->text() == "Cancel reminder" && remind->isEnabled(); }));
    EXPECT_EQ(dialog.noteLabel()->text(), "You’ll be reminded a minute before it starts.");
    EXPECT_EQ(state->reminders().list().first().channelName, "Harbour News");
    EXPECT_EQ(state->reminders().list().first().title, "Evening News");

    // The texts follow a language switch in place.
    applyLanguage("de");
    EXPECT_EQ(remind->text(), "Erinnerung löschen");
    applyLanguage("en");

    remind->click();
    ASSERT_TRUE(waitUntil([&]() { return !state->reminders().isSet(channel.uid(), ahead.start); }));
    ASSERT_TRUE(waitUntil([&]() { return remind->text() == "Remind me"; }));
    // Asks the store itself, so a reminder gone only from memory would still fail the test.
    EXPECT_TRUE(await(store.listReminders(state->profileId())).isEmpty());
}

TEST_F(ProgrammeInfoTest, NoReminderForAProgrammeOnAirOrWithoutReminders) {
    ProgrammeInfoDialog started(channel, onAir, &state->reminders());
    EXPECT_EQ(started.remindButton(), nullptr);
    // This programme does get a button when reminders are passed, so the null pointer alone
    // accounts for the missing one.
    ProgrammeInfoDialog alone(channel, ahead, nullptr);
    EXPECT_EQ(alone.remindButton(), nullptr);
    EpgItem bare = ahead;
    bare.description.clear();
    ProgrammeInfoDialog empty(channel, bare, nullptr);
    EXPECT_NE(empty.findChild<QLabel*>(QStringLiteral("programmeDescription")), nullptr);
    EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("programmeDescription"))->text(), "No description available.");
}

TEST_F(ProgrammeInfoTest, LaysOutInEveryLanguage) {
    for (const QString lang : {"en", "de", "fr", "ar"}) {
        applyLanguage(lang);
        ProgrammeInfoDialog dialog(channel, ahead, &state->reminders());
        dialog.resize(dialog.sizeHint());
        dialog.show();
        // The layout is checked only once the window is exposed, when its widgets have their real
        // sizes.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QStringList problems = layout_check::check(&dialog, {false});
        EXPECT_TRUE(problems.isEmpty()) << lang.toStdString() << ":\n  " << problems.join("\n  ").toStdString();
        EXPECT_LE(dialog.width(), 460);
    }
}

TEST(SnackBarAction, TheButtonActsOnceAndTheMessageGoes) {
    QWidget host;
    host.resize(900, 600);
    host.show();
    int acted = 0;
    SnackBar* plain = SnackBar::show(&host, QStringLiteral("Saved"));
    EXPECT_EQ(plain->actionButton(), nullptr);
    EXPECT_TRUE(plain->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a message only lets clicks through";
    SnackBar* bar = SnackBar::show(&host, QStringLiteral("Evening News starts in a minute on Harbour News"),
                                   QStringLiteral("Watch"), [&acted]() { ++acted; });
    ASSERT_NE(bar->actionButton(), nullptr);
    EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(SnackBar::current(&host), bar);
    // geometry() is given in the coordinates of the button's parent, here the bar, so it compares
    // directly with the bar's rect().
    const QRect button = bar->actionButton()->geometry();
    EXPECT_TRUE(bar->rect().contains(button)) << "the button lies inside the message";
    QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
    EXPECT_EQ(acted, 1);
    // Checked without waiting: the message must no longer be current once the click has been
    // handled.
    EXPECT_EQ(SnackBar::current(&host), nullptr);
}
