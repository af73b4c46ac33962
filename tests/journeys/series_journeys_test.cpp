// Journeys to an episode: from the Series section through the episode picker, and from a film's
// details through the film database's recommendations and the catalogue search.
#include "journey_world.h"

#include "widgets/card_grid_view.h"
#include "widgets/catalogue_card.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>

using journey::Catalogue;
using journey::JourneyWorld;

namespace {

class SeriesJourney : public JourneyWorld {
protected:
    void SetUp() override {
        JourneyWorld::SetUp();
        if (HasFatalFailure())
            return;
        rememberProfile();
        startProgram();
        ASSERT_TRUE(waitSignedIn());
    }

    QString playerTitle() {
        auto* title = viewer().find<QLabel>(QStringLiteral("playerTitle"));
        return title ? title->text() : QString();
    }
    // Chooses the first episode the picker lists, as shown.
    void pickFirstEpisode() {
        auto* episodes = viewer().waitFor<QAbstractItemView>(QStringLiteral("episodeList"), 5000);
        ASSERT_NE(episodes, nullptr) << "the episode picker";
        ASSERT_TRUE(viewer().waitUntil(
            [&]() {
                return episodes->model()->rowCount() > 0 &&
                       viewer().rowOf(episodes, episodes->model()->index(0, 0).data().toString()) == 0;
            },
            10000, "the episodes listed"));
        ASSERT_TRUE(viewer().clickRow(episodes, episodes->model()->index(0, 0).data().toString()));
    }
};

} // namespace

TEST_F(SeriesJourney, SeriesEpisodePickerPlaysWithSeriesNameJourney) {
    goTo(QStringLiteral("series"));
    auto* grid = viewer().waitFor<CardGridView>(QStringLiteral("libraryGrid"), 15000);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().rowOf(grid, Catalogue::series) >= 0; }, 10000,
                                   "the series in the grid"));
    ASSERT_TRUE(viewer().clickRow(grid, Catalogue::series));
    auto* heading = viewer().waitFor<QLabel>(QStringLiteral("episodePickerTitle"), 5000);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), Catalogue::series);
    pickFirstEpisode();
    ASSERT_TRUE(waitPlaying(1.0));
    // Which series this episode belongs to is on the top bar, not only the episode's own title.
    EXPECT_TRUE(playerTitle().contains(Catalogue::series)) << "the top bar reads: " << playerTitle().toStdString();
}

TEST_F(SeriesJourney, FilmDatabaseSearchFindsSeriesEpisodePlaysAndCloseReturnsJourney) {
    // The film's recommendations name the series, which the viewer's catalogue holds.
    tmdb->setAnswer("/movie/550/recommendations",
                    R"({"page":1,"total_pages":1,"total_results":1,"results":[{"id":1399,"name":"Harbour Lights",)"
                    R"("title":"Harbour Lights","media_type":"tv","poster_path":"/harbour.jpg",)"
                    R"("first_air_date":"2021-03-04","vote_average":8.1,"overview":"Lights over a harbour."}]})");
    goTo(QStringLiteral("movies"));
    auto* grid = viewer().waitFor<CardGridView>(QStringLiteral("libraryGrid"), 15000);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().rowOf(grid, Catalogue::film) >= 0; }, 10000,
                                   "the film in the grid"));

    // The info control shows on the card under the pointer.
    const int row = viewer().rowOf(grid, Catalogue::film);
    const QRectF tile = grid->visualRect(grid->model()->index(row, 0));
    viewer().clickAt(grid->viewport()->mapToGlobal(cardGeometry(tile).info.center().toPoint()));
    auto* sheet = viewer().waitFor(QStringLiteral("detailSheet"), 5000);
    ASSERT_NE(sheet, nullptr) << "the film's details";
    // "More like this" comes with the film database's answers, at the foot of the sheet.
    QAbstractItemView* recommended = nullptr;
    ASSERT_TRUE(viewer().waitUntil(
        [&]() {
            recommended = sheet->findChild<QAbstractItemView*>(QStringLiteral("detailRecommendRow"));
            return recommended && recommended->isVisible() && recommended->model()->rowCount() > 0;
        },
        10000, "the film database's recommendations"));
    ASSERT_TRUE(viewer().scrollUntil(sheet, [&]() {
        return viewer().rowOf(recommended, Catalogue::series) >= 0 && viewer().onTop(recommended);
    })) << "\"More like this\" naming the series";
    ASSERT_TRUE(viewer().clickRow(recommended, Catalogue::series));

    auto* hits = viewer().waitFor<QAbstractItemView>(QStringLiteral("searchGrid"), 5000);
    ASSERT_NE(hits, nullptr) << "the catalogue search";
    EXPECT_TRUE(viewer().sees(QStringLiteral("Results for \"Harbour Lights\"")));
    ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().rowOf(hits, Catalogue::series) >= 0; }, 3000,
                                   "the series among the hits"));
    ASSERT_TRUE(viewer().clickRow(hits, Catalogue::series));
    pickFirstEpisode();
    ASSERT_TRUE(waitPlaying(1.0));

    // Closing the player returns to the details the journey came from, over the Movies section.
    QWidget* page = playerOnTop();
    ASSERT_NE(page, nullptr);
    viewer().hover(page->mapToGlobal(page->rect().center()));
    QAbstractButton* close = nullptr;
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
        if (b->accessibleName() == QStringLiteral("Close") && b->isVisible())
            close = b;
    }
    ASSERT_NE(close, nullptr);
    viewer().click(close);
    ASSERT_TRUE(viewer().waitUntil([&]() { return playerOnTop() == nullptr; }, 5000, "the player to close"));
    EXPECT_TRUE(viewer().waitUntil(
        [&]() {
            auto* details = viewer().find(QStringLiteral("detailSheet"));
            return details && viewer().onTop(details) && section(QStringLiteral("movies"));
        },
        3000, "the film's details on top of the Movies section again"));
    EXPECT_FALSE(viewer().find(QStringLiteral("searchGrid"))) << "the search stays closed";
    EXPECT_FALSE(viewer().find(QStringLiteral("episodeList"))) << "the picker stays closed";

    // And the viewer carries on from there: Escape closes the details, back to the films.
    viewer().key(Qt::Key_Escape);
    EXPECT_TRUE(viewer().waitUntil(
        [&]() { return !viewer().find(QStringLiteral("detailSheet")) && grid->isVisible() && viewer().onTop(grid); },
        3000, "Escape to close the details, the Movies grid on top"));
}
