// Journeys through the player: a film's progress coming back to the library, zapping into a dead
// channel and out again, and the guide remembering what was watched.
#include "journey_world.h"

#include "player/video_surface.h"
#include "widgets/card_grid_view.h"
#include "widgets/catalogue_model.h"
#include "widgets/title_bar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

using journey::Catalogue;
using journey::JourneyWorld;
using journey::parseClock;

namespace {

class PlaybackJourney : public JourneyWorld {
protected:
    // The clock of the player's time row, in seconds (the controls are brought up by moving the mouse).
    std::optional<int> clock(const char* which) {
        QWidget* page = playerOnTop();
        auto* label = viewer().find<QLabel>(QString::fromLatin1(which));
        if (page && (!label || !label->isVisible()))
            viewer().hover(page->mapToGlobal(page->rect().center()));
        label = viewer().find<QLabel>(QString::fromLatin1(which));
        return label && label->isVisible() ? parseClock(label->text()) : std::nullopt;
    }
    QString playerTitle() {
        auto* title = viewer().find<QLabel>(QStringLiteral("playerTitle"));
        return title ? title->text() : QString();
    }
    // The player's close control, brought up first as a viewer would by moving the mouse.
    void closePlayer() {
        QWidget* page = playerOnTop();
        ASSERT_NE(page, nullptr);
        viewer().hover(page->mapToGlobal(page->rect().center()));
        QAbstractButton* close = nullptr;
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            if (b->accessibleName() == QStringLiteral("Close") && b->isVisible())
                close = b;
        }
        ASSERT_NE(close, nullptr) << "no close control on the player";
        // Clear of the window's title bar: after the click the pointer must not rest on the window's
        // own close button, one more click from quitting.
        const QRect closeArea(close->mapToGlobal(QPoint()), close->size());
        for (const AppTitleBar* bar : page->window()->findChildren<AppTitleBar*>()) {
            if (bar->isVisible()) {
                EXPECT_FALSE(QRect(bar->mapToGlobal(QPoint()), bar->size()).intersects(closeArea))
                    << "the player's close control lies on the window's title bar";
            }
        }
        viewer().click(close);
        ASSERT_TRUE(viewer().waitUntil([this]() { return playerOnTop() == nullptr; }, 5000, "the player to close"));
    }
    int hitsOf(const std::string& prefix) const {
        int n = 0;
        for (const fake::RecordedRequest& r : server.requests()) {
            // The region probe introduces itself as a browser; only the engine's requests count.
            const auto agent = r.headers.find("User-Agent");
            const bool probe = agent != r.headers.end() && agent->second.find("Chrome") != std::string::npos;
            if (r.path.rfind(prefix, 0) == 0 && !probe)
                ++n;
        }
        return n;
    }
};

} // namespace

