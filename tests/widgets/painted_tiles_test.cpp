/*
 * Checks the painted tile views as a user meets them: where tiles lie, which tile a point or key
 * leads to, and which pictures are asked for. The tests fill a view with numbered items, show it,
 * wait for its window and then compare what the view reports about itself. Titles and picture
 * paths carry the row number, so an answer can be traced back to its tile. Two tables run one test
 * body over many layouts and keys. The picture fixture uses a local server that leaves requests
 * hanging, which makes the loader's count of running loads a measure of what the views want.
 */
#include "fake_server.h"
#include "test_env.h"
#include "widgets/card_grid_view.h"
#include "widgets/image_loader.h"
#include "widgets/poster_grid.h"
#include "widgets/poster_row.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using testing_support::TempSupportDir;
using testing_support::waitUntil;

namespace {

// With `pictures` empty the items have no picture address and cause no loading. Otherwise it is
// the prefix before the numbered path: item 3 gets `pictures` + "/img/3.png". The title "Film 3"
// holds the same number.
QList<PosterItem> posters(int count, const QString& pictures = {}) {
    QList<PosterItem> items;
    for (int i = 0; i < count; ++i) {
        const QString picture = pictures.isEmpty() ? QString() : pictures + QStringLiteral("/img/%1.png").arg(i);
        items.append({QStringLiteral("Film %1").arg(i), QString(), picture, std::nullopt, false, glyph::image});
    }
    return items;
}

// The picture argument stays empty here, so these entries serve tests of geometry that need no
// image server.
EntryList entries(int count) {
    EntryList list;
    for (int i = 0; i < count; ++i) {
        EntryFields fields;
        fields.url = QStringLiteral("http://127.0.0.1:9/movie/%1.mp4").arg(i);
        list.append(Entry(Kind::movie, QStringLiteral("Film %1").arg(i), QString(), fields));
    }
    return list;
}

// Chooses the class that makeView builds. TilePlaces also reads it, because the poster grid keeps
// room for a hidden scroll bar and the card grid does not.
enum class View { cardGrid, posterGrid, posterRow };

// One of the four views, filled with `count` tiles.
std::unique_ptr<PaintedTiles> makeView(View view, int count) {
    switch (view) {
    case View::cardGrid: {
        auto grid = std::make_unique<CardGridView>();
        grid->catalogue()->setEntries(entries(count));
        return grid;
    }
    case View::posterGrid: {
        auto grid = std::make_unique<PosterGrid>(kFilmGridLook);
        grid->setItems(posters(count));
        return grid;
    }
    case View::posterRow: {
        auto row = std::make_unique<PosterRow>(kCastRow);
        row->setItems(posters(count));
        return row;
    }
    }
    // The enumerators all return inside the switch, so only a value outside the enum gets here.
    return nullptr;
}

// Keys that a view leaves alone reach its parent.
class KeyWitness : public QWidget {
public:
    // Keys in the order they arrived, so a test can compare the whole list and notice an extra
    // one.
    QList<int> unhandled;

protected:
    // Records the key without calling the base class, whose default is to ignore the event. The
    // key therefore stops at this widget.
    void keyPressEvent(QKeyEvent* event) override { unhandled.append(event->key()); }
};

} // namespace

// ---- where the tiles lie

struct PlaceCase {
    const char* what;
    View view;
    Qt::LayoutDirection direction;
    // Width of the whole view. The tests measure against its viewport, which can be narrower.
    int width;
    int count;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.what;
}

class TilePlaces : public testing::TestWithParam<PlaceCase> {};

