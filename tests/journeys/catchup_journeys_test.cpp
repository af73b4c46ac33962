// Journeys through catch-up and reminders: a playlist channel replays a past programme from the archive
// its catch-up attributes name; a programme ahead is marked from its information, the mark outlives a
// restart, and a minute before the start a message offers to watch it.
#include "journey_world.h"

#include "core/state/app_state.h"
#include "core/state/reminders.h"
#include "core/store/store.h"
#include "player/playback_session.h"
#include "player/player_view.h"
#include "views/playlists_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using journey::Catalogue;
using journey::JourneyWorld;

namespace {

class CatchupJourney : public JourneyWorld {
protected:
    QString playerTitle() {
        auto* title = viewer().find<QLabel>(QStringLiteral("playerTitle"));
        return title ? title->text() : QString();
    }
    // The player's programme list, opened from its control as a viewer would after moving the mouse.
    QAbstractItemView* openProgrammeList() {
        QWidget* page = playerOnTop();
        if (!page)
            return nullptr;
        viewer().hover(page->mapToGlobal(page->rect().center()));
        auto* open = viewer().waitFor<QAbstractButton>(QStringLiteral("TV Guide / catch-up"));
        if (!open)
            return nullptr;
        viewer().click(open);
        auto* list = viewer().waitFor<QAbstractItemView>(QStringLiteral("catchupList"));
        // Keys go to the list once the dialog has taken the focus.
        if (list && !viewer().waitUntil([list]() { return list->hasFocus(); }, 5000, QStringLiteral("the list's focus")))
            return nullptr;
        return list;
    }
    void playFromGuide(const QString& channel) {
        goTo(QStringLiteral("guide"));
        auto* list = viewer().waitFor<QAbstractItemView>(QStringLiteral("guideList"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().rowOf(list, channel) >= 0; }, 10000,
                                       QStringLiteral("%1 in the guide").arg(channel)));
        ASSERT_TRUE(viewer().clickRow(list, channel));
        ASSERT_TRUE(waitPlaying(0));
        EXPECT_EQ(playerTitle(), channel);
    }
    // The stored guide's programmes are half an hour long, from a day back; the one on air is number 49.
    static QString programme(const QString& channel, int number) {
        return channel + QStringLiteral(" programme ") + QString::number(number);
    }
    // The reminders' clock once the test takes it over.
    qint64 now = 0;
};

} // namespace

TEST_F(CatchupJourney, AnM3uChannelReplaysAPastProgrammeFromItsArchiveJourney) {
    rememberProfile();
    startProgram();
    ASSERT_TRUE(waitSignedIn());

    goTo(QStringLiteral("playlists"));
    viewer().click(viewer().waitFor<QAbstractButton>(QStringLiteral("Add M3U playlist")));
    ASSERT_NE(viewer().waitFor<QLineEdit>(QStringLiteral("Playlist name")), nullptr);
    viewer().type(QStringLiteral("Archive"));
    viewer().click(viewer().find<QLineEdit>(QStringLiteral("http:// or https:// address of the M3U file")));
    viewer().type(server.baseUrl() + QStringLiteral("/catchup.m3u"));
    viewer().click(viewer().find<QAbstractButton>(QStringLiteral("Add")));
    ASSERT_TRUE(viewer().waitUntil(
        [&]() {
            auto* card = qobject_cast<PlaylistCard*>(viewer().find<QAbstractButton>(QStringLiteral("Archive")));
            return card && card->isCurrent() && card->guideLine().contains(QStringLiteral("Programmes:"));
        },
        20000, QStringLiteral("the playlist and its guide")))
        << logTail().toStdString();

    // The first channel's archive is a flussonic server's: its address names the start and the length.
    const QString channel = Catalogue::channels.first();
    playFromGuide(channel);
    auto* list = openProgrammeList();
    ASSERT_NE(list, nullptr);
    // The list starts at the programme on air; two programmes back by keyboard.
    const QString onAir = programme(channel, 49);
    ASSERT_TRUE(viewer().waitUntil([&]() { return list->currentIndex().data().toString() == onAir; }, 5000, onAir));
    viewer().key(Qt::Key_Up);
    viewer().key(Qt::Key_Up);
    ASSERT_EQ(list->currentIndex().data().toString(), programme(channel, 47));
    const qint64 clicked = QDateTime::currentSecsSinceEpoch();
    viewer().key(Qt::Key_Return);

    const QRegularExpression archive(QStringLiteral("^/ch/1001/index-(\\d+)-1800\\.m3u8\\?token=t1001$"));
    qint64 start = 0;
    bool segmentsAfter = false;
    // The archive's address, and then the parts of the stream it names: the replay plays.
    ASSERT_TRUE(viewer().waitUntil(
        [&]() {
            start = 0;
            segmentsAfter = false;
            for (const std::string& asked : channelRequests()) {
                const QRegularExpressionMatch m = archive.match(QString::fromStdString(asked));
                if (m.hasMatch())
                    start = m.captured(1).toLongLong();
                else if (start > 0 && !QString::fromStdString(asked).contains(QStringLiteral(".m3u8")))
                    segmentsAfter = true;
            }
            return start > 0 && segmentsAfter;
        },
        15000, QStringLiteral("the archive address of the programme and its stream")))
        << logTail().toStdString();
    // Programme 47 began an hour to an hour and a half before the one on air.
    EXPECT_EQ(start % 1800, 0);
    EXPECT_LE(start, clicked - 3600);
    EXPECT_GT(start, clicked - 3 * 3600);
    ASSERT_TRUE(waitPlaying(0));
    EXPECT_EQ(playerTitle(), channel) << "the player still names the channel";
    EXPECT_TRUE(logTail(400).contains(QStringLiteral("catch-up play: ")));
}

