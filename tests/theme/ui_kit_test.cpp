/*
 * Checks the shared interface parts: placeholders that shimmer while content loads, the branded
 * loading and error views, and the right-click menu. The shimmer tests go from the pure functions
 * for phase and colour to the running clock, a single instance that starts and stops with the
 * number of visible placeholders. The menu tests share RegionFixture, whose actions write their
 * labels into a list, so a test clicks, fetches the popup through QApplication and then reads
 * which action ran. The active popup belongs to the whole application, so a test that opens one
 * also gets rid of it.
 */
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/context_menu.h"
#include "widgets/ui_kit.h"

#include "test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::spin;
using testing_support::waitUntil;

// One point on the wave: the time since its start and the phase, from 0 to 1, expected then.
struct PhaseCase {
    qint64 elapsedMs;
    double phase;
};

class ShimmerPhase : public testing::TestWithParam<PhaseCase> {};

TEST_P(ShimmerPhase, IsATriangleWaveOverTwoPointTwoSeconds) {
    // The phase rises for 1100 ms and falls for the next 1100, so 1650 ms is halfway down and
    // gives 0.5. The tolerance covers floating-point error only.
    EXPECT_NEAR(SharedShimmerTicker::phaseAt(GetParam().elapsedMs), GetParam().phase, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, ShimmerPhase,
                         testing::Values(PhaseCase{0, 0.0}, PhaseCase{550, 0.5}, PhaseCase{1100, 1.0},
                                         PhaseCase{1650, 0.5}, PhaseCase{2200, 0.0}, PhaseCase{2750, 0.5},
                                         PhaseCase{220, 0.2}, PhaseCase{4400 + 1100, 1.0}));

TEST(ShimmerColour, PulsesOnSurfaceOverSurface) {
    const AppPalette& p = paletteFor(u"kestrova");
    // surface #1C1C30 under white: 5 % at phase 0, 15 % at phase 1 for boxes; 6 % to 18 % for pictures.
    auto expected = [&p](double a) {
        // White blended over the surface, channel by channel. For a = 0.05 the red is 28 * 0.95 +
        // 255 * 0.05 = 39.35, rounded to 39.
        return QColor(qRound(0x1C * (1 - a) + 255 * a), qRound(0x1C * (1 - a) + 255 * a),
                      qRound(0x30 * (1 - a) + 255 * a));
    };
    EXPECT_EQ(shimmerColor(p, kBoxShimmer, 0.0), expected(0.05));
    EXPECT_EQ(shimmerColor(p, kBoxShimmer, 1.0), expected(0.15));
    EXPECT_EQ(shimmerColor(p, kPictureShimmer, 0.0), expected(0.06));
    EXPECT_EQ(shimmerColor(p, kPictureShimmer, 1.0), expected(0.18));
}

TEST(ShimmerClock, RunsOnlyWhileAPlaceholderIsShown) {
    SharedShimmerTicker& ticker = SharedShimmerTicker::instance();
    // The clock is shared by the process, so a placeholder left visible by an earlier test would
    // spoil the counts below.
    ASSERT_EQ(ticker.listenerCount(), 0);
    EXPECT_FALSE(ticker.isRunning());
    const double before = ticker.phase();
    // Gives a timer that is still running the chance to move the phase between the two readings.
    QCoreApplication::processEvents();
    EXPECT_EQ(ticker.phase(), before);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* box = new ShimmerBox(40, 8, &window);
    auto* picture = new SharedShimmer(&window);
    column->addWidget(box);
    column->addWidget(picture);
    window.resize(200, 200);
    QSignalSpy ticks(&ticker, &SharedShimmerTicker::phaseChanged);
    window.show();
    // Read straight after show() without an event loop in between, so placeholders have to
    // register while they are being shown.
    EXPECT_TRUE(ticker.isRunning());
    EXPECT_EQ(ticker.listenerCount(), 2);
    EXPECT_EQ(box->height(), 40);
    // One clock for both placeholders: one announcement per tick, never one per placeholder.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&]() { return ticks.count() >= 5; }, 10000));
    // At most the ticks that fit into the elapsed time, plus 2 as allowance. With a timer for each
    // placeholder the count would be about twice as high.
    EXPECT_LE(ticks.count(), clock.elapsed() / tokens::kMotion.shimmerTickMs + 2);

    // Hiding and deleting must both take a placeholder off the count; the clock stops only when
    // the last one goes.
    picture->hide();
    EXPECT_EQ(ticker.listenerCount(), 1);
    EXPECT_TRUE(ticker.isRunning());
    delete box;
    EXPECT_EQ(ticker.listenerCount(), 0);
    EXPECT_FALSE(ticker.isRunning());
    const double frozen = ticker.phase();
    QCoreApplication::processEvents();
    EXPECT_EQ(ticker.phase(), frozen);
}

struct GridCase {
    bool landscape;
    double ratio; // width / height
};

class SkeletonGridShape : public testing::TestWithParam<GridCase> {};

TEST_P(SkeletonGridShape, ShowsNineTilesOfTheSectionShape) {
    SkeletonGrid grid(200, 12, GetParam().landscape);
    // Inside the margins 900 - 48 = 852 px are left. Four columns would need tiles of (852 - 36) /
    // 4 = 204 px, above the limit of 200, so there are five of (852 - 48) / 5 = 160.8.
    grid.resize(900, 1400);
    grid.show();
    const QList<SkeletonTile*> tiles = grid.tiles();
    ASSERT_EQ(tiles.size(), 9);
    EXPECT_EQ(tiles[0]->geometry().topLeft(), QPoint(24, 8));
    for (SkeletonTile* tile : tiles) {
        EXPECT_LE(tile->width(), 200);
        // Sizes are whole pixels, so the quotient can miss the exact ratio slightly.
        EXPECT_NEAR(double(tile->width()) / tile->height(), GetParam().ratio, 0.03);
        const QList<ShimmerBox*> boxes = tile->findChildren<ShimmerBox*>();
        ASSERT_EQ(boxes.size(), 3);
        // The 30 px taken off hold the two lower boxes, 11 + 9, and leave 10 for the gaps.
        EXPECT_EQ(boxes[0]->height(), tile->height() - 30);
        EXPECT_EQ(boxes[1]->height(), 11);
        EXPECT_EQ(boxes[2]->height(), 9);
        EXPECT_EQ(boxes[2]->width(), qRound(tile->width() * 0.6));
        EXPECT_EQ(boxes[2]->x(), 0);
    }
    // Five columns of equal tiles with 12 px between them fill the row inside the 24 px margins.
    EXPECT_EQ(tiles[5]->y(), tiles[0]->y() + tiles[0]->height() + 12);
    // QRect::right() is the last pixel inside, so a tile that ends exactly at 876 gives 875, which
    // the tolerance of 1 allows.
    EXPECT_NEAR(tiles[4]->geometry().right(), 900 - 24, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SkeletonGridShape,
                         testing::Values(GridCase{true, 16.0 / 11.0}, GridCase{false, 10.0 / 17.0}));

TEST(BrandedWidgets, ShowTheirTextsAndOptionalParts) {
    BrandedLoader loader(QStringLiteral("Loading episodes…"));
    EXPECT_EQ(loader.message(), QStringLiteral("Loading episodes…"));
    EXPECT_NE(loader.findChild<CircularProgress*>(), nullptr);

    // Made without a parent; the state view becomes its parent, as checked below, so nothing here
    // deletes it.
    auto* retry = new QPushButton(QStringLiteral("Retry"));
    BrandedState state(glyph::error, QStringLiteral("Movies didn’t load"), QString(), retry);
    state.resize(400, 400);
    state.show();
    EXPECT_EQ(state.title(), QStringLiteral("Movies didn’t load"));
    const QList<QLabel*> labels = state.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    // The label exists even without a message and is only hidden, so setMessage can show it later.
    EXPECT_FALSE(labels[2]->isVisible()); // no message
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(retry->parentWidget(), &state);
    EXPECT_NEAR(labels[1]->font().pointSizeF(), 16 * currentUiScale(), 0.01);
    state.setMessage(QStringLiteral("It may have timed out."));
    EXPECT_TRUE(labels[2]->isVisible());
    // 60 % of full opacity: 255 * 0.6 = 153.
    EXPECT_EQ(labels[2]->palette().color(QPalette::WindowText).alpha(), qRound(255 * 0.6));
}

namespace {

struct RegionFixture {
    QWidget window;
    QLabel* child = nullptr;
    ContextMenuRegion* region = nullptr;
    // Labels of the actions that ran, in order.
    QStringList ran;

    explicit RegionFixture(bool withActions) {
        child = new QLabel(QStringLiteral("card"));
        child->setMinimumSize(160, 120);
        QList<ContextMenuAction> actions;
        if (withActions) {
            for (const char* name : {"play", "favourite", "details"}) {
                const QString label = QString::fromLatin1(name);
                // label is captured by value because the action runs long after this pass of the
                // loop. this gives access to ran, so the fixture must outlive the menu.
                actions.append({label, glyph::play, [this, label]() { ran.append(label); }});
            }
        }
        region = new ContextMenuRegion(child, actions, &window);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(region);
        window.resize(600, 500);
        window.show();
    }
};

PopupMenu* openPopup() {
    return qobject_cast<PopupMenu*>(QApplication::activePopupWidget());
}

} // namespace

TEST(ContextMenuRegion, RightClickOpensTheMenuAtThePointerAndChoosingRunsTheAction) {
    RegionFixture f(true);
    QTest::mouseClick(f.child, Qt::RightButton, {}, QPoint(30, 20));
    PopupMenu* menu = openPopup();
    ASSERT_NE(menu, nullptr);
    // The click is given in the child's coordinates, a popup's position in screen coordinates.
    EXPECT_EQ(menu->pos(), f.child->mapToGlobal(QPoint(30, 20)));
    ASSERT_EQ(menu->rows().size(), 3);
    for (QAbstractButton* row : menu->rows())
        EXPECT_EQ(row->height(), 48);
    EXPECT_EQ(menu->rows()[1]->text(), QStringLiteral("favourite"));
    // Turns null when the menu is deleted, which may need a turn of the event loop; a raw pointer
    // would just dangle.
    QPointer<PopupMenu> guard(menu);
    QTest::mouseClick(menu->rows()[1], Qt::LeftButton);
    EXPECT_EQ(f.ran, QStringList{QStringLiteral("favourite")});
    EXPECT_TRUE(waitUntil([&]() { return guard.isNull(); }));
}

TEST(ContextMenuRegion, EscapeClosesWithoutRunningAnything) {
    RegionFixture f(true);
    QTest::mouseClick(f.child, Qt::RightButton, {}, QPoint(5, 5));
    PopupMenu* menu = openPopup();
    ASSERT_NE(menu, nullptr);
    QPointer<PopupMenu> guard(menu);
    QTest::keyClick(menu->rows()[0], Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&]() { return guard.isNull(); }));
    // Checked after the menu is gone, so an action set off by closing would be noticed too.
    EXPECT_TRUE(f.ran.isEmpty());
    // A left click on the child is not a menu request.
    QTest::mouseClick(f.child, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(openPopup(), nullptr);
}

TEST(ContextMenuRegion, NearTheWindowEdgeTheMenuStaysInside) {
    RegionFixture f(true);
    // Three rows of 48 px need at least 144 px, so a menu opened this close to the corner has to
    // be moved to fit.
    const QPoint corner(f.child->width() - 2, f.child->height() - 2);
    QTest::mouseClick(f.child, Qt::RightButton, {}, corner);
    PopupMenu* menu = openPopup();
    ASSERT_NE(menu, nullptr);
    const QRect windowRect(f.window.mapToGlobal(QPoint(0, 0)), f.window.size());
    EXPECT_TRUE(windowRect.contains(menu->frameGeometry())) << menu->y();
    // Left open, it would be what openPopup() finds in the next test.
    menu->close();
}

TEST(ContextMenuRegion, WithoutActionsRightClicksAreIgnored) {
    RegionFixture f(false);
    QTest::mouseClick(f.child, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(openPopup(), nullptr);
    EXPECT_EQ(f.region->child(), f.child);
}
