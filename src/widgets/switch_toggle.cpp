/*
 * Paints and drives two custom buttons, a checkable switch and a round icon button, on top of
 * QAbstractButton, which keeps their checked, down and focus state and emits the signals. Enter
 * and leave events record the hover in a flag and ask for a repaint; paintEvent then works out the
 * picture from that flag, the button's state and the current palette. Return and Enter are turned
 * into click(), while other keys go on to the base class, which handles Space.
 */
#include "widgets/switch_toggle.h"

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/tokens.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

//  (( O      ))   track 40 × 22, thumb 16 inset 3; the thumb sits at the trailing end when on
struct SwitchStyle {
    int width = 40;
    int height = 22;
    int thumbInset = 3;
    double offTrackOpacity = 0.28;
    double hoverOpacity = 0.08;
    // Drawn outside the track, so sizeHint() has to reserve this width on every side.
    int focusRing = 2;
};
constexpr SwitchStyle kSwitch{};

struct IconButtonStyle {
    int size = 34;
    int glyph = 20;
    double hoverOpacity = 0.08;
    int focusRing = 2;
};
constexpr IconButtonStyle kIconButton{};

// Qt reports the main Return key and the keypad's Enter as two different codes.
bool isActivationKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

SwitchToggle::SwitchToggle(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const {
    // 40 + 2 · 2 by 22 + 2 · 2 gives 44 × 26; without the extra pixels the focus ring would be cut
    // off at the widget's edge.
    return {kSwitch.width + 2 * kSwitch.focusRing, kSwitch.height + 2 * kSwitch.focusRing};
}

void SwitchToggle::paintEvent(QPaintEvent*) {
    const AppPalette& p = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, kSwitch.width, kSwitch.height)
                             .translated((width() - kSwitch.width) / 2.0, (height() - kSwitch.height) / 2.0);
    const double radius = track.height() / 2;
    if (hasFocus()) {
        painter.setPen(QPen(p.accent, kSwitch.focusRing));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so moving the path out by half the pen's width (1 px) puts
        // the ring's inner edge on the track's edge and its outer edge 2 px out.
        const double ring = kSwitch.focusRing / 2.0;
        painter.drawRoundedRect(track.adjusted(-ring, -ring, ring, ring), radius + ring, radius + ring);
    }
    QColor fill = isChecked() ? p.accent : withOpacity(p.textMuted, kSwitch.offTrackOpacity);
    if (!isEnabled())
        fill = withOpacity(fill, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    // The tint is a second coat over the track, laid before the thumb so that the thumb keeps its
    // own colour.
    if (_hovered && isEnabled()) {
        painter.setBrush(withOpacity(p.text, kSwitch.hoverOpacity));
        painter.drawRoundedRect(track, radius, radius);
    }
    const double thumb = kSwitch.height - 2.0 * kSwitch.thumbInset;
    // On means the trailing end, which is the left in a right-to-left layout.
    const bool atRight = isChecked() != (layoutDirection() == Qt::RightToLeft);
    // In a 44 px wide widget the track runs from 2 to 42, so the 16 px thumb starts at 42 - 3 - 16
    // = 23 on the right and at 2 + 3 = 5 on the left.
    const double x = atRight ? track.right() - kSwitch.thumbInset - thumb : track.left() + kSwitch.thumbInset;
    painter.setBrush(isChecked() ? p.toThemeData().filledButtonForeground : p.text);
    painter.drawEllipse(QRectF(x, track.top() + kSwitch.thumbInset, thumb, thumb));
}

void SwitchToggle::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        // click() toggles the switch and emits the same signals as a mouse click; it does nothing
        // on a disabled button.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SwitchToggle::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SwitchToggle::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

IconButton::IconButton(char32_t glyph, QWidget* parent) : QAbstractButton(parent), _glyph(glyph) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconButton::setGlyph(char32_t glyph) {
    _glyph = glyph;
    update();
}

void IconButton::setGlyphColor(const QColor& color) {
    _color = color;
    update();
}

QSize IconButton::sizeHint() const {
    return {kIconButton.size, kIconButton.size};
}

void IconButton::paintEvent(QPaintEvent*) {
    const AppPalette& p = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    if ((_hovered || isDown()) && isEnabled()) {
        painter.setPen(Qt::NoPen);
        // Opacity is 0.08 under the pointer and doubles to 0.16 while pressed.
        painter.setBrush(withOpacity(p.text, kIconButton.hoverOpacity * (isDown() ? 2 : 1)));
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setPen(QPen(p.accent, kIconButton.focusRing));
        painter.setBrush(Qt::NoBrush);
        // With the two insets the path lies 1.5 px inside the widget, so the 2 px pen covers 0.5
        // to 2.5 px and is not clipped.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // A default-constructed QColor is invalid, which marks "unset"; the fallback is looked up at
    // each paint and so follows the palette.
    QColor color = _color.isValid() ? _color : p.text;
    if (!isEnabled())
        color = withOpacity(color, 0.4);
    const int g = kIconButton.glyph;
    const QRect glyphRect((width() - g) / 2, (height() - g) / 2, g, g);
    painter.drawPixmap(glyphRect, iconPixmap(_glyph, color, g, devicePixelRatioF()));
}

void IconButton::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void IconButton::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
