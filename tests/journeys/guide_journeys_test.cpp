// Journeys through the programme guide: a playlist whose header names a guide shows now and next in
// the TV guide, on the live cards and in the player, without asking the provider channel by channel;
// its card and its guides dialog say how the guide stands.
#include "journey_world.h"

#include "core/state/app_state.h"
#include "player/player_programme.h"
#include "views/guide_list.h"
#include "views/guide_timeline.h"
#include "views/playlists_view.h"
#include "widgets/card_grid_view.h"
#include "widgets/catalogue_model.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>

using journey::Catalogue;
using journey::JourneyWorld;

namespace {

class GuideJourney : public JourneyWorld {
protected:
    // The programme line of the guide row showing `channel`, as its delegate paints it.
    QString guideLine(QAbstractItemView* list, const QString& channel) {
        const int row = journey::Viewer::rowOf(list, channel);
        return row < 0 ? QString()
                       : list->model()->index(row, 0).data(GuideChannelModel::programmeRole).toString();
    }
    QString playerNow() {
        auto* lines = viewer().find<ProgrammeLines>(QStringLiteral("playerProgramme"));
        return lines ? lines->nowText() : QString();
    }
    PlaylistCard* card(const QString& name) {
        return qobject_cast<PlaylistCard*>(viewer().find<QAbstractButton>(name));
    }
};

} // namespace

TEST_F(GuideJourney, AnM3uPlaylistWithAGuideShowsNowAndNextEverywhereJourney) {
    rememberProfile();
    startProgram();
    ASSERT_TRUE(waitSignedIn());

    // The viewer adds the provider's M3U playlist; its header names the account's guide.
    goTo(QStringLiteral("playlists"));
    viewer().click(viewer().waitFor<QAbstractButton>(QStringLiteral("Add M3U playlist")));
    auto* name = viewer().waitFor<QLineEdit>(QStringLiteral("Playlist name"));
    ASSERT_NE(name, nullptr);
    viewer().type(QStringLiteral("Evening"));
    viewer().click(viewer().find<QLineEdit>(QStringLiteral("http:// or https:// address of the M3U file")));
    viewer().type(server.baseUrl() + QStringLiteral("/playlist.m3u"));
    viewer().click(viewer().find<QAbstractButton>(QStringLiteral("Add")));
    ASSERT_TRUE(viewer().waitUntil([&]() { return card(QStringLiteral("Evening")) &&
                                                  card(QStringLiteral("Evening"))->isCurrent(); },
                                   15000, QStringLiteral("the new playlist to be the current one")));

    // Its card says the guide was read.
    ASSERT_TRUE(viewer().waitUntil(
        [&]() { return card(QStringLiteral("Evening"))->guideLine().contains(QStringLiteral("Programmes:")); }, 15000,
        QStringLiteral("the guide line on the card")))
        << logTail().toStdString();

    // The TV guide: a playlist channel's row shows its programme now.
    const QString channel = Catalogue::channels.first();
    goTo(QStringLiteral("guide"));
    auto* list = viewer().waitFor<QAbstractItemView>(QStringLiteral("guideList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(viewer().waitUntil([&]() { return guideLine(list, channel).startsWith(channel + " programme"); },
                                   10000, QStringLiteral("the programme on the guide row")))
        << guideLine(list, channel).toStdString();

    // Hiding channels without a guide reads the stored now and next of every channel at once.
    viewer().click(viewer().find<QAbstractButton>(QStringLiteral("Hide no-EPG")));
    ASSERT_TRUE(viewer().waitUntil([&]() { return list->model()->rowCount() == Catalogue::channels.size(); }, 10000,
                                   QStringLiteral("every channel kept by the filter")));
    viewer().click(viewer().find<QAbstractButton>(QStringLiteral("Hide no-EPG")));

    // The live cards show it too.
    goTo(QStringLiteral("live"));
    auto* grid = viewer().waitFor<CardGridView>(QStringLiteral("libraryGrid"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer().waitUntil(
        [&]() {
            const CatalogueModel* cards = grid->catalogue();
            for (int row = 0; row < cards->count(); ++row)
                if (cards->entryAt(row).name() == channel)
                    return cards->onAirAt(row).startsWith(channel + " programme");
            return false;
        },
        10000, QStringLiteral("the programme on the live card")));

    // The player's top bar, from the same stored guide.
    goTo(QStringLiteral("guide"));
    list = viewer().waitFor<QAbstractItemView>(QStringLiteral("guideList"));
    ASSERT_TRUE(viewer().clickRow(list, channel));
    ASSERT_TRUE(viewer().waitUntil([&]() { return playerNow().contains(channel + " programme"); }, 15000,
                                   QStringLiteral("now on the player's top bar")))
        << playerNow().toStdString();
    // Nothing of it came from the provider's per-channel guide.
    EXPECT_TRUE(provider->shortEpgRequests().empty());
}

TEST_F(GuideJourney, TheViewerSwitchesAGuideOffAndTheRowsSayNoGuideJourney) {
    rememberProfile();
    startProgram();
    ASSERT_TRUE(waitSignedIn());
    // The account's own guide is read as the program starts.
    ASSERT_TRUE(viewer().waitUntil([&]() { return !state->guideSources().isEmpty() &&
                                                  state->guideSources().first().programmes > 0; },
                                   15000, QStringLiteral("the account's guide")));
    goTo(QStringLiteral("playlists"));
    auto* open = viewer().waitFor<QAbstractButton>(QStringLiteral("Programme guide"));
    ASSERT_NE(open, nullptr);
    viewer().click(open);
    auto* toggle = viewer().waitFor<QAbstractButton>(QStringLiteral("Use this guide"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    viewer().click(toggle);
    ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().sees(QStringLiteral("Switched off")); }, 5000,
                                   QStringLiteral("the source switched off")));
    viewer().key(Qt::Key_Escape);

    // Without a stored guide the rows fall back to the provider's per-channel guide.
    goTo(QStringLiteral("guide"));
    auto* list = viewer().waitFor<QAbstractItemView>(QStringLiteral("guideList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(viewer().waitUntil([&]() { return !provider->shortEpgRequests().empty(); }, 10000,
                                   QStringLiteral("the rows to ask the provider")));
}

