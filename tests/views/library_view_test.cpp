/*
 * Drives the library screen as a viewer would, in its Live TV, Movies, Series and Favourites
 * sections. A test fills the catalogue either through library(), which writes it to the store and
 * has AppState load it back, or by signing in to the fake provider. open() then builds the screen
 * over that state, and the helpers act on its widgets. Players, details, dialogs and snack bars
 * the screen asks for are recorded by the fake navigator. State and settings outlive a screen, so
 * opening a second one in the same test shows what is remembered between visits and what is not.
 */
#include "app_world.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/i18n/strings.h"
#include "fake_navigator.h"
#include "layout_check.h"
#include "visible_texts.h"
#include "theme/app_theme.h"
#include "views/library_rail.h"
#include "views/library_view.h"
#include "widgets/card_grid_view.h"
#include "widgets/context_menu.h"
#include "widgets/focus_search_notifier.h"
#include "widgets/language_picker.h"
#include "widgets/pin_prompt.h"
#include "widgets/ui_kit.h"
#include "theme/app_language.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

using namespace testing_support;

// Starts the state's own cache loading and hands back the task, which the caller has to await
// before the library can be read.
struct AppStateTestAccess {
    static QCoro::Task<bool> loadCachedLibrary(AppState& state, qint64 id) { return state._loadCachedLibrary(id); }
};

// Reaches what the screen keeps to itself.
struct LibraryViewAccess {
    // The running timer means a typed text has not been applied to the lists yet.
    static bool searchPending(const LibraryView& view) { return view._debounce.isActive(); }
};

namespace {

// Builds a catalogue entry. An entry without an address gets one made from its kind and name, with
// spaces turned into underscores, so two different names give two addresses. A series is left
// without one unless the caller supplies it. The group argument replaces whatever group the fields
// carried.
Entry item(Kind kind, const QString& name, const QString& group, EntryFields fields = {}) {
    fields.group = group;
    if (fields.url.isEmpty() && kind != Kind::series)
        fields.url = QStringLiteral("http://127.0.0.1:9/%1/%2").arg(kindName(kind), QString(name).replace(' ', '_'));
    return Entry(kind, name, QString(), fields);
}

EntryFields seriesId(const QString& id) {
    EntryFields f;
    f.seriesId = id;
    return f;
}
EntryFields address(const QString& url) {
    EntryFields f;
    f.url = url;
    return f;
}
// Sets the two values the sort modes compare; both are chosen per film so that the orders differ.
EntryFields rated(double rating, qint64 added) {
    EntryFields f;
    f.rating = rating;
    f.added = added;
    return f;
}

// Numbers the names from 0 and puts them in one group: a count of 20 ends at "Star channel 19".
EntryList many(Kind kind, const QString& stem, const QString& group, int count) {
    EntryList list;
    for (int i = 0; i < count; ++i)
        list.append(item(kind, QStringLiteral("%1 %2").arg(stem).arg(i), group));
    return list;
}

// Fixture for the library screen. The world and the state are ready after SetUp, but the catalogue
// is empty and no one is signed in, so a test picks library() or a sign-in for itself.
class LibraryViewTest : public AppWorld {
protected:
    void SetUp() override {
        openWorld("alice", "secret", 3, 4, 2, 0);
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        state->providerTimeoutMs = 3000;
        state->providerListTimeoutMs = 3000;
        applyLanguage("en");
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
    }
    // The view goes first because it holds plain pointers to the state, settings, notifier and
    // navigator. The language is shared by the whole process, so it is put back here in case a
    // test stopped while another one was set.
    void TearDown() override {
        view.reset();
        applyLanguage("en");
        closeWorld();
    }

    // A library as if restored from the database of profile 0.
    void library(const EntryList& live, const EntryList& films, const EntryList& series) {
        // The sections are saved under profile 0 and loaded under the same id; the two must match
        // for the entries to come back. Each call is awaited, so a screen opened afterwards finds
        // the lists in place.
        await(store.saveLibrarySection(0, Kind::live, live));
        await(store.saveLibrarySection(0, Kind::movie, films));
        await(store.saveLibrarySection(0, Kind::series, series));
        await(AppStateTestAccess::loadCachedLibrary(*state, 0));
    }
    // A toggle: a second call for the same entry removes it again, which the arrow key test uses
    // to shrink the list.
    void favourite(const Entry& entry) { await(state->toggleFav(entry)); }
    // Position and duration are in milliseconds: 60'000 of 600'000 is one minute into ten. The
    // progress list is reloaded so that the Continue strip has the entry when a screen opens.
    void watched(const Entry& entry, qint64 position, qint64 duration) {
        await(state->saveProgress(entry, position, duration));
        await(state->reloadProgress());
    }
    void signIn() {
        await(state->loginAndLoad(server.baseUrl(), "secret", "alice"));
        // The sign-in counts as done when the general flag is down and no single section is still
        // loading, failed ones included.
        ASSERT_TRUE(waitUntil([&]() { return !state->loading() && state->loadingSections().isEmpty(); }, 10000));
    }

