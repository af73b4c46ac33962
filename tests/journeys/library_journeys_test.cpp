// Journeys through the library: favourites, a failing favourite save, a locked category.
#include "journey_world.h"

#include "widgets/card_grid_view.h"
#include "widgets/catalogue_card.h"
#include "widgets/catalogue_model.h"
#include "widgets/snack_bar.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>

using journey::Catalogue;
using journey::JourneyWorld;

namespace {

// Starts each journey signed in on a remembered profile. The helpers look the grid up afresh on
// each call, so the same check works after goTo() has switched to another section.
class LibraryJourney : public JourneyWorld {
protected:
    void SetUp() override {
        JourneyWorld::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it has to be
        // checked here before the program is started on a half-built world.
        if (HasFatalFailure())
            return;
        // The profile must be in the database before the program starts, or there is no remembered
        // one to start on.
        rememberProfile();
        startProgram();
        ASSERT_TRUE(waitSignedIn());
    }

    CardGridView* grid() { return viewer().find<CardGridView>(QStringLiteral("libraryGrid")); }
    bool shows(const QString& name) { return viewer().rowOf(grid(), name) >= 0; }
    // The gold star of the card, as the grid's model tells its painter.
    std::optional<bool> starred(const QString& name) {
        // Three answers: true, false, or nullopt when the card is not found. Comparing with false
        // therefore fails for a missing card instead of taking it for an unstarred one.
        CardGridView* g = grid();
        const int row = viewer().rowOf(g, name);
        if (row < 0)
            return std::nullopt;
        return g->model()->index(row, 0).data(int(CatalogueModel::Role::favourite)).toBool();
    }
    // Clicks the star in the corner of a card (it shows under the pointer).
    void clickStar(const QString& name) {
        CardGridView* g = grid();
        ASSERT_NE(g, nullptr);
        const int row = viewer().rowOf(g, name);
        ASSERT_GE(row, 0) << name.toStdString() << " is not in sight";
        // visualRect() answers in viewport coordinates, which is why the point is mapped to the
        // screen through the viewport and not through the view itself.
        const QRectF tile = g->visualRect(g->model()->index(row, 0));
        const QPointF star = cardGeometry(tile).favourite.center();
        viewer().clickAt(g->viewport()->mapToGlobal(star.toPoint()));
    }
    QString snack() const {
        // The bar is looked for among all widgets of the application, whatever their parent. An
        // empty result means no bar is visible, or that the visible one has no text.
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* bar = qobject_cast<SnackBar*>(w); bar && bar->isVisible())
                return bar->text();
        }
        return {};
    }
    // Types a PIN into the prompt (whose field should have the keyboard focus) and presses its button.
    void answerPin(const QString& pin, const QString& button) {
        // The echo mode tells the PIN field from an ordinary line edit that may hold the focus.
        const auto typingGoesToField = [&]() {
            auto* field = qobject_cast<QLineEdit*>(viewer().focus());
            return field && field->echoMode() == QLineEdit::Password;
        };
        // Not fatal on purpose: missing focus is recorded as a failure, and the journey still goes
        // on through the click below.
        EXPECT_TRUE(viewer().waitUntil(typingGoesToField, 3000, "the PIN field to have the keyboard focus at once"));
        if (!typingGoesToField()) {
            // The viewer clicks into the field and carries on.
            auto* field = viewer().find<QLineEdit>(QStringLiteral("4-digit PIN"));
            ASSERT_NE(field, nullptr);
            viewer().click(field);
        }
        viewer().type(pin);
        auto* confirm = viewer().waitFor<QAbstractButton>(button, 3000);
        ASSERT_NE(confirm, nullptr);
        viewer().click(confirm);
    }
};

} // namespace

