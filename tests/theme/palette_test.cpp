/*
 * Checks the colour themes from their raw values to what ends up on screen. The palettes are
 * compared with a fixed table, then turned into ThemeData, whose derived colours and contrast
 * ratios are checked, and then applied to live widgets to see colours, fonts and the blend overlay
 * change. The last test covers the icon font. applyTheme changes the whole application, so tests
 * that alter the scale put 1.0 back at the end.
 */
#include "theme/app_theme.h"
#include "theme/icons.h"

#include "test_env.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using testing_support::spin;
using testing_support::waitUntil;

namespace {

// One theme as plain literals. The colours are 24-bit RGB numbers without alpha, and the list the
// test builds from an AppPalette has to follow the same order.
struct PaletteRow {
    const char* id;
    const char* name;
    unsigned
        colours[9]; // background, sidebar, surface, surfaceRaised, outline, text, textMuted, accent, accent2
};

// Rows stand in the order of kAppPalettes, because the comparison goes by index and not by id.
const PaletteRow kExpected[] = {
    {"default",
     "Midnight (default)",
     {0x0B0D14, 0x11141D, 0x161A24, 0x1D222E, 0x252B38, 0xE8EBF2, 0x8B93A7, 0x5B8CFF, 0x3F6FE0}},
    {"kestrova",
     "Kestrova",
     {0x13131F, 0x1A1A2E, 0x1C1C30, 0x242440, 0x2E2E48, 0xFFFFFF, 0x9AA0B5, 0xFF6B35, 0xF7931E}},
    {"vantorix",
     "Vantorix",
     {0x030712, 0x0A1628, 0x111D35, 0x162544, 0x243456, 0xF1F5F9, 0x94A3B8, 0x00D4FF, 0x0099CC}},
    {"darkgreen",
     "Dark Green",
     {0x0A0F0C, 0x0F1A14, 0x11231A, 0x172E22, 0x214233, 0xEAF5EE, 0x8FB3A0, 0x00C853, 0x009D40}},
};

// Renders the widget and takes the pixel at half the width in row 3, close to the top edge and so
// clear of a caption drawn in the middle.
QColor centreColour(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, 3);
}