    // Stands for a new visit to a section. The new screen is built before the previous one is
    // destroyed, and both use the same state, settings and navigator.
    LibraryView& open(Section section, QSize size = {1280, 800}) {
        view = std::make_unique<LibraryView>(section, &notifier, state.get(), settings.get(), &nav);
        view->resize(size);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // Sets the text in one go and waits until the delayed search has run. The text has to differ
    // from what the field already holds, because an unchanged text starts no timer and the first
    // assertion fails.
    void search(const QString& text) {
        view->searchField()->setText(text);
        ASSERT_TRUE(LibraryViewAccess::searchPending(*view));
        ASSERT_TRUE(waitUntil([&]() { return !LibraryViewAccess::searchPending(*view); }));
    }
    // Reads the model and not the painted cards, so entries scrolled out of sight are included.
    static QStringList names(CardGridView* grid) {
        QStringList out;
        CatalogueModel* model = grid->catalogue();
        for (int i = 0; i < model->count(); ++i)
            out.append(model->entryAt(i).name());
        return out;
    }
    QStringList shown() const { return names(view->grid()); }
    // Gives one string per rail row, label and count, as in "Drama:2", so that order and numbers
    // can be compared together.
    QStringList railRows() const {
        QStringList out;
        for (const CategoryModel::Row& row : view->rail()->rows()->rowList())
            out.append(QStringLiteral("%1:%2").arg(row.label).arg(row.count));
        return out;
    }
    // Finds the row by its id, since a label may be translated; the row for the whole section has
    // the id "__all__".
    void clickRail(const QString& id) {
        RailList* list = view->rail()->list();
        const QList<CategoryModel::Row>& rows = view->rail()->rows()->rowList();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].id == id) {
                const QModelIndex index = view->rail()->rows()->index(i);
                // Brought into view first, because the rectangle of a row that is scrolled away
                // lies outside the viewport and the click would miss it.
                list->scrollTo(index);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                return;
            }
        }
        // Not fatal: the test carries on and its later checks fail as well, but this message names
        // the cause.
        ADD_FAILURE() << "no rail row " << id.toStdString();
    }
    void clickCard(CardGridView* grid, int row) {
        grid->ensureRowVisible(row);
        // Taken after the scrolling above, which moves the tiles.
        const QPoint at = grid->tileRect(row).center();
        // Moves the pointer onto the card before the press, the way a real mouse arrives there.
        QTest::mouseMove(grid->viewport(), at);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    }
    // A point on the favourite control of a card.
    static QPoint starOf(CardGridView* grid, int row) {
        // Asks the card's own hit test point by point, left to right and top to bottom, and
        // returns the first point that counts as the favourite control. No position is written
        // down here, so the helper follows changes to the card's layout. It gives a null point
        // when no such control is found.
        grid->ensureRowVisible(row);
        const Card card = cardFor(*grid->catalogue(), row, true);
        const QRect tile = grid->tileRect(row);
        for (int y = tile.top(); y <= tile.bottom(); ++y)
            for (int x = tile.left(); x <= tile.right(); ++x)
                if (cardHitAt(card, QRectF(tile), QPointF(x, y)) == CardHit::favourite)
                    return {x, y};
        return {};
    }
    // Favourite writes fail from now on, as on a full or locked disk.
    void refuseFavouriteWrites() {
        // Works through a second connection to the same database file. The triggers become part of
        // the stored schema, so they go on refusing the application's inserts and deletes after
        // this connection is closed.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.file("kestrova.db")).constData(), &db), SQLITE_OK);
        // The application has the same file open, so this waits up to five seconds for a lock
        // instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        char* error = nullptr;
        const int rc = sqlite3_exec(db,
                                    "CREATE TRIGGER refuse_add BEFORE INSERT ON favorites "
                                    "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;"
                                    "CREATE TRIGGER refuse_remove BEFORE DELETE ON favorites "
                                    "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;",
                                    nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        // SQLite accepts a null pointer here, which is the case when the statement succeeded.
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // Gives an empty string both when nothing is shown and when the widget shown is of another
    // type.
    QString emptyTitle() const {
        auto* shownState = qobject_cast<BrandedState*>(view->emptyState());
        return shownState ? shownState->title() : QString();
    }

    FakeNavigator nav;
    FocusSearchNotifier notifier;
    std::unique_ptr<LibraryView> view;
};

} // namespace

