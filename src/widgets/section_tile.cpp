/*
 * Paints a clickable card with an icon, a label and an item count, and fades its border between
 * two colours as the mouse enters and leaves. The mouse events start an animation, whose values
 * are stored as the hover amount, and each new value asks for a repaint. Painting turns that
 * amount into the border colour. All positions are worked out for left to right and mirrored just
 * before drawing.
 */
#include "widgets/section_tile.h"

#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/icons.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyle>
#include <QVariantAnimation>

namespace {

//  ┌──────────────────────────────┐
//  │ [icon]  Label                │  padding on every side,
//  │  26 14  123 items            │  icon and texts centred vertically
//  └──────────────────────────────┘
struct TileStyle {
    int radius = 14;
    double border = 1.5;
    int borderMs = 120;
    int padding = 18;
    int icon = 26;
    int iconGap = 14;
    int lineGap = 2;
    int height = 84;
    int minWidth = 140;
    TextLook label{15, QFont::DemiBold};
    TextLook count{12, QFont::Normal, TextTone::text, 0.55};
};
constexpr TileStyle kTile{};

// Moves each channel, alpha included, from a to b by the share t: 0.2 to 0.8 at t = 0.5 gives 0.5.
// The callers keep t between 0 and 1.
QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

SectionTile::SectionTile(const QString& label, char32_t icon, int count, QWidget* parent)
    : QAbstractButton(parent), _label(label), _icon(icon), _count(count), _animation(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _animation->setDuration(kTile.borderMs);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _hover = value.toDouble();
        update();
    });
}

// A repaint is enough, because the size hints do not depend on the texts.
void SectionTile::setLabel(const QString& label) {
    _label = label;
    update();
}

void SectionTile::setCount(int count) {
    _count = count;
    update();
}

QString SectionTile::countText() const {
    return Strings::of().n(QStringLiteral("dashboard.items"), _count);
}

QColor SectionTile::borderColor() const {
    const ThemeData theme = currentPalette().toThemeData();
    return blend(theme.scheme.outline, theme.scheme.primary, _hover);
}

// Prefers twice the minimum width, 280 by 84. The fixed vertical policy makes this height binding,
// while the width may grow or shrink to 140.
QSize SectionTile::sizeHint() const {
    return {kTile.minWidth * 2, kTile.height};
}

QSize SectionTile::minimumSizeHint() const {
    return {kTile.minWidth, kTile.height};
}

void SectionTile::paintEvent(QPaintEvent*) {
    const AppPalette& p = currentPalette();
    const ThemeData theme = p.toThemeData();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the outline moves in by half the border, 0.75, to keep
    // the normal border inside the widget.
    const double inset = kTile.border / 2;
    // The keyboard focus shows as a doubled border in the primary colour.
    const bool focused = hasFocus();
    painter.setPen(QPen(focused ? theme.scheme.primary : borderColor(), focused ? 2 * kTile.border : kTile.border));
    painter.setBrush(theme.scheme.surface);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kTile.radius, kTile.radius);

    const Qt::LayoutDirection dir = layoutDirection();
    QRect iconRect(kTile.padding, (height() - kTile.icon) / 2, kTile.icon, kTile.icon);
    // QRect::right() is the last pixel inside, hence the + 1: the icon covers 18 to 43 and the
    // text starts at 44 + 14 = 58.
    const int textLeft = iconRect.right() + 1 + kTile.iconGap;
    const QFont labelFont = appFont(kTile.label.pointSize, kTile.label.weight);
    const QFont countFont = appFont(kTile.count.pointSize, kTile.count.weight);
    const int labelHeight = QFontMetrics(labelFont).height();
    const int countHeight = QFontMetrics(countFont).height();
    // Centres label, gap and count as one block: lines of 20 and 16 in a height of 84 start at (84
    // - 20 - 2 - 16) / 2 = 23.
    const int top = (height() - labelHeight - kTile.lineGap - countHeight) / 2;
    // Never negative, however narrow the tile: a width of 280 leaves 280 - 18 - 58 = 204.
    const int textWidth = std::max(0, width() - kTile.padding - textLeft);
    QRect labelRect(textLeft, top, textWidth, labelHeight);
    QRect countRect(textLeft, top + labelHeight + kTile.lineGap, textWidth, countHeight);
    // Unchanged left to right; right to left each rectangle is mirrored within the tile. In a
    // width of 280 the icon's left edge goes from 18 to 280 - 18 - 26 = 236.
    iconRect = QStyle::visualRect(dir, rect(), iconRect);
    labelRect = QStyle::visualRect(dir, rect(), labelRect);
    countRect = QStyle::visualRect(dir, rect(), countRect);
    const Qt::Alignment leading = QStyle::visualAlignment(dir, Qt::AlignLeft) | Qt::AlignVCenter;

    painter.drawPixmap(iconRect, iconPixmap(_icon, theme.scheme.primary, kTile.icon, devicePixelRatioF()));
    painter.setFont(labelFont);
    painter.setPen(p.text);
    painter.drawText(labelRect, int(leading),
                     QFontMetrics(labelFont).elidedText(_label, Qt::ElideRight, labelRect.width()));
    painter.setFont(countFont);
    painter.setPen(textColor(p, kTile.count));
    painter.drawText(countRect, int(leading), countText());
}

void SectionTile::enterEvent(QEnterEvent* event) {
    _hovered = true;
    _animateTo(1.0);
    QAbstractButton::enterEvent(event);
}

void SectionTile::leaveEvent(QEvent* event) {
    _hovered = false;
    _animateTo(0.0);
    QAbstractButton::leaveEvent(event);
}

// Starts from the present hover amount, not from an end, so the border does not jump when the
// mouse turns back midway. Leaving at 0.4 fades from 0.4 to 0 over the full 120 ms.
void SectionTile::_animateTo(double hover) {
    _animation->stop();
    _animation->setStartValue(_hover);
    _animation->setEndValue(hover);
    _animation->start();
    update();
}