// The order matters: the star is set and taken back while writes still work, since
// breakFavouriteWrites() makes all later ones fail. The refused save then uses a second film, not
// starred before in this journey.
TEST_F(LibraryJourney, StarFilmFavouritesListUnstarAndFailingSaveJourney) {
    goTo(QStringLiteral("movies"));
    ASSERT_TRUE(viewer().waitUntil([&]() { return shows(Catalogue::film); }, 10000, "the film in the grid"));
    ASSERT_EQ(starred(Catalogue::film), false);

    clickStar(Catalogue::film);
    ASSERT_TRUE(viewer().waitUntil([&]() { return starred(Catalogue::film) == true; }, 3000, "the gold star"));

    goTo(QStringLiteral("favorites"));
    ASSERT_TRUE(viewer().waitUntil([&]() { return shows(Catalogue::film); }, 3000, "the film among the favourites"));
    clickStar(Catalogue::film);
    // The missing card and the empty-list text are required together, so a grid that merely lacks
    // the film does not pass for an empty list.
    EXPECT_TRUE(viewer().waitUntil(
        [&]() { return !shows(Catalogue::film) && viewer().sees(QStringLiteral("No favorites yet")); }, 3000,
        "the favourites empty again"));

    // The database refuses the next write: the viewer is told, and the star goes back.
    breakFavouriteWrites();
    goTo(QStringLiteral("movies"));
    ASSERT_TRUE(viewer().waitUntil([&]() { return shows(Catalogue::otherFilm); }, 5000, "the grid"));
    clickStar(Catalogue::otherFilm);
    EXPECT_TRUE(viewer().waitUntil([&]() { return !snack().isEmpty(); }, 3000,
                                   "a snack bar saying the favourite was not saved"));
    // Checked after the snack bar: the star also reads false before the click takes effect, so on
    // its own this would not show that it went back.
    EXPECT_TRUE(viewer().waitUntil([&]() { return starred(Catalogue::otherFilm) == false; }, 3000,
                                   "the star back to not starred"));
    // Nothing was kept: the favourites stay empty.
    goTo(QStringLiteral("favorites"));
    EXPECT_TRUE(viewer().waitUntil(
        [&]() { return !shows(Catalogue::otherFilm) && viewer().sees(QStringLiteral("No favorites yet")); }, 3000,
        "the favourites still empty after the refused save"));
}