// The tolerance holds for each channel by itself: with 6, a red of 0xFF matches down to 0xF9, and
// a single channel further off is enough to fail.
bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(AppPalettes, HoldTheFourThemesInDropDownOrderWithExactOpaqueColours) {
    // Has to stop the test on failure, as the loop uses the same index on kExpected and a fifth
    // palette would read past its four rows.
    ASSERT_EQ(kAppPalettes.size(), 4u);
    for (size_t i = 0; i < kAppPalettes.size(); ++i) {
        const AppPalette& p = kAppPalettes[i];
        const PaletteRow& row = kExpected[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(p.id.toString(), QString::fromUtf8(row.id));
        EXPECT_EQ(p.name.toString(), QString::fromUtf8(row.name));
        const QColor colours[] = {p.background, p.sidebar,   p.surface, p.surfaceRaised, p.outline,
                                  p.text,       p.textMuted, p.accent,  p.accent2};
        for (int c = 0; c < 9; ++c) {
            // rgb() carries alpha in its top byte, so the mask leaves the 24 bits the table holds.
            // Alpha is checked on the next line.
            EXPECT_EQ(colours[c].rgb() & 0xFFFFFF, row.colours[c]) << "colour " << c;
            EXPECT_EQ(colours[c].alpha(), 255);
        }
        EXPECT_EQ(p.iconAsset.toString(), QStringLiteral("assets/app_icon.png"));
    }
}

TEST(PaletteFor, MatchesTheIdOrFallsBackToMidnight) {
    EXPECT_EQ(paletteFor(u"darkgreen").name.toString(), QStringLiteral("Dark Green"));
    EXPECT_EQ(paletteFor(u"vantorix").accent, rgbHex(0x00D4FF));
    // "Kestrova" differs from a real id only in its capital letter, so this also shows that the
    // match is case-sensitive.
    for (QStringView unknown : {QStringView(u"nope"), QStringView(u""), QStringView(u"Kestrova")})
        EXPECT_EQ(paletteFor(unknown).accent, rgbHex(0x5B8CFF));
    // No preference means the orange theme, not the palette named "Midnight (default)".
    EXPECT_EQ(paletteFor(kDefaultThemeId).accent, rgbHex(0xFF6B35));
    auto settings = testing_support::isolatedSettings(testing_support::TempSupportDir().path());
    // Nothing has been stored, so theme() gives its default, which must lead to kestrova and not
    // to the fallback for unknown ids.
    EXPECT_EQ(paletteFor(settings->theme()).id.toString(), QStringLiteral("kestrova"));
}

TEST(ThemeData, DerivesTheStandardControlColours) {
    for (const AppPalette& p : kAppPalettes) {
        const ThemeData d = p.toThemeData();
        EXPECT_EQ(d.scheme.primary, p.accent);
        EXPECT_EQ(d.scheme.onPrimary, QColor(Qt::black));
        EXPECT_EQ(d.scheme.secondary, p.accent2);
        EXPECT_EQ(d.scheme.error, rgbHex(0xCF6679));
        EXPECT_EQ(d.scheme.onSurface, p.text);
        // The same constant for each theme, unlike canvas, which carries the palette's own
        // background.
        EXPECT_EQ(d.scheme.background, rgbHex(0x121212));
        EXPECT_EQ(d.canvas, p.background);
        EXPECT_EQ(d.divider, p.outline);
        EXPECT_EQ(d.filledButtonBackground, p.accent);
        EXPECT_EQ(d.sliderInactive.alpha(), 61);
        EXPECT_EQ(d.fieldFill, p.surfaceRaised);
        EXPECT_EQ(d.popupBackground, p.surfaceRaised);
        EXPECT_EQ(d.card, p.surface);
    }
}

TEST(ThemeData, EveryThemeReadsAtTheContrastTextAndControlsNeed) {
    // Contrast ratios of colour pairs known from the guidelines' own examples.
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    // White on black is 1.05 / 0.05 = 21 and would come out right even with a wrong gamma curve. A
    // mid grey would not, so it tests the luminance step.
    EXPECT_NEAR(contrastRatio(rgbHex(0x777777), Qt::white), 4.48, 0.01);
    // The lighter colour is divided by the darker one whichever comes first, so the table below
    // need not care which of a pair is front or back.
    EXPECT_NEAR(contrastRatio(Qt::white, rgbHex(0x777777)), contrastRatio(rgbHex(0x777777), Qt::white), 1e-12);

    // Names two ThemeData fields by pointer to member, so one table serves each theme: d.*front
    // reads the field from whichever ThemeData is at hand.
    struct Pair {
        const char* what;
        QColor ThemeData::*front = nullptr;
        QColor ThemeData::*back = nullptr;
        // Text pairs leave this out and get the text limit; the border and slider rows name
        // kControlContrast instead.
        double least = kTextContrast;
    };
    const Pair pairs[] = {
        {"filled button text on its background", &ThemeData::filledButtonForeground,
         &ThemeData::filledButtonBackground},
        {"text on the screen", &ThemeData::text, &ThemeData::canvas},
        {"text on cards", &ThemeData::text, &ThemeData::card},
        {"text in fields", &ThemeData::text, &ThemeData::fieldFill},
        {"hints on cards", &ThemeData::textMuted, &ThemeData::card},
        {"hints in fields", &ThemeData::textMuted, &ThemeData::fieldFill},
        {"snack bar text", &ThemeData::snackForeground, &ThemeData::snackBackground},
        {"outlined button text on the screen", &ThemeData::outlinedButtonForeground, &ThemeData::canvas},
        {"focused field border", &ThemeData::fieldFocusBorder, &ThemeData::fieldFill, kControlContrast},
        {"slider and progress on the screen", &ThemeData::sliderActive, &ThemeData::canvas, kControlContrast},
    };
    for (const AppPalette& p : kAppPalettes) {
        const ThemeData d = p.toThemeData();
        for (const Pair& pair : pairs) {
            const double ratio = contrastRatio(d.*pair.front, d.*pair.back);
            EXPECT_GE(ratio, pair.least) << p.id.toString().toStdString() << ": " << pair.what << " "
                                         << (d.*pair.front).name().toStdString() << " on "
                                         << (d.*pair.back).name().toStdString();
        }
        // The selected sidebar entry and the accent on the sidebar.
        EXPECT_GE(contrastRatio(p.accent, p.sidebar), kControlContrast) << p.id.toString().toStdString();
    }
}

TEST(ApplyTheme, RecoloursLiveWidgetsInPlace) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* filled = new QPushButton(QStringLiteral("Play"), &window);
    filled->setProperty("variant", QStringLiteral("filled"));
    auto* label = new QLabel(QStringLiteral("Title"), &window);
    auto* muted = new QLabel(QStringLiteral("hint"), &window);
    // This style is what makes the label muted; the plain label beside it is expected to keep the
    // full text colour.
    setTextStyle(muted, TextStyle::bodySmall);
    row->addWidget(filled);
    row->addWidget(label);
    row->addWidget(muted);
    window.resize(400, 80);
    window.show();

    // The widgets are made once, outside the loop, so a colour left over from the pass before
    // would fail the comparison.
    for (const AppPalette& p : {paletteFor(u"kestrova"), paletteFor(u"darkgreen"), paletteFor(u"vantorix")}) {
        SCOPED_TRACE(p.id.toString().toStdString());
        // The last argument reduces motion, so no blend overlay lies over the window and the new
        // colours can be read at once.
        applyTheme(*qApp, p, 1.0, true);
        EXPECT_EQ(currentPalette().id, p.id);
        EXPECT_TRUE(near(centreColour(filled), p.accent)) << centreColour(filled).name().toStdString();
        EXPECT_EQ(label->palette().color(QPalette::WindowText), p.text);
        EXPECT_EQ(muted->palette().color(QPalette::WindowText), p.textMuted);
        EXPECT_EQ(window.palette().color(QPalette::Window), p.background);
    }
}