TEST_F(LibraryViewTest, SearchCoversTheSectionLessHiddenAndLockedThenBlocksFromTheOtherSections) {
    // Twenty channels that match "star", plus one in a locked group at the very front. Placed
    // there, it would be among the first results, so its absence further down cannot be put down
    // to the limit on a block's length.
    EntryList live = many(Kind::live, "Star channel", "News", 20);
    live.prepend(item(Kind::live, "Star night", "Adult"));
    const EntryList films{item(Kind::movie, "Star A", "Drama"), item(Kind::movie, "Star B", "Hidden"),
                          item(Kind::movie, "Star C", "Adult"), item(Kind::movie, "Other", "Drama")};
    const EntryList series{item(Kind::series, "Crime time", "Crime", seriesId("7")),
                           item(Kind::series, "Star hidden show", "Hidden", seriesId("8"))};
    library(live, films, series);
    // "Star B" drops out of the film list as hidden and "Star C" as locked, leaving "Star A" and
    // "Other".
    settings->setHiddenVodCategories({"Hidden"});
    settings->setLockedCategories({"Adult"});
    settings->setParentalPin("1234");
    open(Section::movies);
    EXPECT_EQ(view->titleText(), "Movies");
    EXPECT_EQ(shown(), QStringList({"Star A", "Other"}));
    EXPECT_TRUE(view->rail()->isVisible());
    EXPECT_FALSE(view->clearFiltersButton()->isVisible());

    // Outer spaces and letter case make no difference, so this is a search for "star".
    search("  STAR ");
    EXPECT_EQ(shown(), QStringList({"Star A"}));
    EXPECT_FALSE(view->rail()->isVisible());
    EXPECT_TRUE(view->clearFiltersButton()->isVisible());
    EXPECT_EQ(view->blockTitles(), QStringList({"More in Live TV", "More in Series"}));
    const QStringList channels = names(view->blockGrids()[0]);
    // Of 21 matching channels the locked one goes, which leaves 20, and the block shows the first
    // 18 of them.
    EXPECT_EQ(channels.size(), 18);
    EXPECT_FALSE(channels.contains("Star night"));
    // Hidden categories count in the other sections' blocks.
    EXPECT_EQ(names(view->blockGrids()[1]), QStringList({"Star hidden show"}));

    // No film matches, a channel does: only the Live TV block.
    search("channel 19");
    // "Star channel 19" is the last of the twenty, beyond the first 18. It is found all the same,
    // so the limit is applied to the matches and not to the list being searched.
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(view->blockTitles(), QStringList({"More in Live TV"}));
    // With a result in another section, the empty main grid stays and is not replaced by the empty
    // state.
    EXPECT_TRUE(view->grid()->isVisible());

    search("nothing like it");
    EXPECT_EQ(emptyTitle(), "No movies match your search");

    // Spaces are no search: the rail and the category come back.
    search("   ");
    EXPECT_TRUE(view->rail()->isVisible());
    EXPECT_TRUE(view->blockTitles().isEmpty());
    EXPECT_EQ(shown(), QStringList({"Star A", "Other"}));
}

// A query of spaces must behave like no query while a category is chosen: the category, the strip
// and the rail stay as they were, and the button for clearing the filters stays because the
// category itself is a filter.
TEST_F(LibraryViewTest, ASpacesOnlyQueryKeepsTheCategoryAndTheContinueStrip) {
    const EntryList films{item(Kind::movie, "Alpha", "Drama"), item(Kind::movie, "Beta", "Comedy"),
                          item(Kind::movie, "Gamma", "Drama")};
    library({}, films, {});
    // One film with a saved position gives the strip its single card.
    watched(films[0], 60'000, 600'000);
    open(Section::movies);
    EXPECT_TRUE(view->continueStrip()->isVisible());
    EXPECT_EQ(view->continueStrip()->rows()->rows().size(), 1);
    clickRail("Drama");
    ASSERT_TRUE(waitUntil([&]() { return shown() == QStringList({"Alpha", "Gamma"}); }));
    // The category is stored as soon as it is picked, not when the screen closes.
    EXPECT_EQ(settings->lastCategory("movies"), std::optional<QString>("Drama"));
    search("   ");
    EXPECT_EQ(shown(), QStringList({"Alpha", "Gamma"}));
    EXPECT_TRUE(view->continueStrip()->isVisible());
    EXPECT_TRUE(view->rail()->isVisible());
    EXPECT_FALSE(view->clearFiltersButton()->isHidden());

    // The strip opens the player straight away, at the saved position.
    QTest::mouseClick(view->continueStrip()->viewport(), Qt::LeftButton, {},
                      view->continueStrip()->tileRect(0).center());
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 1; }));
    EXPECT_EQ(nav.players[0].entry.url(), films[0].url());
    // The stored position is passed on unchanged, with no picker in between.
    EXPECT_EQ(nav.players[0].resumeMs, 60'000);
    EXPECT_TRUE(nav.picked.isEmpty());

    // Clear filters goes back to all and forgets the category.
    QTest::mouseClick(view->clearFiltersButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&]() { return shown().size() == 3; }));
    EXPECT_FALSE(settings->lastCategory("movies").has_value());
    // The three spaces typed earlier are removed too, not just the category.
    EXPECT_EQ(view->searchField()->text(), "");
}

TEST_F(LibraryViewTest, RailListsBiggerCategoriesFirstAndItsFilterDropsTheAllRow) {
    // The groups are added in an order that differs from the expected one. By size Gamma with 9
    // leads; Alpha and Beta tie at 5 and go by name although Beta came first; the films without a
    // group follow under a label of their own. The sum 5 + 9 + 5 + 2 gives the 21 for the whole
    // section.
    EntryList films = many(Kind::movie, "b", "Beta", 5);
    films += many(Kind::movie, "g", "Gamma", 9);
    films += many(Kind::movie, "a", "Alpha", 5);
    films += many(Kind::movie, "u", "", 2);
    library({}, films, {});
    open(Section::movies);
    EXPECT_EQ(railRows(), QStringList({"All:21", "Gamma:9", "Alpha:5", "Beta:5", "Uncategorized:2"}));

    QLineEdit* filter = view->rail()->filterField();
    EXPECT_FALSE(view->rail()->clearAction()->isVisible());
    // A single space brings up the clear control, since the field is no longer empty, but it
    // filters nothing: the five rows remain.
    QTest::keyClick(filter, Qt::Key_Space);
    EXPECT_TRUE(view->rail()->clearAction()->isVisible());
    EXPECT_EQ(railRows().size(), 5);
    QTest::keyClicks(filter, "aM ");
    // The field now holds a space, "aM" and another space. Trimmed and compared without regard to
    // case, that is found in "Gamma" alone, and the row for the whole section gives way as well.
    EXPECT_EQ(railRows(), QStringList({"Gamma:9"}));
    view->rail()->clearAction()->trigger();
    EXPECT_EQ(railRows().size(), 5);

    clickRail("Uncategorized");
    ASSERT_TRUE(waitUntil([&]() { return shown() == QStringList({"u 0", "u 1"}); }));
    EXPECT_EQ(view->rail()->rows()->selectedId(), "Uncategorized");
    // A new visit starts on the remembered category; "All" forgets it.
    open(Section::movies);
    EXPECT_EQ(shown(), QStringList({"u 0", "u 1"}));
    clickRail("__all__");
    ASSERT_TRUE(waitUntil([&]() { return shown().size() == 21; }));
    // Choosing the whole section removes the stored category rather than storing the id "__all__".
    EXPECT_FALSE(settings->lastCategory("movies").has_value());
}