TEST_F(LibraryJourney, LockedCategoryAsksPinWrongThenRightJourney) {
    goTo(QStringLiteral("settings"));
    QWidget* screen = section(QStringLiteral("settings"));
    ASSERT_NE(screen, nullptr);
    // Finding a button is not enough, as it may be scrolled out of sight or covered; it must also
    // be on top where the viewer would click.
    const auto reachable = [&](const QString& words) {
        auto* b = viewer().find<QAbstractButton>(words);
        return b && viewer().onTop(b);
    };
    ASSERT_TRUE(viewer().scrollUntil(screen, [&]() { return reachable(QStringLiteral("Set PIN")); }));
    viewer().click(viewer().find<QAbstractButton>(QStringLiteral("Set PIN")));
    answerPin(QStringLiteral("1234"), QStringLiteral("Save"));
    EXPECT_TRUE(viewer().waitUntil([&]() { return snack() == QStringLiteral("Parental PIN set"); }, 3000,
                                   "\"Parental PIN set\""));

    ASSERT_TRUE(viewer().waitUntil([&]() { return reachable(QStringLiteral("Locked categories")); }, 3000,
                                   "\"Locked categories\" enabled"));
    viewer().click(viewer().find<QAbstractButton>(QStringLiteral("Locked categories")));
    // The PIN set a moment ago is asked for again before the category list opens.
    answerPin(QStringLiteral("1234"), QStringLiteral("Unlock"));
    auto* categories = viewer().waitFor<QAbstractItemView>(QStringLiteral("categoryList"), 3000);
    ASSERT_NE(categories, nullptr);
    ASSERT_TRUE(viewer().waitUntil([&]() { return viewer().rowOf(categories, Catalogue::lockedCategory) >= 0; },
                                   3000, "the film categories"));
    ASSERT_TRUE(viewer().clickRow(categories, Catalogue::lockedCategory));
    // The row is looked up again after the click, and the tick is read from the model rather than
    // from the painted list.
    const int row = viewer().rowOf(categories, Catalogue::lockedCategory);
    EXPECT_EQ(categories->model()->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    viewer().click(viewer().find<QAbstractButton>(QStringLiteral("Done")));
    ASSERT_TRUE(viewer().waitUntil([&]() { return !viewer().find(QStringLiteral("categoryList")); }, 3000,
                                   "the locked categories dialog to close"));

    // The library hides the locked films until the PIN is given.
    goTo(QStringLiteral("movies"));
    // Waiting for a film outside the locked category first makes sure the grid is filled, so the
    // absence checked next is not just that of an unloaded list.
    ASSERT_TRUE(viewer().waitUntil([&]() { return shows(Catalogue::film); }, 5000, "the films"));
    EXPECT_FALSE(shows(Catalogue::actionFilm));
    auto* rail = viewer().find<QAbstractItemView>(QStringLiteral("railList"));
    ASSERT_NE(rail, nullptr);
    // The rail marks the locked category.
    const auto railLocked = [&]() {
        // The lambda holds rail by reference, so it follows the pointer when it is looked up again
        // later. A category that is not in the rail reads as not locked.
        const int at = viewer().rowOf(rail, Catalogue::lockedCategory);
        return at >= 0 && rail->model()->index(at, 0).data(int(CategoryModel::Role::locked)).toBool();
    };
    EXPECT_TRUE(railLocked());

    ASSERT_TRUE(viewer().clickRow(rail, Catalogue::lockedCategory));
    answerPin(QStringLiteral("0000"), QStringLiteral("Unlock"));
    EXPECT_TRUE(viewer().waitUntil([&]() { return snack() == QStringLiteral("Wrong PIN"); }, 3000, "\"Wrong PIN\""));
    EXPECT_FALSE(shows(Catalogue::actionFilm));

    // The wrong PIN unlocked nothing, so the category is chosen again to bring up a new prompt.
    ASSERT_TRUE(viewer().clickRow(rail, Catalogue::lockedCategory));
    answerPin(QStringLiteral("1234"), QStringLiteral("Unlock"));
    // Action holds Quiet Engines and Iron Meridian. The Long Harbour must be gone too, which shows
    // the grid narrowed to the category and not just every film unlocked.
    EXPECT_TRUE(viewer().waitUntil(
        [&]() { return shows(Catalogue::actionFilm) && shows(Catalogue::otherFilm) && !shows(Catalogue::film); }, 3000,
        "the Action films, and only them"));
    EXPECT_FALSE(railLocked());

    // Remembered for the next visit, and asked for again then; cancelled, the screen shows every film
    // the viewer may see rather than an empty locked category.
    goTo(QStringLiteral("home"));
    goTo(QStringLiteral("movies"));
    auto* prompt = viewer().waitFor<QAbstractButton>(QStringLiteral("Cancel"), 3000);
    ASSERT_NE(prompt, nullptr) << "no PIN prompt for the remembered locked category";
    EXPECT_FALSE(shows(Catalogue::actionFilm));
    viewer().click(prompt);
    EXPECT_TRUE(viewer().waitUntil([&]() { return shows(Catalogue::film) && !shows(Catalogue::actionFilm); }, 3000,
                                   "every film but the locked ones"));
    // Looked up again after leaving and re-entering the section, so that railLocked() does not
    // read a list from the earlier visit.
    rail = viewer().find<QAbstractItemView>(QStringLiteral("railList"));
    ASSERT_NE(rail, nullptr);
    EXPECT_TRUE(railLocked());

    goTo(QStringLiteral("home"));
    goTo(QStringLiteral("movies"));
    // No click in the rail this time: the prompt comes by itself, so cancelling it on the last
    // visit did not make the screen forget the category.
    answerPin(QStringLiteral("1234"), QStringLiteral("Unlock"));
    EXPECT_TRUE(viewer().waitUntil([&]() { return shows(Catalogue::actionFilm) && !shows(Catalogue::film); }, 3000,
                                   "the remembered Action films after the PIN"));
}