// Tiles are checked against the look's margins and gaps, then each tile's centre is sent back
// through rowAt and indexAt. Drawing positions and hit testing must therefore agree in both
// directions of layout.
TEST_P(TilePlaces, StartAtTheLeadingMarginKeepTheirGapsAndAnswerWhereTheyAre) {
    const PlaceCase& c = GetParam();
    std::unique_ptr<PaintedTiles> view = makeView(c.view, c.count);
    view->setLayoutDirection(c.direction);
    view->resize(c.width, 600);
    view->show();
    // Sizes are read after the window is exposed, since showing it can still change the viewport
    // through layout and scroll bars.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const TileLook& look = view->look();
    const int width = view->viewport()->width();
    const bool rtl = c.direction == Qt::RightToLeft;
    // A strip is one line, so its column count is the tile count. With 6 tiles, row % 6 is zero
    // for row 0 alone and the gaps before tiles 1 to 5 are all measured.
    const int columns = view->flow() == TileFlow::strip ? c.count : view->columns();
    // Must stop the test on failure: the loop divides by `columns`, and a single column would
    // leave no gap to measure.
    ASSERT_GE(columns, 2) << c.what;

    // The first tile at the margin of the side the lines start from.
    const QRect first = view->tileRect(0);
    // QRect::right() is the last pixel inside, so the outer edge is right() + 1: left 10 and width
    // 100 give right() 109 and an edge at 110.
    if (rtl)
        EXPECT_NEAR(first.right() + 1, width - look.margins.right(), 1) << c.what;
    else
        EXPECT_EQ(first.left(), look.margins.left()) << c.what;
    EXPECT_EQ(first.top(), look.margins.top()) << c.what;

    for (int row = 0; row < c.count; ++row) {
        const QRect tile = view->tileRect(row);
        EXPECT_EQ(tile.size(), first.size()) << c.what << " tile " << row;
        // The round trip from row to rectangle to point has to give back the same row.
        EXPECT_EQ(view->rowAt(tile.center()), row) << c.what << " tile " << row;
        EXPECT_EQ(view->indexAt(tile.center()).row(), row) << c.what;
        EXPECT_EQ(view->model()->data(view->indexAt(tile.center())).toString(), QStringLiteral("Film %1").arg(row));
        // The first tile of a line has no neighbour before it on that line. With 4 columns, rows
        // 0, 4 and 8 are skipped.
        if (row % columns == 0)
            continue;
        // The gap to the tile before, on the side the line runs away from.
        const QRect before = view->tileRect(row - 1);
        // The -1 makes up for right() being an inside pixel: a tile ending at 109 and the next
        // starting at 120 leave 120 - 109 - 1 = 10 pixels. Right to left, the two tiles swap
        // roles.
        const int gap = rtl ? before.left() - tile.right() - 1 : tile.left() - before.right() - 1;
        EXPECT_NEAR(gap, look.gap, 1) << c.what << " tile " << row;
        EXPECT_EQ(tile.top(), before.top()) << c.what;
        // The gap is no tile.
        const QPoint between(rtl ? tile.right() + 1 + gap / 2 : tile.left() - 1 - gap / 2, tile.center().y());
        // For the 10 pixel gap from 110 to 119 the point lies at 120 - 1 - 5 = 114, well clear of
        // both tiles.
        EXPECT_EQ(view->rowAt(between), -1) << c.what << " before tile " << row;
    }
    // Nothing answers in the leading margin, above the tiles or past the last one.
    const int leadingMargin = rtl ? width - look.margins.right() / 2 - 1 : look.margins.left() / 2;
    // A margin of 0 has no pixel to test, and the tolerance of one pixel allowed above could let a
    // tile cover a margin of 1.
    if ((rtl ? look.margins.right() : look.margins.left()) > 1) {
        EXPECT_EQ(view->rowAt(QPoint(leadingMargin, first.center().y())), -1) << c.what;
    }
    EXPECT_EQ(view->rowAt(QPoint(first.center().x(), first.top() - 1)), -1) << c.what;
    // Only a short last line has an empty place after its last tile. The point goes two pixels
    // beyond the gap, into that place: with the tile ending at 109 and a gap of 10, the next would
    // start at 120 and the point is at 121.
    if (view->flow() == TileFlow::grid && c.count % columns != 0) {
        const QRect last = view->tileRect(c.count - 1);
        const QPoint past = rtl ? QPoint(last.left() - look.gap - 2, last.center().y())
                                : QPoint(last.right() + look.gap + 2, last.center().y());
        EXPECT_EQ(view->rowAt(past), -1) << c.what;
    }
    if (view->flow() == TileFlow::grid) {
        // A full line reaches the far margin: the tiles share the width.
        const QRect end = view->tileRect(columns - 1);
        // The poster grid is expected to leave a scroll bar's width free while the bar is hidden.
        // Once the bar shows, the viewport width already excludes it, so nothing more is taken
        // off. Right to left, the free room is on the left, at the far end of the line.
        const int reserved = view->verticalScrollBar()->isVisible() || c.view != View::posterGrid
                                 ? 0
                                 : view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                              view->verticalScrollBar());
        if (rtl)
            EXPECT_NEAR(end.left(), look.margins.left() + reserved, 1) << c.what;
        else
            EXPECT_NEAR(end.right() + 1, width - reserved - look.margins.right(), 1) << c.what;
    }
}