TEST_F(PlaybackJourney, SignInPlayFilmSeekCloseShowsProgressJourney) {
    startProgram();
    auto* name = viewer().waitFor<QLineEdit>(QStringLiteral("Playlist name"));
    ASSERT_NE(name, nullptr) << "a new viewer starts on the sign-in form";
    viewer().click(name);
    viewer().type(QStringLiteral("Alice TV"));
    viewer().click(viewer().find<QLineEdit>(QStringLiteral("Username")));
    viewer().type(QStringLiteral("alice"));
    viewer().click(viewer().find<QLineEdit>(QStringLiteral("Password")));
    viewer().type(QStringLiteral("secret"));
    viewer().click(viewer().find<QAbstractButton>(QStringLiteral("Add playlist")));
    ASSERT_TRUE(waitSignedIn());

    goTo(QStringLiteral("movies"));
    auto* grid = viewer().waitFor<CardGridView>(QStringLiteral("libraryGrid"), 15000);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().rowOf(grid, Catalogue::film) >= 0; }, 10000,
                                   "the film in the Movies grid"));
    ASSERT_TRUE(viewer().clickRow(grid, Catalogue::film));
    ASSERT_TRUE(waitPlaying(1.0));
    EXPECT_EQ(playerTitle(), Catalogue::film);
    QWidget* page = playerOnTop();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->findChildren<SoftwareVideoSurface*>().isEmpty()) << "the player draws in software here";

    // Three steps of ten seconds forward, each seen on the clock before the next.
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> before = clock("playerPosition");
        ASSERT_TRUE(before.has_value());
        viewer().key(Qt::Key_Right);
        ASSERT_TRUE(waitPlaying(*before + 9.0, 10000)) << "Right seeks ten seconds forward";
    }
    const std::optional<int> at = clock("playerPosition");
    const std::optional<int> length = clock("playerDuration");
    ASSERT_TRUE(at && length && *length > 0);
    const double watched = double(*at) / *length;
    closePlayer();

    // Back in the Movies section, without leaving it: the strip and the card show the new share.
    auto* strip = viewer().find<ContinueStrip>(QStringLiteral("continueStrip"));
    const auto stripShare = [&]() -> std::optional<double> {
        strip = viewer().find<ContinueStrip>(QStringLiteral("continueStrip"));
        const int row = viewer().rowOf(strip, Catalogue::film);
        if (row < 0)
            return std::nullopt;
        const Progress& p = strip->rows()->rowAt(row);
        return double(p.positionMs) / double(p.durationMs);
    };
    EXPECT_TRUE(viewer().waitUntil([&]() { return stripShare().has_value(); }, 3000,
                                   "\"Continue Watching\" with the film, right after the player closed"));
    EXPECT_TRUE(viewer().sees(QStringLiteral("Continue Watching")));
    if (const std::optional<double> share = stripShare()) {
        EXPECT_NEAR(*share, watched, 0.03);
    }
    const auto cardShare = [&]() -> std::optional<double> {
        const int row = viewer().rowOf(grid, Catalogue::film);
        if (row < 0)
            return std::nullopt;
        const QVariant p = grid->model()->index(row, 0).data(int(CatalogueModel::Role::progress));
        return p.isValid() ? std::optional<double>(p.toDouble()) : std::nullopt;
    };
    EXPECT_TRUE(viewer().waitUntil([&]() { return cardShare().has_value(); }, 3000,
                                   "the film's card with a progress bar"));
    if (const std::optional<double> share = cardShare()) {
        EXPECT_NEAR(*share, watched, 0.03);
    }
}