// Follows the lock through one visit with a wrong and a right PIN, then through a second visit
// with a cancelled prompt, and ends with the PIN removed. The number of dialogs shows when the
// screen asked.
TEST_F(LibraryViewTest, LockedCategoryAsksForThePinOncePerVisitAndShowsNothingLockedUntilThen) {
    const EntryList films{item(Kind::movie, "Safe", "Family"), item(Kind::movie, "Late one", "Adult"),
                          item(Kind::movie, "Late two", "Adult")};
    library({}, films, {});
    settings->setParentalPin("1234");
    settings->setLockedCategories({"Adult"});
    // Stored in advance, so the first screen arrives on a category the viewer may not open yet.
    settings->setLastCategory("movies", QString("Adult"));

    // Waits for the prompt, checks that it has the focus, hides what is typed and takes four
    // characters, then unlocks with the given PIN. The fatal checks end this helper and not the
    // test around it.
    auto answer = [&](const QString& typed) {
        ASSERT_TRUE(waitUntil([&]() { return nav.dialog && nav.dialog->isVisible(); }));
        auto* prompt = qobject_cast<PinPrompt*>(nav.dialog.data());
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->focusWidget(), prompt->field());
        EXPECT_EQ(prompt->field()->maxLength(), 4);
        EXPECT_EQ(prompt->field()->echoMode(), QLineEdit::Password);
        QTest::keyClicks(prompt->field(), typed);
        QTest::mouseClick(prompt->unlockButton(), Qt::LeftButton);
    };
    // Remembered but locked: the PIN is asked for on arrival; meanwhile (and after a wrong PIN) the
    // screen shows what the viewer may see, never an empty locked category, and the rail still counts it.
    open(Section::movies);
    EXPECT_EQ(shown(), QStringList({"Safe"}));
    // The counts include the two locked films although the grid leaves them out, so the rail
    // totals 3 while one card is shown.
    EXPECT_EQ(railRows(), QStringList({"All:3", "Adult:2", "Family:1"}));
    answer("0000");
    ASSERT_TRUE(waitUntil([&]() { return nav.snacks == QStringList({"Wrong PIN"}); }));
    EXPECT_EQ(shown(), QStringList({"Safe"}));

    clickRail("Adult");
    answer("1234");
    ASSERT_TRUE(waitUntil([&]() { return shown() == QStringList({"Late one", "Late two"}); }));
    // The prompt on arrival and the one after the click on the category make two.
    EXPECT_EQ(nav.dialogs, 2);
    clickRail("__all__");
    // Once unlocked, the locked films also appear in the list of the whole section.
    ASSERT_TRUE(waitUntil([&]() { return shown().size() == 3; }));
    clickRail("Adult");
    ASSERT_TRUE(waitUntil([&]() { return shown().size() == 2; }));
    // Still two: returning to the category within the same visit does not ask again.
    EXPECT_EQ(nav.dialogs, 2);

    // Leaving the section locks it again; cancelling counts as a wrong PIN.
    open(Section::movies);
    // The category was picked again just before this visit, so it is remembered and the new screen
    // asks for the PIN on arrival.
    ASSERT_TRUE(waitUntil([&]() { return nav.dialogs == 3 && nav.dialog && nav.dialog->isVisible(); }));
    EXPECT_EQ(shown(), QStringList({"Safe"}));
    QTest::mouseClick(qobject_cast<PinPrompt*>(nav.dialog.data())->cancelButton(), Qt::LeftButton);
    // The second entry in the list is the one for the cancelled prompt; the first came from the
    // wrong PIN.
    ASSERT_TRUE(waitUntil([&]() { return nav.snacks.size() == 2; }));
    // A search must not be a way round the lock: both films named "Late" match, and neither is
    // shown.
    search("late");
    EXPECT_TRUE(shown().isEmpty());
    search("");

    // Without a PIN the list is just a list.
    settings->clearParentalPin();
    open(Section::movies);
    // The category is still the remembered one, but with no PIN set its films are listed at once
    // even though the group is still marked as locked.
    EXPECT_EQ(shown(), QStringList({"Late one", "Late two"}));
}