// With two columns, the 5 tiles of the narrow case make lines of 2, 2 and 1, which brings in the
// check past the last tile.
INSTANTIATE_TEST_SUITE_P(
    Table, TilePlaces,
    testing::Values(PlaceCase{"card grid", View::cardGrid, Qt::LeftToRight, 900, 23},
                    PlaceCase{"card grid, right to left", View::cardGrid, Qt::RightToLeft, 900, 23},
                    PlaceCase{"card grid, width of two", View::cardGrid, Qt::RightToLeft, 420, 5},
                    PlaceCase{"poster grid", View::posterGrid, Qt::LeftToRight, 700, 9},
                    PlaceCase{"poster grid, right to left", View::posterGrid, Qt::RightToLeft, 700, 9},
                    PlaceCase{"poster row", View::posterRow, Qt::LeftToRight, 900, 6},
                    PlaceCase{"poster row, right to left", View::posterRow, Qt::RightToLeft, 900, 6}));

TEST(TilePlaces, AStripScrollsSidewaysAndBringsTheKeyboardsTileIntoSight) {
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        PosterRow row(kDashboardRow);
        row.setLayoutDirection(direction);
        row.setItems(posters(20));
        // The strip gets the height it asks for, so the width of 500 is what cuts tiles off.
        row.resize(500, row.sizeHint().height());
        row.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        const int width = row.viewport()->width();
        // The last tile has to start out of sight, or pressing End would prove nothing about
        // scrolling.
        ASSERT_FALSE(row.viewport()->rect().contains(row.tileRect(19)));
        row.setFocus();
        QTest::keyClick(&row, Qt::Key_End);
        EXPECT_EQ(row.focusedRow(), 19);
        // The last tile whole in sight, its margin kept.
        const QRect last = row.tileRect(19);
        EXPECT_TRUE(row.viewport()->rect().contains(last));
        // Right to left the strip ends on the left, so the margin kept after the last tile is the
        // left one.
        if (direction == Qt::RightToLeft)
            EXPECT_EQ(last.left(), kDashboardRow.margins.left());
        else
            EXPECT_EQ(last.right() + 1, width - kDashboardRow.margins.right());
        EXPECT_EQ(row.rowAt(last.center()), 19);
        QTest::keyClick(&row, Qt::Key_Home);
        EXPECT_EQ(row.focusedRow(), 0);
        // Zero means the start of the strip in both directions, even where the first tile lies on
        // the right.
        EXPECT_EQ(row.horizontalScrollBar()->value(), 0);
    }
}

