#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>
#include <QStringView>

#include <array>

class QApplication;
class QPainter;
class QRectF;
class QWidget;

// An opaque colour from 0xRRGGBB.
constexpr QColor rgbHex(unsigned hex) {
    return QColor(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
}
// The colour with its alpha replaced by a fraction of full opacity.
QColor withOpacity(QColor color, double opacity);
// The contrast ratio of two opaque colours, 1 to 21 (WCAG 2 relative luminance).
double contrastRatio(const QColor& a, const QColor& b);
// The least contrast for normal-size text, and for controls and large text.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kControlContrast = 3.0;

struct ColorScheme {
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface, outline,
        background, onBackground;
};

// Interface-wide colours of the standard controls, derived from one palette.
struct ThemeData {
    ColorScheme scheme;
    QColor canvas; // screen background
    QColor divider;
    QColor text, textMuted; // body and display texts; small labels and hints
    QColor fieldFill, fieldBorder, fieldFocusBorder;
    QColor sliderActive, sliderInactive, sliderHalo;
    QColor filledButtonBackground, filledButtonForeground;
    QColor outlinedButtonForeground, outlinedButtonBorder;
    QColor popupBackground, popupBorder;
    QColor snackBackground, snackForeground;
    QColor progress;
    QColor card, dialog, sheet;
};

// One colour theme.
struct AppPalette {
    QStringView id;
    QStringView name;
    QColor background, sidebar, surface, surfaceRaised, outline, text, textMuted, accent, accent2;
    QStringView iconAsset;

    // Interface-wide settings of the standard controls for this palette.
    ThemeData toThemeData() const;
};

// The themes in drop-down order.
inline constexpr std::array<AppPalette, 4> kAppPalettes{{
    {u"default", u"Midnight (default)", rgbHex(0x0B0D14), rgbHex(0x11141D), rgbHex(0x161A24),
     rgbHex(0x1D222E), rgbHex(0x252B38), rgbHex(0xE8EBF2), rgbHex(0x8B93A7), rgbHex(0x5B8CFF),
     rgbHex(0x3F6FE0), u"assets/app_icon.png"},
    {u"kestrova", u"Kestrova", rgbHex(0x13131F), rgbHex(0x1A1A2E), rgbHex(0x1C1C30), rgbHex(0x242440),
     rgbHex(0x2E2E48), rgbHex(0xFFFFFF), rgbHex(0x9AA0B5), rgbHex(0xFF6B35), rgbHex(0xF7931E),
     u"assets/app_icon.png"},
    {u"vantorix", u"Vantorix", rgbHex(0x030712), rgbHex(0x0A1628), rgbHex(0x111D35), rgbHex(0x162544),
     rgbHex(0x243456), rgbHex(0xF1F5F9), rgbHex(0x94A3B8), rgbHex(0x00D4FF), rgbHex(0x0099CC),
     u"assets/app_icon.png"},
    {u"darkgreen", u"Dark Green", rgbHex(0x0A0F0C), rgbHex(0x0F1A14), rgbHex(0x11231A), rgbHex(0x172E22),
     rgbHex(0x214233), rgbHex(0xEAF5EE), rgbHex(0x8FB3A0), rgbHex(0x00C853), rgbHex(0x009D40),
     u"assets/app_icon.png"},
}};

// The theme used when the preference is absent (not the palette called "Midnight (default)").
inline constexpr QStringView kDefaultThemeId = u"kestrova";

// The palette with this id; the "default" palette when none matches.
const AppPalette& paletteFor(QStringView id);

// Text styles of the interface; sizes in points before the interface scale.
enum class TextStyle {
    bodyLarge,
    bodyMedium,
    bodySmall,
    headlineSmall,
    titleLarge,
    titleMedium,
    labelLarge,
    labelSmall
};
enum class TextTone { text, muted };
struct TextLook {
    double pointSize = 13.5;
    int weight = QFont::Normal;
    TextTone tone = TextTone::text;
    double opacity = 1.0;
    double letterSpacing = 0.0;
};
TextLook textLook(TextStyle style);

// "Segoe UI" first, Noto Sans and Noto Sans Arabic where it is missing.
QStringList appFontFamilies();
// A font of the interface at a base size, scaled by the current interface scale.
QFont appFont(double basePointSize, int weight = QFont::Normal);

// Gives a widget a text look that follows theme and scale changes in place.
void setTextLook(QWidget* widget, const TextLook& look);
void setTextStyle(QWidget* widget, TextStyle style);
// The colour of a text look in a palette.
QColor textColor(const AppPalette& palette, const TextLook& look);

QPalette toQPalette(const AppPalette& palette);
// The one style sheet of the interface.
QString styleSheetFor(const AppPalette& palette);

// Applies a palette and an interface scale to the whole application at once: every widget keeps its
// state; only text sizes follow the scale. A change of palette blends from the old picture over 200 ms
// unless motion is reduced.
void applyTheme(QApplication& app, const AppPalette& palette, double uiScale, bool reduceMotion = false);

// The palette and scale last applied (the default theme and 1.0 before the first call).
const AppPalette& currentPalette();
// The ring a custom-painted control draws inside `rect` while it has the keyboard focus.
void paintFocusRing(QPainter& painter, const QRectF& rect, double radius);
double currentUiScale();