TEST_F(LibraryViewTest, FavouritesHaveNoRailStripOrBannerAndShowChannelsAsPortraitCards) {
    const Entry channel = item(Kind::live, "Channel One", "News");
    const Entry film = item(Kind::movie, "Film One", "Drama");
    library({channel}, {film}, {});
    // Gives the Continue strip something it could show, so its absence in this section is a matter
    // of the section and not of an empty list.
    watched(film, 60'000, 600'000);
    open(Section::favorites);
    EXPECT_EQ(emptyTitle(), "No favorites yet");
    // Both favourites are added while the screen is open, which has to replace its empty state
    // without being rebuilt. The channel is added second and therefore stands first.
    favourite(film);
    favourite(channel);
    ASSERT_TRUE(waitUntil([&]() { return shown() == QStringList({"Channel One", "Film One"}); }));
    EXPECT_FALSE(view->rail()->isVisible());
    EXPECT_FALSE(view->continueStrip()->isVisible());
    EXPECT_FALSE(view->retryBanner()->isVisible());
    EXPECT_FALSE(view->grid()->catalogue()->liveStyle());
    EXPECT_TRUE(view->grid()->catalogue()->hasInfo());
    EXPECT_EQ(view->grid()->look().aspect, QSize(10, 17));

    // The info control opens the detail sheet, whose play action plays the item.
    const QRect tile = view->grid()->tileRect(0);
    QTest::mouseMove(view->grid()->viewport(), tile.center());
    // The place of the info control comes from the card's own geometry, so the click follows the
    // layout.
    const QRectF info = cardGeometry(QRectF(tile)).info;
    QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, {}, info.center().toPoint());
    ASSERT_EQ(nav.details.size(), 1);
    EXPECT_EQ(nav.details[0].name(), "Channel One");
    nav.detailPlay();
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 1; }));
    // The channel is found again in the live list, which holds this one channel, and that list
    // goes along to the player.
    EXPECT_EQ(nav.players[0].channels.size(), 1);
}

TEST_F(LibraryViewTest, ArrowsMoveByTheLayoutsColumnsAndClampWhenTheListShrinks) {
    EntryList films = many(Kind::movie, "Film", "Drama", 14);
    library({}, films, {});
    for (const Entry& film : films)
        favourite(film);
    open(Section::favorites, {1100, 800});
    ASSERT_EQ(shown().size(), 14);
    CardGridView* grid = view->grid();
    const int columns = grid->columns();
    // With a single column, Right and Down would lead to the same card and the steps below could
    // not tell them apart.
    ASSERT_GT(columns, 1);
    EXPECT_EQ(view->columns(), columns);
    auto focused = [&]() { return grid->catalogue()->focusedRow(); };

    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(focused(), 0); // the first arrow focuses the first card
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(focused(), columns);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(focused(), columns + 1);
    // The first Up goes from columns + 1 to 1. The second would land above the grid and stops at
    // 0, the first card, instead of staying at 1.
    QTest::keyClick(grid, Qt::Key_Up);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(focused(), 0);
    // Three or more columns take five steps past the end, and the focus stops at 13, the last of
    // fourteen.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(focused(), 13);

    // Favourites are newest first: removing the first ten shrinks the list below the focus.
    for (int i = 0; i < 10; ++i)
        favourite(films[i]);
    ASSERT_TRUE(waitUntil([&]() { return shown().size() == 4; }));
    // The focus is still at 13 while four cards are left, so Enter has no card to open.
    QTest::keyClick(grid, Qt::Key_Return);
    // That nothing opens can only be seen by giving it the time to happen.
    spin(50);
    EXPECT_TRUE(nav.players.isEmpty());
    QTest::keyClick(grid, Qt::Key_Right);
    // The next arrow brings the focus back into the list: it stops at 3, the last of the four
    // remaining cards.
    EXPECT_EQ(focused(), 3);
    // The keypad's Enter key; the main Return key was used above.
    QTest::keyClick(grid, Qt::Key_Enter);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 1; }));
    EXPECT_EQ(nav.players[0].entry.name(), shown()[3]);

    // A search forgets the focus; other keys pass on.
    search("film 1");
    // -1 means no card has the focus. The old row number would point at a different card in the
    // new results.
    EXPECT_EQ(focused(), -1);
}

// A wide window with compact cards holds more than twelve columns: Down and Up still land on the card
// straight below and above.
TEST_F(LibraryViewTest, ArrowsFollowAGridWiderThanTwelveColumns) {
    // Set before the screen is built, so its first layout already uses the smaller cards.
    settings->setDensity(QStringLiteral("compact"));
    EntryList films = many(Kind::movie, "Film", "Drama", 60);
    library({}, films, {});
    for (const Entry& film : films)
        favourite(film);
    open(Section::favorites, {3200, 900});
    ASSERT_EQ(shown().size(), 60);
    CardGridView* grid = view->grid();
    const int columns = grid->columns();
    // The test depends on this width. If the compact cards grew so that twelve or fewer fitted,
    // the checks below would no longer cover the wide case.
    ASSERT_GT(columns, 12);
    auto focused = [&]() { return grid->catalogue()->focusedRow(); };
    QTest::keyClick(grid, Qt::Key_Right); // focuses the first card
    QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_EQ(focused(), 1);
    QTest::keyClick(grid, Qt::Key_Down);
    // With 13 columns, for instance, the focus goes from 1 to 14. Sixty films leave room for that
    // row below.
    EXPECT_EQ(focused(), 1 + columns);
    EXPECT_EQ(grid->tileRect(focused()).left(), grid->tileRect(1).left()) << "the card straight below";
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(focused(), 1);
}