TEST(TilePlaces, AnEmbeddedGridIsAsTallAsItsLinesAndLeavesTheWheelToThePage) {
    auto* page = new QWidget;
    // Owns the page, which as parent deletes the layout and the grid. Neither of those may be
    // deleted separately.
    std::unique_ptr<QWidget> owner(page);
    auto* column = new QVBoxLayout(page);
    auto* grid = new CardGridView;
    grid->setEmbedded(true);
    grid->catalogue()->setEntries(entries(7));
    column->addWidget(grid);
    // The stretch takes the spare height of the 2000 pixel page. Without it the grid could be
    // given more than it needs and the comparison of heights would fail.
    column->addStretch(1);
    page->resize(900, 2000);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    // Division rounded up: 7 tiles in 4 columns give (7 + 3) / 4 = 2 lines. At least two are
    // required so that the height really depends on the wrapping.
    const int lines = (7 + grid->columns() - 1) / grid->columns();
    ASSERT_GE(lines, 2);
    const QRect last = grid->tileRect(6);
    EXPECT_NEAR(grid->heightForWidth(grid->width()), last.bottom() + 1 + kCardGridLook.margins.bottom(), 1);
    EXPECT_EQ(grid->height(), grid->heightForWidth(grid->width()));
    // An embedded grid does not scroll, so all its tiles count as visible.
    EXPECT_EQ(grid->visibleRows().size(), 7);
    // Growing the list grows the grid.
    grid->catalogue()->setEntries(entries(30));
    // `last` was taken with 7 tiles, so this compares the new height with the old one at the same
    // width.
    EXPECT_GT(grid->heightForWidth(grid->width()), last.bottom() + 1 + kCardGridLook.margins.bottom());

    QWheelEvent wheel(QPointF(grid->tileRect(0).center()), grid->mapToGlobal(grid->tileRect(0).center()).toPointF(),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event starts out accepted, so the false expected below has to come from its delivery. A
    // grid that kept the wheel would stop the page from scrolling under the mouse.
    wheel.setAccepted(true);
    QCoreApplication::sendEvent(grid->viewport(), &wheel);
    EXPECT_FALSE(wheel.isAccepted());
}

// ---- keys

struct KeyCase {
    const char* what;
    bool grid;
    Qt::LayoutDirection direction;
    // Reached by pressing the forward arrow this many times from tile 0, so it must be a row of
    // the ten tiles.
    int from;
    Qt::Key key;
    int expected; // the keyboard's tile afterwards; -1: the key went to the page, nothing moved
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.what;
}

class TileKeys : public testing::TestWithParam<KeyCase> {};

// Ten tiles, four a line in the grid:
//   0 1 2 3
//   4 5 6 7
//   8 9
TEST_P(TileKeys, MoveTheKeyboardsTileAsTheViewerSeesIt) {
    // The page is the parent of the tiles and catches what they ignore. A case thus shows two
    // things: where the keyboard's tile ends up and who took the key.
    const KeyCase& c = GetParam();
    KeyWitness page;
    page.setLayoutDirection(c.direction);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    PosterTiles* tiles = nullptr;
    if (c.grid) {
        // Only the tile width differs from kSearchGridLook. The gap of 14 is written out again in
        // the page width below, so a change to the look's gap must be made there too.
        TileLook look = kSearchGridLook;
        look.tileWidth = 100;
        tiles = new PosterGrid(look);
    } else {
        tiles = new PosterRow(kCastRow);
    }
    column->addWidget(tiles);
    tiles->setItems(posters(10));
    // Four tiles of 100 and three gaps, the grid's trailing gap and room for a scroll bar.
    page.resize(4 * 100 + 3 * 14 + 14 +
                    tiles->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tiles->verticalScrollBar()),
                900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    if (c.grid) {
        // The expected rows in the table rest on lines of four. With another count, Down from 1
        // would not lead to 5.
        ASSERT_EQ(tiles->columns(), 4);
    }
    // Home gives a known start. The forward arrow is Left when the layout runs right to left.
    QTest::keyClick(tiles, Qt::Key_Home);
    for (int i = 0; i < c.from; ++i)
        QTest::keyClick(tiles, c.direction == Qt::RightToLeft ? Qt::Key_Left : Qt::Key_Right);
    ASSERT_EQ(tiles->focusedRow(), c.from);

    // Created after the moves to the starting tile, so it records taps from the tested key alone.
    QSignalSpy taps(tiles, &PaintedTiles::tapped);
    QTest::keyClick(tiles, c.key);
    if (c.expected < 0) {
        EXPECT_EQ(tiles->focusedRow(), c.from) << c.what;
        // The list must hold this one key, which also shows that the Home and arrow presses before
        // it did not leak to the page.
        EXPECT_EQ(page.unhandled, QList<int>{c.key}) << c.what;
    } else {
        EXPECT_EQ(tiles->focusedRow(), c.expected) << c.what;
        // Holds as well when the tile cannot move: Left on tile 0 changes nothing, yet the grid
        // keeps the key.
        EXPECT_TRUE(page.unhandled.isEmpty()) << c.what;
    }
    EXPECT_TRUE(taps.isEmpty()) << c.what;
}

// Down from 7 would lead to 11, which does not exist, so the last tile, 9, is expected. Up from 2
// has no line above and goes to 0. A strip has no lines, so Up and Down are left to the page,
// while Left and Right stop at its ends.
INSTANTIATE_TEST_SUITE_P(
    Table, TileKeys,
    testing::Values(KeyCase{"grid: right", true, Qt::LeftToRight, 1, Qt::Key_Right, 2},
                    KeyCase{"grid: right wraps to the next line", true, Qt::LeftToRight, 3, Qt::Key_Right, 4},
                    KeyCase{"grid: left stops at the first", true, Qt::LeftToRight, 0, Qt::Key_Left, 0},
                    KeyCase{"grid: right to left, left goes on", true, Qt::RightToLeft, 1, Qt::Key_Left, 2},
                    KeyCase{"grid: right to left, right goes back", true, Qt::RightToLeft, 1, Qt::Key_Right, 0},
                    KeyCase{"grid: down a line", true, Qt::LeftToRight, 1, Qt::Key_Down, 5},
                    KeyCase{"grid: down from a column the last line lacks", true, Qt::LeftToRight, 7, Qt::Key_Down,
                            9},
                    KeyCase{"grid: up from the first line", true, Qt::LeftToRight, 2, Qt::Key_Up, 0},
                    KeyCase{"grid: end", true, Qt::LeftToRight, 2, Qt::Key_End, 9},
                    KeyCase{"grid: home", true, Qt::RightToLeft, 6, Qt::Key_Home, 0},
                    KeyCase{"grid: a letter is the page's", true, Qt::LeftToRight, 2, Qt::Key_A, -1},
                    KeyCase{"row: right", false, Qt::LeftToRight, 0, Qt::Key_Right, 1},
                    KeyCase{"row: right stops at the last", false, Qt::LeftToRight, 9, Qt::Key_Right, 9},
                    KeyCase{"row: right to left, left goes on", false, Qt::RightToLeft, 3, Qt::Key_Left, 4},
                    KeyCase{"row: end", false, Qt::RightToLeft, 3, Qt::Key_End, 9},
                    KeyCase{"row: down is the page's", false, Qt::LeftToRight, 3, Qt::Key_Down, -1},
                    KeyCase{"row: up is the page's", false, Qt::LeftToRight, 3, Qt::Key_Up, -1}));

TEST(TileKeys, EnterSpaceAndAClickOpenATileAndAClickMakesItTheKeyboardsTile) {
    PosterGrid grid(kSearchGridLook);
    grid.setItems(posters(6));
    grid.resize(700, 600);
    grid.show();
    grid.activateWindow();
    // Active and not merely exposed: hasFocus() below is true only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    QSignalSpy taps(&grid, &PaintedTiles::tapped);
    // Mouse events go to the viewport, because tileRect answers in its coordinates.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.tileRect(4).center());
    ASSERT_EQ(taps.size(), 1);
    EXPECT_EQ(taps[0][0].toInt(), 4);
    EXPECT_TRUE(grid.hasFocus());
    EXPECT_EQ(grid.focusedRow(), 4);
    // Key_Return is the main key and Key_Enter the one on the number pad. One click and three keys
    // make the 4 taps expected next.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        QTest::keyClick(&grid, key);
    ASSERT_EQ(taps.size(), 4);
    EXPECT_EQ(taps[3][0].toInt(), 4);

    // Pressed on one tile and let go on another, or on the gap: nothing opens.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, grid.tileRect(1).center());
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, grid.tileRect(2).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                      QPoint(grid.tileRect(1).right() + kSearchGridLook.gap / 2, grid.tileRect(1).center().y()));
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, grid.tileRect(3).center());
    // Still 4 after three gestures: a press and release on different tiles, a click in the gap and
    // a right click.
    EXPECT_EQ(taps.size(), 4);

    // A new list keeps the keyboard's tile within it.
    grid.setItems(posters(2));
    // Two tiles leave 1 as the highest row. With no tiles the row must become -1, so that Return
    // finds nothing to open.
    EXPECT_EQ(grid.focusedRow(), 1);
    grid.setItems({});
    EXPECT_EQ(grid.focusedRow(), -1);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(taps.size(), 4);
}