TEST(ApplyTheme, ScaleChangesTextSizesOnly) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(24, 8, 24, 8);
    auto* plain = new QLabel(QStringLiteral("body"), &window);
    auto* title = new QLabel(QStringLiteral("title"), &window);
    setTextStyle(title, TextStyle::titleLarge);
    auto* box = new QWidget(&window);
    // The fixed box and the explicit margins are measures that must come out the same at each
    // scale.
    box->setFixedSize(64, 20);
    row->addWidget(plain);
    row->addWidget(title);
    row->addWidget(box);
    window.show();
    const AppPalette& p = paletteFor(u"kestrova");

    // Going up to 1.3 and then down to 0.9 would reveal a factor applied to an already scaled
    // font: 13.5 * 1.3 * 0.9 is 15.795, while the right size is 13.5 * 0.9 = 12.15.
    for (double scale : {1.0, 1.3, 0.9}) {
        SCOPED_TRACE(scale);
        applyTheme(*qApp, p, scale, true);
        EXPECT_DOUBLE_EQ(currentUiScale(), scale);
        EXPECT_NEAR(plain->font().pointSizeF(), 13.5 * scale, 0.01);
        EXPECT_NEAR(title->font().pointSizeF(), 18 * scale, 0.01);
        EXPECT_EQ(title->font().weight(), QFont::DemiBold);
        EXPECT_EQ(box->size(), QSize(64, 20));
        EXPECT_EQ(row->contentsMargins(), QMargins(24, 8, 24, 8));
        EXPECT_EQ(title->font().families().front(), QStringLiteral("Segoe UI"));
    }
    applyTheme(*qApp, p, 1.0, true);
}

TEST(ApplyTheme, BlendsFromTheOldPictureUnlessMotionIsReduced) {
    QWidget window;
    window.resize(200, 120);
    window.show();
    // Brings the application to a known theme, so that the next call is a real change of palette.
    applyTheme(*qApp, paletteFor(u"kestrova"), 1.0, true);
    ASSERT_EQ(window.findChild<QWidget*>(QStringLiteral("themeBlend")), nullptr);

    // A real change as well, but with motion reduced no overlay may appear.
    applyTheme(*qApp, paletteFor(u"vantorix"), 1.0, true);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("themeBlend")), nullptr);

    applyTheme(*qApp, paletteFor(u"darkgreen"), 1.0, false);
    // Looked up by object name among the window's children. It has to be there as soon as
    // applyTheme returns and cover the whole window.
    QWidget* overlay = window.findChild<QWidget*>(QStringLiteral("themeBlend"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), window.rect());
    // findChild also finds hidden widgets, so null means that the overlay has left the window and
    // is not merely invisible.
    EXPECT_TRUE(waitUntil([&]() { return !window.findChild<QWidget*>(QStringLiteral("themeBlend")); }, 2000));

    // The same theme again is no change: nothing to blend.
    applyTheme(*qApp, paletteFor(u"darkgreen"), 1.15, false);
    // Only the scale differs here, 1.15 against 1.0, and motion is allowed, so the blend depends
    // on the palette changing.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("themeBlend")), nullptr);
    applyTheme(*qApp, paletteFor(u"kestrova"), 1.0, true);
}

TEST(Icons, DrawGlyphsFromTheEmbeddedFontByCodepointOrName) {
    ASSERT_FALSE(iconFontFamily().isEmpty());
    const QImage byCode = iconPixmap(glyph::search, Qt::white, 24).toImage();
    const QImage byName = iconPixmap(QStringLiteral("search"), Qt::white, 24).toImage();
    int inked = 0;
    for (int y = 0; y < byCode.height(); ++y) {
        for (int x = 0; x < byCode.width(); ++x)
            inked += qAlpha(byCode.pixel(x, y)) > 128;
    }
    // Counts pixels more than half opaque. Asking for more than 20 rules out an empty picture
    // without tying the test to how edges are smoothed.
    EXPECT_GT(inked, 20);
    EXPECT_EQ(byCode, byName);
    // If the font lacked both glyphs, the two pictures could show the same replacement box; this
    // comparison would catch it.
    EXPECT_NE(byCode, iconPixmap(glyph::home, Qt::white, 24).toImage());
    EXPECT_FALSE(icon(glyph::settings, Qt::white, 18).isNull());
}