TEST_F(PlaybackJourney, LiveZapIntoDeadChannelRetryAndEscapeJourney) {
    rememberProfile();
    startProgram();
    ASSERT_TRUE(waitSignedIn());
    goTo(QStringLiteral("live"));
    auto* grid = viewer().waitFor<CardGridView>(QStringLiteral("libraryGrid"), 15000);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().rowOf(grid, Catalogue::channels[0]) >= 0; }, 10000,
                                   "the channels"));
    ASSERT_TRUE(viewer().clickRow(grid, Catalogue::channels[0]));
    ASSERT_TRUE(waitPlaying(0));
    EXPECT_EQ(playerTitle(), Catalogue::channels[0]);

    // Down goes to the next channel, Up back; each plays.
    const auto zapTo = [&](int key, const QString& channel) {
        viewer().key(key);
        return viewer().waitUntil(
            [&]() {
                auto* spinner = viewer().find(QStringLiteral("playerSpinner"));
                auto* error = viewer().find(QStringLiteral("playerError"));
                return playerTitle() == channel && !(spinner && spinner->isVisible()) && !(error && error->isVisible());
            },
            15000, QStringLiteral("%1 playing after the switch").arg(channel));
    };
    ASSERT_TRUE(zapTo(Qt::Key_Down, Catalogue::channels[1]));
    ASSERT_TRUE(zapTo(Qt::Key_Up, Catalogue::channels[0]));
    ASSERT_TRUE(zapTo(Qt::Key_Down, Catalogue::channels[1]));
    ASSERT_TRUE(zapTo(Qt::Key_Down, Catalogue::channels[2]));

    // The next one is dead: its error shows once the retries are spent, long before the stall watchdog.
    const std::string dead = "/live/alice/secret/1004.";
    QElapsedTimer clock;
    clock.start();
    viewer().key(Qt::Key_Down);
    ASSERT_TRUE(viewer().waitUntil([&]() { return playerTitle() == Catalogue::deadChannel; }, 3000,
                                   "the switch to the dead channel"));
    const auto errorShown = [&]() {
        auto* overlay = viewer().find(QStringLiteral("playerError"));
        return overlay && overlay->isVisible();
    };
    EXPECT_TRUE(viewer().waitUntil(errorShown, 12000, "the dead channel's error within the retry waits"));
    // Slower than that is a fault of its own; the rest of the journey still runs once the error shows.
    ASSERT_TRUE(viewer().waitUntil(errorShown, 30000 - int(clock.elapsed()), "the dead channel's error at all"));
    auto* message = viewer().find<QLabel>(QStringLiteral("playerErrorMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("This channel"))) << message->text().toStdString();

    // "Try again" while the controls are up: a new attempt reaches the provider, and fails again.
    QWidget* page = playerOnTop();
    ASSERT_NE(page, nullptr);
    const auto controlsShown = [&]() {
        auto* controls = viewer().find(QStringLiteral("playerControls"));
        return controls && controls->isVisible();
    };
    // The mouse moves across the screen: the middle, then up where the top bar shows.
    viewer().hover(page->mapToGlobal(page->rect().center()));
    viewer().hover(page->mapToGlobal(QPoint(page->width() / 3, 40)));
    EXPECT_TRUE(viewer().waitUntil(controlsShown, 3000, "the controls after moving the mouse over the error"));
    if (!controlsShown())
        viewer().key(Qt::Key_Shift); // any key brings them up too
    ASSERT_TRUE(viewer().waitUntil(controlsShown, 3000, "the controls after a key"));
    auto* tryAgain = viewer().find<QAbstractButton>(QStringLiteral("Try again"));
    ASSERT_NE(tryAgain, nullptr);
    const int attemptsBefore = hitsOf(dead);
    const QString reached = viewer().reachedAt(tryAgain);
    viewer().click(tryAgain);
    EXPECT_TRUE(viewer().waitUntil([&]() { return hitsOf(dead) > attemptsBefore; }, 5000,
                                   "a new attempt at the dead channel after \"Try again\""))
        << "the click on \"Try again\" reached " << reached.toStdString();
    EXPECT_TRUE(viewer().waitUntil(errorShown, 15000, "the error again after the new attempt"));

    // Escape leaves the player for the channel list.
    viewer().key(Qt::Key_Escape);
    EXPECT_TRUE(viewer().waitUntil([&]() { return playerOnTop() == nullptr; }, 3000, "Escape to close the player"));
    EXPECT_TRUE(viewer().waitUntil([&]() { return grid->isVisible() && viewer().onTop(grid); }, 3000,
                                   "the channel list back on top"));
}

TEST_F(PlaybackJourney, GuidePlayCloseRecentStripLeadsJourney) {
    rememberProfile();
    startProgram();
    ASSERT_TRUE(waitSignedIn());
    goTo(QStringLiteral("guide"));
    auto* list = viewer().find<QAbstractItemView>(QStringLiteral("guideList"));
    ASSERT_NE(list, nullptr);

    const auto playFromGuide = [&](const QString& channel) {
        ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().rowOf(list, channel) >= 0; }, 10000,
                                       QStringLiteral("%1 in the guide").arg(channel)));
        ASSERT_TRUE(viewer().clickRow(list, channel));
        ASSERT_TRUE(waitPlaying(0));
        EXPECT_EQ(playerTitle(), channel);
        closePlayer();
    };
    const auto recentLeads = [&](const QString& first, const QString& second) {
        auto* strip = viewer().find<QAbstractItemView>(QStringLiteral("guideRecent"));
        if (!strip || !strip->isVisible() || strip->model()->rowCount() < (second.isEmpty() ? 1 : 2))
            return false;
        return strip->model()->index(0, 0).data().toString() == first &&
               (second.isEmpty() || strip->model()->index(1, 0).data().toString() == second);
    };

    playFromGuide(Catalogue::channels[2]);
    EXPECT_TRUE(viewer().waitUntil([&]() { return recentLeads(Catalogue::channels[2], {}); }, 3000,
                                   "\"Recent channels\" led by the channel just watched"));
    playFromGuide(Catalogue::channels[1]);
    EXPECT_TRUE(viewer().waitUntil([&]() { return recentLeads(Catalogue::channels[1], Catalogue::channels[2]); },
                                   3000, "the newest channel first, the one before it second"));
}
