/*
 * Turns one AppPalette and an interface scale into what Qt draws with: application font, QPalette,
 * style sheet and the look of single texts. applyTheme drives it and stores both values in
 * gPalette and gScale, which appFont, restyleText and currentPalette read, so they must be set
 * before any restyling. A widget's text look is kept on the widget in unscaled points, written by
 * setTextLook and replayed on every later applyTheme. toQPalette and styleSheetFor work from the
 * palette they are given, by way of toThemeData. The state is plain globals and widgets are
 * changed directly, so calls belong on the GUI thread.
 */
#include "theme/app_theme.h"

#include <QPainter>

#include "theme/appearance.h"
#include "theme/picture_fade.h"
#include "theme/tokens.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Where a widget keeps its text look, so a later theme or scale change can restyle it in place.
constexpr char kLookPt[] = "kestrovaTextPt";
constexpr char kLookWeight[] = "kestrovaTextWeight";
constexpr char kLookTone[] = "kestrovaTextTone";
constexpr char kLookOpacity[] = "kestrovaTextOpacity";
constexpr char kLookSpacing[] = "kestrovaTextSpacing";

// Body text before the interface scale; the application font.
constexpr double kBodyPointSize = 13.5;

// Empty until the first applyTheme, which is how that call knows there is no earlier theme to
// blend from.
std::optional<AppPalette> gPalette;
double gScale = 1.0;

// Alpha is written on the 0 to 255 scale, so a colour at opacity 0.15 ends in 38.
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The point size stands for the whole look, because setTextLook writes all five properties
// together.
bool hasTextLook(const QWidget* widget) {
    return widget->property(kLookPt).isValid();
}

// Meaningful only when hasTextLook is true; a missing property would read as zero.
TextLook textLookOf(const QWidget* widget) {
    TextLook look;
    look.pointSize = widget->property(kLookPt).toDouble();
    look.weight = widget->property(kLookWeight).toInt();
    look.tone = static_cast<TextTone>(widget->property(kLookTone).toInt());
    look.opacity = widget->property(kLookOpacity).toDouble();
    look.letterSpacing = widget->property(kLookSpacing).toDouble();
    return look;
}