TEST_F(LibraryViewTest, OpeningChannelsAndSeriesWithoutAnId) {
    const EntryList live{item(Kind::live, "One", "News"), item(Kind::live, "Two", "News")};
    // Becomes a favourite without being in the live list, like a channel the provider has since
    // dropped.
    const Entry elsewhere = item(Kind::live, "Gone channel", "News");
    // Has an address of its own but no series id, so there is nothing to ask the provider's
    // episode list for.
    const Entry noId = item(Kind::series, "Loose series", "Drama", address("http://127.0.0.1:9/series/loose.mkv"));
    library(live, {}, {noId});
    favourite(elsewhere);
    favourite(noId);

    open(Section::live);
    EXPECT_TRUE(view->grid()->catalogue()->liveStyle());
    EXPECT_FALSE(view->grid()->catalogue()->hasInfo());
    clickCard(view->grid(), 1);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 1; }));
    // From Live TV the player gets the whole list and the position of the chosen channel in it.
    // There is no next item, as that belongs to episodes.
    EXPECT_EQ(nav.players[0].channels.size(), 2);
    EXPECT_EQ(nav.players[0].channelIndex, 1);
    EXPECT_FALSE(nav.players[0].hasNext);
    EXPECT_FALSE(nav.players[0].onNext);

    open(Section::favorites);
    // The series was marked last and so comes first.
    ASSERT_EQ(shown(), QStringList({"Loose series", "Gone channel"}));
    clickCard(view->grid(), 0);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 2; }));
    EXPECT_TRUE(nav.picked.isEmpty()); // no series id: no episode picker
    EXPECT_EQ(nav.players[1].entry.url(), noId.url());
    clickCard(view->grid(), 1);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 3; }));
    // The channel is not in the catalogue, so no list goes with it and the index stays at 0. It
    // still plays from the address the favourite keeps.
    EXPECT_TRUE(nav.players[2].channels.isEmpty());
    EXPECT_EQ(nav.players[2].channelIndex, 0);

    // A saved position is in the progress list as soon as it is written.
    await(state->saveProgress(noId, 90'000, 1'000'000));
    // Read right after the save, without the reload that watched() performs.
    ASSERT_EQ(state->progress().size(), 1);
    EXPECT_EQ(state->progress().first().positionMs, 90'000);
}

// A favourite row keeps no stream id; played from Favourites, the channel is the catalogue's own, so
// the address the player builds for an account follows the stream format as from Live TV.
TEST_F(LibraryViewTest, AFavouriteChannelPlaysAsTheCatalogueKnowsIt) {
    EntryFields fields;
    fields.streamId = QStringLiteral("42");
    const Entry channel = item(Kind::live, "Channel Two", "News", fields);
    library({item(Kind::live, "One", "News"), channel}, {}, {});
    favourite(channel);
    open(Section::favorites);
    ASSERT_EQ(shown(), QStringList({"Channel Two"}));
    clickCard(view->grid(), 0);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 1; }));
    // The favourite is matched to its catalogue entry when played; without that step the id would
    // be empty here.
    EXPECT_EQ(nav.players[0].entry.streamId(), QStringLiteral("42"));
    EXPECT_EQ(nav.players[0].entry.url(), channel.url());
}

// Plays the last episode, the one before it with a step to the next, a closed picker, and an
// episode whose list cannot be fetched. The fake navigator answers the picker with whatever
// `episodeAnswer` holds at the time of the click.
TEST_F(LibraryViewTest, EpisodesPlayInTheirOrderAndTheLastHasNoNext) {
    signIn();
    const QList<Episode> episodes = await(state->client()->episodes("3001"));
    ASSERT_EQ(episodes.size(), 6);
    open(Section::series);
    ASSERT_EQ(shown().first(), "Demo Series 1");

    nav.episodeAnswer = episodes.last();
    clickCard(view->grid(), 0);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 1; }));
    EXPECT_EQ(nav.picked.size(), 1);
    EXPECT_EQ(nav.players[0].entry.url(), episodes.last().url);
    // An episode is played as an entry of kind series, with the episode's own address.
    EXPECT_EQ(nav.players[0].entry.kind(), Kind::series);
    EXPECT_FALSE(nav.players[0].hasNext);
    EXPECT_FALSE(nav.players[0].onNext);

    // The fifth of six, so exactly one follows it.
    nav.episodeAnswer = episodes[4];
    clickCard(view->grid(), 0);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 2; }));
    ASSERT_TRUE(nav.players[1].hasNext);
    // Calls what the player would call at the end of an episode. It opens a third player on the
    // sixth episode, which again has nothing after it.
    nav.players[1].onNext();
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 3; }));
    EXPECT_EQ(nav.players[2].entry.url(), episodes[5].url);
    EXPECT_FALSE(nav.players[2].hasNext);

    // The viewer closed the picker: nothing opens.
    nav.episodeAnswer.reset();
    clickCard(view->grid(), 0);
    spin(100);
    EXPECT_EQ(nav.players.size(), 3);

    // Without the episode list the chosen episode plays alone.
    provider->setActionFault("get_series_info", fake::Fault::statusCode(500));
    // The first episode would normally have five after it, so a missing next item can be put down
    // to the failed list.
    nav.episodeAnswer = episodes[0];
    clickCard(view->grid(), 0);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 4; }, 8000));
    EXPECT_EQ(nav.players[3].entry.url(), episodes[0].url);
    EXPECT_FALSE(nav.players[3].hasNext);
}