TEST_F(CatchupJourney, AReminderOutlivesARestartAndOffersTheChannelAMinuteBeforeJourney) {
    rememberProfile();
    startProgram();
    ASSERT_TRUE(waitSignedIn());
    // The viewer marks the programme after the one on air, from its information (I) in the player's list.
    const QString channel = Catalogue::channels[2];
    playFromGuide(channel);
    ASSERT_TRUE(viewer().waitUntil(
        [&]() {
            auto* page = qobject_cast<PlayerView*>(playerOnTop());
            return page && page->session()->programme().size() > 1;
        },
        15000, QStringLiteral("the channel's programme")));
    auto* list = openProgrammeList();
    ASSERT_NE(list, nullptr);
    // The list starts at the programme on air; the next one is a key press away.
    viewer().key(Qt::Key_Down);
    const QString next = list->currentIndex().data().toString();
    ASSERT_FALSE(next.isEmpty());
    viewer().key(Qt::Key_I);
    auto* remind = viewer().waitFor<QPushButton>(QStringLiteral("Remind me"));
    ASSERT_NE(remind, nullptr);
    viewer().click(remind);
    ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().find<QPushButton>(QStringLiteral("Cancel reminder")); },
                                   5000, QStringLiteral("the reminder to be set")));
    ASSERT_EQ(state->reminders().list().size(), 1);
    const Reminder marked = state->reminders().list().first();
    EXPECT_EQ(marked.title, next);
    EXPECT_EQ(marked.channelName, channel);
    viewer().key(Qt::Key_Escape);
    ASSERT_TRUE(viewer().waitUntil([&]() { return !viewer().find<QPushButton>(QStringLiteral("Cancel reminder")); },
                                   5000, QStringLiteral("the information to close")));
    viewer().key(Qt::Key_Escape);
    ASSERT_TRUE(viewer().waitUntil([this]() { return playerOnTop() == nullptr; }, 5000, "the player to close"));

    // After a restart the mark is still there; the clock is the test's from here on.
    restartProgram();
    ASSERT_TRUE(waitSignedIn());
    now = QDateTime::currentSecsSinceEpoch();
    state->reminders().setClock([this]() { return now; });
    state->reminders().setCheckInterval(50);
    ASSERT_TRUE(viewer().waitUntil([&]() { return state->reminders().list().size() == 1; }, 10000,
                                   QStringLiteral("the stored reminder")));
    goTo(QStringLiteral("movies"));

    // Two minutes before: nothing yet. A minute before: the message, whose button plays the channel.
    now = marked.start - 120;
    state->reminders().check();
    EXPECT_EQ(viewer().find<QPushButton>(QStringLiteral("Watch")), nullptr);
    now = marked.start - 59;
    auto* watch = viewer().waitFor<QPushButton>(QStringLiteral("Watch"));
    ASSERT_NE(watch, nullptr);
    EXPECT_TRUE(viewer().sees(next + QStringLiteral(" starts in a minute on ") + channel));
    viewer().click(watch);
    ASSERT_TRUE(waitPlaying(0));
    EXPECT_EQ(playerTitle(), channel);

    // An announced reminder goes, in the store too.
    EXPECT_TRUE(state->reminders().list().isEmpty());
    EXPECT_TRUE(testing_support::await(store->listReminders(state->profileId())).isEmpty());
}