TEST_F(GuideJourney, TheTimelineMovesByKeysAndPlaysTheProgrammeOnAirJourney) {
    rememberProfile();
    startProgram();
    ASSERT_TRUE(waitSignedIn());
    ASSERT_TRUE(viewer().waitUntil([&]() { return !state->guideSources().isEmpty() &&
                                                  state->guideSources().first().programmes > 0; },
                                   15000, QStringLiteral("the account's guide")));
    goTo(QStringLiteral("guide"));
    viewer().click(viewer().waitFor<QAbstractButton>(QStringLiteral("Timeline")));
    auto* grid = viewer().waitFor<GuideTimeline>(QStringLiteral("Programme timeline"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(viewer().focus(), grid);
    const auto title = [&]() {
        const std::optional<EpgItem> f = grid->focused();
        return f ? f->title : QString();
    };
    ASSERT_TRUE(viewer().waitUntil([&]() { return !title().isEmpty(); }, 10000, QStringLiteral("the programme on air")));
    const QString onAir = title();
    EXPECT_TRUE(onAir.startsWith(Catalogue::channels.first() + " programme")) << onAir.toStdString();

    // Down a channel, along its row and back to now.
    viewer().key(Qt::Key_Down);
    EXPECT_EQ(grid->focusRow(), 1);
    ASSERT_TRUE(viewer().waitUntil([&]() { return !title().isEmpty(); }, 10000, QStringLiteral("the second row")));
    const QString second = title();
    viewer().key(Qt::Key_Right);
    const QString later = title();
    EXPECT_NE(later, second);
    viewer().key(Qt::Key_Left);
    EXPECT_EQ(title(), second);
    viewer().key(Qt::Key_Up);
    viewer().key(Qt::Key_Right);
    viewer().key(Qt::Key_Home);
    EXPECT_EQ(title(), onAir);

    // Enter plays the channel of the programme on air.
    viewer().key(Qt::Key_Return);
    ASSERT_TRUE(viewer().waitUntil([&]() { return playerOnTop() != nullptr; }, 10000, QStringLiteral("the player")));
    // A live channel has no clock: its picture is what shows it plays.
    ASSERT_TRUE(waitPlaying(0));
    EXPECT_TRUE(viewer().sees(Catalogue::channels.first()));
}

