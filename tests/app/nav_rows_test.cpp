// The sidebar's entries and the library's category rows are one kind of navigation row: in every state
// they paint the same ground and the same selection bar.
#include "app/sidebar.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "views/library_rail.h"
#include "widgets/catalogue_model.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QSize kRow{240, 40};
// An opaque ground under both paintings; a pixel that still has this colour was not painted on.
const QColor kUnder = rgbHex(0x202020);
// Above the text and the icon, beside the bar.
const QPoint kGround{kRow.width() * 6 / 10, 4};
// The middle of the left edge, (0, 20), where a left-to-right row has its selection bar.
const QPoint kBar{0, kRow.height() / 2};

struct Case {
    const char* name;
    bool selected;
    bool hovered;
};

class NavRowsTest : public testing::TestWithParam<Case> {
protected:
    // Both paintings and the accent colour in the assertions depend on the current palette, so it
    // is set before each case.
    void SetUp() override { applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true); }

    static QImage blank() {
        QImage image(kRow, QImage::Format_ARGB32_Premultiplied);
        image.fill(kUnder);
        return image;
    }

    // Paints a real sidebar entry that is never shown; hover is brought about by sending it the
    // enter event.
    static QImage sidebarEntry(const Case& c) {
        NavItem item(QStringLiteral("Live TV"), glyph::liveTv);
        item.resize(kRow);
        item.setSelected(c.selected);
        if (c.hovered) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&item, &enter);
        }
        QImage image = blank();
        // DrawChildren without DrawWindowBackground keeps Qt from filling the image first, so
        // kUnder stays visible beneath a translucent tint.
        item.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // Paints a category row through its delegate without a view, so the test fills in the style
    // option that a view would supply.
    static QImage railRow(const Case& c) {
        CategoryModel model;
        // Selection comes from the model, by the key given as second argument; the option never
        // carries State_Selected.
        model.setRows({{QStringLiteral("News"), QStringLiteral("News"), 12}},
                      c.selected ? QStringLiteral("News") : QString());
        RailRowDelegate delegate;
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(), kRow);
        option.direction = Qt::LeftToRight;
        if (c.hovered)
            option.state |= QStyle::State_MouseOver;
        QImage image = blank();
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0));
        return image;
    }
};

TEST_P(NavRowsTest, SidebarEntryAndCategoryRowLookAlike) {
    const Case c = GetParam();
    const QImage entry = sidebarEntry(c);
    const QImage row = railRow(c);
    EXPECT_EQ(entry.pixelColor(kGround), row.pixelColor(kGround)) << c.name;
    EXPECT_EQ(entry.pixelColor(kBar), row.pixelColor(kBar)) << c.name;
    // What each state shows at all: a tint or a wash over what is beneath, a bar only when chosen.
    EXPECT_EQ(entry.pixelColor(kGround) != kUnder, c.selected || c.hovered) << c.name;
    // Only the sidebar entry is checked against fixed expectations, as the equalities above extend
    // them to the category row. For "hovered" the ground differs from kUnder while the bar pixel
    // is not the accent.
    EXPECT_EQ(entry.pixelColor(kBar) == currentPalette().accent, c.selected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(States, NavRowsTest,
                         testing::Values(Case{"plain", false, false}, Case{"hovered", false, true},
                                         Case{"selected", true, false},
                                         Case{"selected and hovered", true, true}),
                         [](const testing::TestParamInfo<Case>& instance) {
                             // Test names may hold only letters, digits and underscores, so
                             // "selected and hovered" becomes "selected_and_hovered".
                             std::string name = instance.param.name;
                             for (char& ch : name)
                                 if (ch == ' ')
                                     ch = '_';
                             return name;
                         });

} // namespace