// Takes the film section through a failed load and a retry while the screen is open: skeleton
// first, then the banner together with the panel, then the films.
TEST_F(LibraryViewTest, AFailedSectionShowsTheBannerAndThePanelAndRetries) {
    provider->setActionFault("get_vod_streams", fake::Fault::statusCode(500));
    // The sign-in waits a little, so the skeleton of a loading library shows first.
    provider->setActionFault("", fake::Fault::delay(400));
    open(Section::movies);
    // Left running on its own, because awaiting it would get past the loading phase that the
    // skeleton check needs to see.
    runDetached(state->loginAndLoad(server.baseUrl(), "secret", "alice"));
    ASSERT_TRUE(waitUntil([&]() { return view->showsSkeleton(); }));
    ASSERT_TRUE(waitUntil([&]() { return !state->loading() && state->loadingSections().isEmpty(); }, 10000));
    EXPECT_FALSE(view->showsSkeleton());
    EXPECT_TRUE(view->retryBanner()->isVisible());
    // The banner and the panel in the grid's place name the same section; the panel adds the
    // reason and a button of its own.
    EXPECT_EQ(view->retryBanner()->message(), "Movies didn’t load");
    EXPECT_EQ(emptyTitle(), "Movies didn’t load");
    EXPECT_EQ(qobject_cast<BrandedState*>(view->emptyState())->message(), "It may have timed out. Tap to try again.");
    EXPECT_TRUE(view->emptyState()->findChild<QPushButton*>("libraryRetry"));

    // Removes the failure and the delay, so the retry gets a normal answer.
    provider->clearActionFaults();
    QTest::mouseClick(view->retryBanner()->button(), Qt::LeftButton);
    // Checked straight after the click: the banner has to be busy before an answer can arrive, and
    // its disabled button keeps a second retry from starting meanwhile.
    EXPECT_TRUE(view->retryBanner()->busy());
    EXPECT_FALSE(view->retryBanner()->button()->isEnabled());
    // Four films is what the world opened in SetUp provides.
    ASSERT_TRUE(waitUntil([&]() { return !view->retryBanner()->isVisible() && shown().size() == 4; }, 10000));
    ASSERT_TRUE(waitUntil([&]() { return !view->retryBanner()->busy(); }));
}

TEST_F(LibraryViewTest, CardMenusSortMenuAndSearchShortcut) {
    const Entry channel = item(Kind::live, "Channel", "News");
    // The catalogue order, the dates added and the ratings each put these three films in a
    // different order, so a sort that uses the wrong value shows up.
    const EntryList films{item(Kind::movie, "b film", "Drama", rated(5, 10)),
                          item(Kind::movie, "a film", "Drama", rated(9, 5)),
                          item(Kind::movie, "c film", "Drama", rated(7, 20))};
    library({channel}, films, {});
    open(Section::movies);

    // Opens a card's menu with a right click, collects its labels and closes it, as an open popup
    // would take the clicks that follow. The result is an empty list if no menu came up.
    auto menuAt = [&](CardGridView* grid, int row) {
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->tileRect(row).center());
        auto* menu = qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
        QStringList labels;
        if (menu) {
            for (const PopupMenuItem& entry : menu->items())
                labels.append(entry.label);
            menu->close();
        }
        return labels;
    };
    EXPECT_EQ(menuAt(view->grid(), 0), QStringList({"Play", "Add favorite", "Details"}));

    QTest::mouseClick(view->sortButton(), Qt::LeftButton);
    auto* sortMenu = qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(sortMenu);
    QStringList modes;
    for (const PopupMenuItem& entry : sortMenu->items())
        modes.append(entry.label + (entry.checked ? "*" : ""));
    // The star marks the active mode. With nothing chosen yet, the films stand in the order they
    // were added to the list.
    EXPECT_EQ(modes, QStringList({"Added*", "Recently added", "Rating", "Name A–Z", "Name Z–A"}));
    sortMenu->rows()[2]->click();
    // Highest rating first: 9, 7, 5.
    EXPECT_EQ(shown(), QStringList({"a film", "c film", "b film"}));
    EXPECT_EQ(view->sortButton()->text(), "Rating");

    open(Section::live);
    favourite(channel);
    // A channel's menu has no Details entry, in line with live cards having no info control.
    EXPECT_EQ(menuAt(view->grid(), 0), QStringList({"Play", "Remove favorite"}));

    EXPECT_FALSE(view->searchField()->hasFocus());
    // A field gets the keyboard focus only in an active window, so the window is activated before
    // the shortcut is announced.
    view->activateWindow();
    notifier.bump();
    EXPECT_TRUE(waitUntil([&]() { return view->searchField()->hasFocus(); }));
}