// ---- the mouse

TEST(TileHover, FollowsTheMouseAndShowsTheHandOverTilesOnly) {
    PosterGrid grid(kFilmGridLook);
    grid.setItems(posters(5));
    grid.resize(700, 600);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QTest::mouseMove(grid.viewport(), grid.tileRect(2).center());
    EXPECT_EQ(grid.hoveredRow(), 2);
    EXPECT_EQ(grid.viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Two pixels past the tile's last one is inside the gap, so the hover has to end without the
    // mouse leaving the view.
    QTest::mouseMove(grid.viewport(), QPoint(grid.tileRect(2).right() + 2, grid.tileRect(2).center().y()));
    EXPECT_EQ(grid.hoveredRow(), -1);
    EXPECT_EQ(grid.viewport()->cursor().shape(), Qt::ArrowCursor);
    // Hovers a tile again first. Otherwise the row would already be -1 and the leave event would
    // have nothing to clear.
    QTest::mouseMove(grid.viewport(), grid.tileRect(0).center());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(grid.viewport(), &leave);
    EXPECT_EQ(grid.hoveredRow(), -1);
}

// ---- pictures

class TilePictures : public testing::Test {
protected:
    void SetUp() override {
        server.start();
        // Every picture hangs: what is in flight is exactly what the views want.
        server.setFault("*", fake::Fault::of(fake::Fault::Kind::Hang));
        // The views are not handed this loader and reach it on their own, so it has to exist
        // before a test builds them.
        loader = std::make_unique<ImageLoader>(cacheDir.path());
    }
    void TearDown() override {
        server.clearFaults();
        server.stop();
    }
    // A set drops order and repeats: the question is which pictures were requested, not how often.
    QSet<QString> asked() const {
        QSet<QString> paths;
        for (const fake::RecordedRequest& r : server.requests())
            paths.insert(QString::fromStdString(r.path));
        return paths;
    }

    // Members are destroyed in reverse order, so the loader goes before the cache folder it uses,
    // and the server goes last.
    fake::FakeServer server;
    TempSupportDir cacheDir;
    std::unique_ptr<ImageLoader> loader;
};

TEST_F(TilePictures, AStripAsksOnlyForTheTilesInSightOfItsPage) {
    // A strip below the fold of a short page: nothing of it is in sight.
    QWidget page;
    page.resize(700, 300);
    auto* row = new PosterRow(kDashboardRow, &page);
    row->setItems(posters(30, server.baseUrl()));
    row->setGeometry(0, 0, 700, row->sizeHint().height());
    auto* hidden = new PosterRow(kDashboardRow, &page);
    // The extra path "/below" sets this strip's requests apart, so a single one would fail the
    // comparison at the end.
    hidden->setItems(posters(30, server.baseUrl() + QStringLiteral("/below")));
    hidden->setGeometry(0, 400, 700, row->sizeHint().height());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QList<int> first = row->visibleRows();
    ASSERT_FALSE(first.isEmpty());
    // Fewer than 8 of 30 tiles shows that the strip is wider than the page and that only part of
    // it wants pictures.
    ASSERT_LT(first.size(), 8);
    EXPECT_TRUE(hidden->visibleRows().isEmpty());
    ASSERT_TRUE(waitUntil([&]() { return loader->loadsInFlight() == first.size(); }));

    row->horizontalScrollBar()->setValue(row->horizontalScrollBar()->maximum());
    const QList<int> last = row->visibleRows();
    ASSERT_FALSE(last.isEmpty());
    // The two ranges must not overlap. A load kept from the first would then come on top of
    // `last.size()` and hold the count too high.
    EXPECT_GT(last.first(), first.last());
    ASSERT_TRUE(waitUntil([&]() { return loader->loadsInFlight() == last.size(); }));
    // Nothing between the two views, nor anything of the strip out of sight, was asked for.
    QSet<QString> seen;
    for (const QList<int>& rows : {first, last}) {
        for (int i : rows)
            seen.insert(QStringLiteral("/img/%1.png").arg(i));
    }
    // Asks whether `asked()` is a subset of `seen`. Equality would be too strict, as a load
    // cancelled early may not have reached the server.
    EXPECT_TRUE(seen.contains(asked())) << asked().values().join(u' ').toStdString();
    row->hide();
    // No picture is delivered here, so the count falls because hiding the strip gives up its
    // loads.
    EXPECT_TRUE(waitUntil([&]() { return loader->loadsInFlight() == 0; }));
}