void restyleText(QWidget* widget) {
    const TextLook look = textLookOf(widget);
    // Starts from the stored unscaled size each time, so scale changes do not pile up: 13.5
    // becomes 16.2 at 1.2 and is exactly 13.5 again at 1.0. Letter spacing is not scaled.
    QFont font = appFont(look.pointSize, look.weight);
    if (look.letterSpacing != 0.0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, look.letterSpacing);
    widget->setFont(font);
    QPalette palette = widget->palette();
    const QColor color = textColor(currentPalette(), look);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

QColor withOpacity(QColor color, double opacity) {
    // Replaces the colour's alpha and does not multiply it, so a translucent input loses its
    // former opacity.
    color.setAlphaF(float(opacity));
    return color;
}

namespace {

// The WCAG relative luminance: each sRGB channel is made linear, then weighted by how bright the
// eye finds it. Black gives 0 and white gives 1.
double relativeLuminance(const QColor& colour) {
    const auto channel = [](float value) {
        return value <= 0.03928f ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The lighter colour goes on top, so the argument order does not matter. Results run from 1
    // for equal colours to 1.05 / 0.05 = 21 for white on black; white on a colour of luminance 0.5
    // gives 1.05 / 0.55, about 1.9.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ThemeData AppPalette::toThemeData() const {
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    ThemeData d{};
    // Filled by position, so the order must follow the scheme's declaration; two swapped colours
    // would still compile.
    d.scheme = {accent, black,   accent2,          black, rgbHex(0xCF6679), black, surface,
                text,   outline, rgbHex(0x121212), white};
    d.canvas = background;
    d.divider = outline;
    d.text = text;
    d.textMuted = textMuted;
    d.fieldFill = surfaceRaised;
    d.fieldBorder = outline;
    d.fieldFocusBorder = accent;
    d.sliderActive = accent;
    d.sliderInactive = withOpacity(white, 0.24);
    d.sliderHalo = withOpacity(accent, 0.20);
    d.filledButtonBackground = accent;
    // White where it reads on the accent; the bright accents take the theme's own dark instead.
    d.filledButtonForeground = contrastRatio(white, accent) >= kTextContrast ? white : background;
    d.outlinedButtonForeground = text;
    d.outlinedButtonBorder = outline;
    d.popupBackground = surfaceRaised;
    d.popupBorder = outline;
    d.snackBackground = surfaceRaised;
    d.snackForeground = text;
    d.progress = accent;
    d.card = surface;
    d.dialog = surface;
    d.sheet = surface;
    return d;
}

const AppPalette& paletteFor(QStringView id) {
    for (const AppPalette& palette : kAppPalettes) {
        if (palette.id == id)
            return palette;
    }
    // An unknown id, such as one from an outdated setting, gets the first palette, so callers need
    // no error path.
    return kAppPalettes.front();
}

// Sizes are points before the interface scale, which appFont applies. The values are point size,
// weight, tone, opacity and letter spacing; those left out keep TextLook's defaults.
TextLook textLook(TextStyle style) {
    switch (style) {
    case TextStyle::bodyLarge:
        return {15, QFont::Normal};
    case TextStyle::bodyMedium:
        return {13.5, QFont::Normal};
    case TextStyle::bodySmall:
        return {12, QFont::Normal, TextTone::muted};
    case TextStyle::headlineSmall:
        return {22, QFont::Bold};
    case TextStyle::titleLarge:
        return {18, QFont::DemiBold};
    case TextStyle::titleMedium:
        return {15, QFont::DemiBold};
    case TextStyle::labelLarge:
        return {13, QFont::DemiBold};
    case TextStyle::labelSmall:
        return {11, QFont::Normal, TextTone::muted, 1.0, 0.4};
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // about a style that has no case.
    return {};
}

QStringList appFontFamilies() {
    // In order of preference: Qt moves on to the next family when one is not installed or lacks a
    // character.
    return {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic")};
}

QFont appFont(double basePointSize, int weight) {
    QFont font;
    font.setFamilies(appFontFamilies());
    // Reads the global scale at the time of the call, so a font made earlier does not follow a
    // later change. 13.5 at 1.25 gives 16.875; Qt requires the result to be above zero.
    font.setPointSizeF(basePointSize * currentUiScale());
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void setTextLook(QWidget* widget, const TextLook& look) {
    widget->setProperty(kLookPt, look.pointSize);
    widget->setProperty(kLookWeight, look.weight);
    widget->setProperty(kLookTone, static_cast<int>(look.tone));
    widget->setProperty(kLookOpacity, look.opacity);
    widget->setProperty(kLookSpacing, look.letterSpacing);
    // Must follow the five writes, since restyleText reads the look back from the properties.
    restyleText(widget);
}

void setTextStyle(QWidget* widget, TextStyle style) {
    setTextLook(widget, textLook(style));
}

QColor textColor(const AppPalette& palette, const TextLook& look) {
    const QColor base = look.tone == TextTone::muted ? palette.textMuted : palette.text;
    // At full opacity the palette colour passes through with its own alpha.
    return look.opacity < 1.0 ? withOpacity(base, look.opacity) : base;
}

QPalette toQPalette(const AppPalette& p) {
    const ThemeData d = p.toThemeData();
    QPalette q;
    q.setColor(QPalette::Window, p.background);
    q.setColor(QPalette::WindowText, p.text);
    q.setColor(QPalette::Base, p.surfaceRaised);
    q.setColor(QPalette::AlternateBase, p.surface);
    q.setColor(QPalette::Text, p.text);
    q.setColor(QPalette::PlaceholderText, p.textMuted);
    q.setColor(QPalette::Button, p.surface);
    q.setColor(QPalette::ButtonText, p.text);
    q.setColor(QPalette::BrightText, d.scheme.onBackground);
    q.setColor(QPalette::Highlight, p.accent);
    q.setColor(QPalette::HighlightedText, d.scheme.onPrimary);
    q.setColor(QPalette::Link, p.accent);
    q.setColor(QPalette::LinkVisited, p.accent2);
    q.setColor(QPalette::ToolTipBase, p.surfaceRaised);
    q.setColor(QPalette::ToolTipText, p.text);
    q.setColor(QPalette::Light, p.surfaceRaised);
    q.setColor(QPalette::Midlight, p.surfaceRaised);
    q.setColor(QPalette::Mid, p.outline);
    q.setColor(QPalette::Dark, p.outline);
    q.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // setColor without a group sets all groups, so the disabled colours have to be written after
    // the roles above.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        q.setColor(QPalette::Disabled, role, p.textMuted);
    return q;
}

QString styleSheetFor(const AppPalette& p) {
    const ThemeData d = p.toThemeData();
    const auto& r = tokens::kRadius;
    // Each arg call fills the lowest markers left: four colours take %1 to %4, the radius %5, the
    // last nine %6 to %14. The radius needs its own call because the call with several arguments
    // takes only strings. Adding a marker means renumbering to match. A focused field trades one
    // pixel of padding for border, 1 + 6 against 2 + 5, so it does not change size.
    QString sheet =
        QStringLiteral(R"(
QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {
    background: %1; color: %2; border: 1px solid %3; border-radius: %5px; padding: 6px 10px;
    selection-background-color: %4; selection-color: %6;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus {
    border: 2px solid %4; padding: 5px 9px;
}
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView {
    background: %1; color: %2; border: 1px solid %3; selection-background-color: %7; outline: 0;
}
QPushButton {
    background: transparent; color: %8; border: 1px solid %9; border-radius: %5px; padding: 8px 16px;
    text-align: center;
}
QPushButton:hover { background: %10; }
QPushButton:disabled { color: %11; }
QPushButton[variant="filled"] { background: %12; color: %13; border: none; }
QPushButton[variant="filled"]:pressed { background: %14; }
QPushButton[variant="filled"]:disabled { background: %3; color: %11; }
QPushButton[variant="text"] { background: transparent; color: %4; border: none; }
)")
            .arg(css(d.fieldFill), css(d.text), css(d.fieldBorder), css(d.fieldFocusBorder))
            .arg(r.field)
            .arg(css(d.scheme.onPrimary), css(withOpacity(p.accent, 0.15)), css(d.outlinedButtonForeground),
                 css(d.outlinedButtonBorder), css(withOpacity(p.text, 0.06)), css(p.textMuted),
                 css(d.filledButtonBackground), css(d.filledButtonForeground), css(p.accent2));
    // The numbering starts again at %1 for each block. Negative margins let the slider handle
    // overhang its 4px groove: 4 + 2 x 5 = 14, its height. Under the pointer the 3px border makes
    // it 20, and the margin of 8 gives 4 + 2 x 8 = 20.
    sheet += QStringLiteral(R"(
QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px; }
QMenu::item { padding: 8px 16px; border-radius: 6px; }
QMenu::item:selected { background: %5; }
QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }
QToolTip { background: %1; color: %2; border: 1px solid %3; padding: 4px 8px; }
QSlider::groove:horizontal { height: 4px; background: %6; border-radius: 2px; }
QSlider::sub-page:horizontal { background: %7; border-radius: 2px; }
QSlider::add-page:horizontal { background: %6; border-radius: 2px; }
QSlider::handle:horizontal { background: %7; width: 14px; height: 14px; margin: -5px 0; border-radius: 7px; }
QSlider::handle:horizontal:hover, QSlider::handle:horizontal:pressed { border: 3px solid %8; margin: -8px -3px; }
QProgressBar { background: %6; border: none; border-radius: 2px; max-height: 4px; color: transparent; }
QProgressBar::chunk { background: %7; border-radius: 2px; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle { background: %9; border-radius: 4px; min-height: 24px; min-width: 24px; margin: 2px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)")
                 .arg(css(d.popupBackground), css(d.text), css(d.popupBorder))
                 .arg(r.field)
                 .arg(css(withOpacity(p.text, 0.08)), css(d.sliderInactive), css(d.sliderActive),
                      css(d.sliderHalo), css(withOpacity(p.text, 0.22)));
    // Destructive confirmations, and a ring on the button that has the keyboard focus (the same outer size).
    sheet += QStringLiteral(R"(
QPushButton[variant="destructive"] { background: %1; color: %2; border: none; }
QPushButton[variant="destructive"]:disabled { background: %3; color: %4; }
QPushButton:focus { border: 2px solid %5; padding: 7px 15px; outline: none; }
QPushButton[variant="filled"]:focus, QPushButton[variant="destructive"]:focus { border: 2px solid %6; padding: 6px 14px; }
QPushButton[variant="text"]:focus { border: 2px solid %5; padding: 6px 14px; }
QToolButton { background: transparent; border: 2px solid transparent; border-radius: 8px; padding: 2px; }
QToolButton:hover { background: %7; }
QToolButton:focus { border-color: %5; }
)")
                 .arg(css(d.scheme.error), css(d.scheme.onError), css(d.fieldBorder), css(p.textMuted),
                      css(p.accent), css(p.text), css(withOpacity(p.text, 0.06)));
    // These rules match on the dynamic property role, as the button rules do on variant. Qt
    // evaluates such selectors when a widget is polished, so a property changed later needs a
    // repolish to show. Sheets share the dialog radius, on their top corners only.
    sheet += QStringLiteral(R"(
QFrame[role="card"] { background: %1; border-radius: %2px; }
QFrame[role="dialog"] { background: %3; border-radius: %4px; }
QFrame[role="sheet"] { background: %5; border-top-left-radius: %4px; border-top-right-radius: %4px; }
QFrame[role="snackBar"] { background: %6; border-radius: %7px; }
QFrame[role="snackBar"] QLabel { color: %8; }
QFrame[role="divider"] { background: %9; max-height: 1px; min-height: 1px; border: none; }
)")
                 .arg(css(d.card))
                 .arg(r.card)
                 .arg(css(d.dialog))
                 .arg(r.dialog)
                 .arg(css(d.sheet), css(d.snackBackground))
                 .arg(r.field)
                 .arg(css(d.snackForeground), css(d.divider));
    return sheet;
}

void applyTheme(QApplication& app, const AppPalette& palette, double uiScale, bool reduceMotion) {
    // Palettes are compared by id alone. On the first call this is true while blend is false, so
    // the start-up theme appears without a fade.
    const bool paletteChanged = !gPalette || gPalette->id != palette.id;
    const bool blend = gPalette && paletteChanged && !reduceMotion;

    // The old pictures are taken before anything changes colour.
    QList<QPair<QPointer<QWidget>, QPixmap>> pictures;
    // Popups and empty windows are left out. The windows are held by QPointer because handlers run
    // further down may delete one.
    if (blend) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && !(window->windowType() == Qt::Popup) && !window->size().isEmpty())
                pictures.append({window, window->grab()});
        }
    }

    // Has to be worked out before gScale is overwritten; appFont and restyleText below then read
    // the new globals. Going from 1.0 to 1.25 with the same palette skips the blend and setPalette
    // but still renews fonts, sheet and text looks.
    const bool scaleChanged = gScale != uiScale;
    gPalette = palette;
    gScale = uiScale;
    app.setFont(appFont(kBodyPointSize));
    // Qt delivers the font change later; every widget takes it now so the whole interface changes at once.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        QEvent fontChange(QEvent::ApplicationFontChange);
        QCoreApplication::sendEvent(widget, &fontChange);
    }
    if (paletteChanged)
        app.setPalette(toQPalette(palette));
    // Setting the sheet again repolishes every widget at once; it is also what makes widgets polished
    // under a style sheet take the new application font.
    if (paletteChanged || scaleChanged)
        app.setStyleSheet(styleSheetFor(palette));
    // Runs after the font, palette and sheet are in place, so that each widget's own text look has
    // the last word.
    for (QWidget* widget : widgets) {
        if (hasTextLook(widget))
            restyleText(widget);
    }
    // Listeners find the new theme fully applied. Applying the same theme and scale again emits
    // nothing.
    if (paletteChanged || scaleChanged)
        emit Appearance::notifier().themeChanged();
    // The old picture of each window laid over the restyled one and faded out: the colours seem to blend.
    for (auto& [window, picture] : pictures) {
        if (window)
            (new PictureFade(window, picture, tokens::kMotion.themeBlendMs))->setObjectName(QStringLiteral("themeBlend"));
    }
}

const AppPalette& currentPalette() {
    // Before the first applyTheme this is the default theme. Later the reference points at the
    // global, whose contents the next applyTheme replaces, so copy it to keep the old colours.
    return gPalette ? *gPalette : paletteFor(kDefaultThemeId);
}

double currentUiScale() {
    return gScale;
}

void paintFocusRing(QPainter& painter, const QRectF& rect, double radius) {
    static constexpr double kWidth = 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(currentPalette().accent, kWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half of the 2px line would fall outside the rectangle. With
    // an inset of 1, a 40 x 20 rectangle gets a 38 x 18 path and the ring ends exactly at its
    // edge.
    const double inset = kWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}