// A star whose save fails: the card loses its mark again and a snack bar says so, in the screen's
// language.
TEST_F(LibraryViewTest, AFavouriteThatIsNotSavedSaysSo) {
    // Three films, of which the middle one is starred further down; the triggers are added after
    // the library is stored and touch nothing but the favourites table.
    const EntryList films = many(Kind::movie, "Film", "Drama", 3);
    library({}, films, {});
    refuseFavouriteWrites();
    for (const char* lang : {"en", "de"}) {
        applyLanguage(QLatin1String(lang));
        // Emptied for each language, so the comparison below sees one message and not the one from
        // the round before.
        nav.snacks.clear();
        open(Section::movies);
        CardGridView* grid = view->grid();
        const QPoint star = starOf(grid, 1);
        ASSERT_FALSE(star.isNull());
        QTest::mouseMove(grid->viewport(), star);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, star);
        ASSERT_TRUE(waitUntil([&]() { return !nav.snacks.isEmpty(); })) << lang;
        // Looked up in the language now active, so the same check serves both rounds.
        EXPECT_EQ(nav.snacks, QStringList{Strings::of().t(QStringLiteral("lib.favoriteNotSaved"))}) << lang;
        // The model and the state are checked separately: the mark on the card and the stored set
        // both have to be back where they were.
        EXPECT_FALSE(grid->catalogue()->isFavourite(1)) << lang;
        EXPECT_FALSE(state->isFav(films[1].uid())) << lang;
        // A click on the star must not also count as a click on the card.
        EXPECT_TRUE(nav.players.isEmpty() && nav.details.isEmpty()) << lang;
    }
    // The lookup in the loop would agree with itself even if a translation were absent. Comparing
    // with the written-out text, here and in English below, pins the actual wording.
    EXPECT_EQ(Strings::of().t(QStringLiteral("lib.favoriteNotSaved")),
              QStringLiteral("Der Favorit konnte nicht gespeichert werden."));
    applyLanguage("en");
    EXPECT_EQ(Strings::of().t(QStringLiteral("lib.favoriteNotSaved")),
              QStringLiteral("Couldn’t save the favourite."));
}

// Each section, and a search with blocks, in the four languages at the room the shell gives a section
// in a 900×600, 1280×800 and 1920×1080 window.
TEST_F(LibraryViewTest, LayoutHoldsInEveryLanguageAndSize) {
    // Long titles, short ones and two groups give the cards and the rail something to wrap and
    // align. One favourite and one film with a tenth of its length watched fill the Favourites
    // section and the Continue strip.
    EntryList films = many(Kind::movie, "A film with a rather long title", "Drama", 40);
    films += many(Kind::movie, "Short", "Comedy", 10);
    library(many(Kind::live, "Channel", "News", 30), films, many(Kind::series, "Series", "Crime", 12));
    favourite(films[0]);
    watched(films[1], 600000, 6000000);
    const QList<QSize> areas = {{652, 562}, {1032, 762}, {1672, 1042}};
    for (const Section section : {Section::live, Section::movies, Section::series, Section::favorites}) {
        open(section);
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        for (const QString lang : {"en", "fr", "de", "ar"}) {
            // Switched on the open screen, so a section has to lay itself out anew each time,
            // including from left-to-right to right-to-left for Arabic.
            applyLanguage(lang);
            for (const QSize& area : areas) {
                view->resize(area);
                spin(30);
                const QStringList problems = layout_check::check(view.get());
                EXPECT_TRUE(problems.isEmpty())
                    << sectionName(section).toStdString() << " in " << lang.toStdString() << " at " << area.width()
                    << "x" << area.height() << ":\n  " << problems.join("\n  ").toStdString();
            }
        }
        applyLanguage("en");
    }
    // Uses the smallest area, where the blocks of the other sections have the least room.
    open(Section::movies, areas[0]);
    // The letter occurs in the names of the channels and the series as well as in the long film
    // titles, so blocks appear beneath the films.
    search("e");
    ASSERT_FALSE(view->blockGrids().isEmpty());
    const QStringList problems = layout_check::check(view.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n  ").toStdString();
}

// Each section, a search with blocks and an empty search follow a change of language in place and keep
// no English; names and categories stay as they come.
TEST_F(LibraryViewTest, NoEnglishLeftAfterAChangeOfLanguage) {
    // The made-up names and groups share a first letter that a search can use, and they are
    // unlikely to be mistaken for words of the interface.
    EntryList films = many(Kind::movie, "Ztitle", "Zdrama", 12);
    films += many(Kind::movie, "Zshort", "Zcomedy", 4);
    library(many(Kind::live, "Zchannel", "Znews", 8), films, many(Kind::series, "Zseries", "Zcrime", 6));
    favourite(films[0]);
    watched(films[1], 600000, 6000000);
    // These texts come from the catalogue and are exempt, since they stay the same in each
    // language.
    const QStringList names = visible_texts::namesOf(state->library());
    const auto check = [&](const std::string& what) {
        const QStringList problems =
            visible_texts::englishAfterSwitch(view.get(), names, applyLanguage, [&]() { spin(30); });
        EXPECT_TRUE(problems.isEmpty()) << what << ":\n  " << problems.join("\n  ").toStdString();
    };
    for (const Section section : {Section::live, Section::movies, Section::series, Section::favorites}) {
        open(section);
        check(sectionName(section).toStdString());
    }
    open(Section::movies);
    search("Z");
    // Makes sure blocks are really there; their headings are interface text and have to change
    // with the language too.
    ASSERT_FALSE(view->blockGrids().isEmpty());
    check("a search with blocks");
    // Matches no name in any section, which brings up the empty state for the last check.
    search("nothing at all");
    check("a search without results");
}
