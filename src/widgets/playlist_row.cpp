/*
 * Draws one playlist entry as a custom button, together with the status pill that other painters
 * can use through the free functions. The setters store what to show and ask for a repaint, and
 * `paintEvent()` reads it all back. It works inwards from both ends: the icon fixes where the text
 * starts, while the end area and then the status push its right limit leftwards, and the name and
 * second line are elided into what is left. Positions are computed for a left-to-right row and
 * mirrored just before drawing.
 */
#include "widgets/playlist_row.h"

#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/tokens.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace {

struct RowStyle {
    int height = 68;
    int radius = tokens::kRadius.card;
    int padding = 16;
    int icon = 24;
    int gap = 12;
    int chevron = 20;
    double border = 1.0;
    double currentBorder = 1.5;
    double hoverOpacity = 0.05;
    TextLook name{14.5, QFont::Normal};
    TextLook nameCurrent{14.5, QFont::Bold};
    TextLook second{12, QFont::Normal, TextTone::muted};
    // Pills carry the status colour in a faint fill inside a stronger rim.
    int pillPadding = 10;
    int pillHeight = 24;
    double pillFill = 0.16;
    double pillBorder = 0.50;
    TextLook pill{11.5, QFont::DemiBold};
    // Used only by `sizeHint()`: the room asked for the texts, whatever their real length.
    // Painting gives them the space that is actually left.
    int nameRoom = 160;
};
constexpr RowStyle kRow{};

// The status colours are fixed and do not change with the theme, unlike the accent that stands in
// for a status without a colour.
constexpr QColor kActiveGreen = rgbHex(0x22C55E);
constexpr QColor kExpiredAmber = rgbHex(0xF59E0B);
constexpr QColor kBlockedRed = rgbHex(0xEF4444);

// Takes size and weight only; the tone of a look has to be applied to the pen separately, through
// `textColor()`.
QFont lookFont(const TextLook& look) {
    return appFont(look.pointSize, look.weight);
}

} // namespace

StatusPill statusPill(AccountStatus status) {
    const QString text = Strings::of().t(accountStatusKey(status));
    switch (status) {
    case AccountStatus::expired:
        return {text, kExpiredAmber};
    case AccountStatus::blocked:
        return {text, kBlockedRed};
    case AccountStatus::active:
        break;
    }
    // Reached by an active account, and by any value the switch does not name, which would then
    // show in green too.
    return {text, kActiveGreen};
}

// Measures with the same font `paintStatusPill()` draws with, so the two must change together. A
// text 40 pixels wide gives 40 + 2 * 10 = 60.
int statusPillWidth(const StatusPill& pill) {
    return QFontMetrics(lookFont(kRow.pill)).horizontalAdvance(pill.text) + 2 * kRow.pillPadding;
}

void paintStatusPill(QPainter& painter, const QRect& rect, const StatusPill& pill) {
    // Centred vertically only, the pill takes the full width of `rect`. In a row 68 high its top
    // is at (68 - 24) / 2 = 22.
    const QRect shown(rect.left(), rect.top() + (rect.height() - kRow.pillHeight) / 2, rect.width(),
                      kRow.pillHeight);
    const double round = kRow.pillHeight / 2.0;
    // The caller goes on painting afterwards, so its pen, brush, font and hints are put back at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(pill.color, kRow.pillBorder), 1));
    painter.setBrush(withOpacity(pill.color, kRow.pillFill));
    painter.drawRoundedRect(QRectF(shown).adjusted(0.5, 0.5, -0.5, -0.5), round, round);
    painter.setFont(lookFont(kRow.pill));
    painter.setPen(pill.color);
    painter.drawText(shown, Qt::AlignCenter, pill.text);
    painter.restore();
}

PlaylistRow::PlaylistRow(QWidget* parent) : QAbstractButton(parent) {
    setFixedHeight(kRow.height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PlaylistRow::setGlyph(char32_t glyph) {
    _glyph = glyph;
    update();
}

void PlaylistRow::setName(const QString& name) {
    _name = name;
    update();
}

void PlaylistRow::setSecondLine(const QString& text) {
    _second = text;
    update();
}

void PlaylistRow::setHighlighted(bool on) {
    _highlighted = on;
    update();
}

void PlaylistRow::setStatus(std::optional<StatusPill> status, bool bare) {
    _status = std::move(status);
    _bare = bare;
    // The status width is part of `sizeHint()`, so the layout has to ask again. A new name needs
    // no such call, since its room there is constant.
    updateGeometry();
    update();
}

void PlaylistRow::setChevron(bool on) {
    _chevron = on;
    update();
}

void PlaylistRow::setEndWidth(int width) {
    _endWidth = width;
    updateGeometry();
    update();
}

int PlaylistRow::_statusWidth() const {
    if (!_status)
        return 0;
    return _bare ? QFontMetrics(lookFont(kRow.pill)).horizontalAdvance(_status->text)
                 : statusPillWidth(*_status);
}

QRect PlaylistRow::endRect() const {
    // The chevron takes precedence: while it is on, `_endWidth` is ignored. In a row 400 wide the
    // chevron's rectangle starts at 400 - 16 - 20 = 364.
    const int width = _chevron ? kRow.chevron : _endWidth;
    return QRect(this->width() - kRow.padding - width, 0, width, height());
}

QSize PlaylistRow::sizeHint() const {
    const int status = _status ? _statusWidth() + kRow.gap : 0;
    const int end = _chevron ? kRow.chevron : _endWidth;
    // With a chevron and no status this is 32 + 24 + 12 + 160 + 12 + 20 = 260; a pill 60 wide adds
    // itself and a gap, 72 more.
    return {2 * kRow.padding + kRow.icon + kRow.gap + kRow.nameRoom + status + kRow.gap + end, kRow.height};
}

void PlaylistRow::paintEvent(QPaintEvent*) {
    const AppPalette& p = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const double border = _highlighted ? kRow.currentBorder : kRow.border;
    // Inset by half the pen so that the thicker frame is not clipped: 1.5 wide gives 0.75 on each
    // side.
    const QRectF frame = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(_highlighted ? p.accent : p.outline, border));
    painter.setBrush(p.surfaceRaised);
    painter.drawRoundedRect(frame, kRow.radius, kRow.radius);
    // The hover tint goes over the finished fill, and a highlighted or disabled row gets none.
    if (_hovered && isEnabled() && !_highlighted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(p.text, kRow.hoverOpacity));
        painter.drawRoundedRect(frame, kRow.radius, kRow.radius);
    }
    if (hasFocus())
        paintFocusRing(painter, rect(), kRow.radius);

    // Laid out left to right, then mirrored for right-to-left languages.
    const Qt::LayoutDirection dir = layoutDirection();
    // Mirrors a rectangle within the row: in a right-to-left row 400 wide, the icon moves from x
    // 16 to 400 - 16 - 24 = 360.
    const auto visual = [&](const QRect& r) { return QStyle::visualRect(dir, rect(), r); };
    // Mirroring a box does not turn the text inside it, so the alignment is mirrored separately.
    const int leading = int(QStyle::visualAlignment(dir, Qt::AlignLeft) | Qt::AlignVCenter);
    const QRect iconRect(kRow.padding, (height() - kRow.icon) / 2, kRow.icon, kRow.icon);
    // Without a glyph nothing is drawn, but the icon's room stays, so the texts of all rows start
    // at the same place.
    if (_glyph) {
        painter.drawPixmap(visual(iconRect), iconPixmap(_glyph, _highlighted ? p.accent : p.textMuted,
                                                        kRow.icon, devicePixelRatioF()));
    }
    const QRect end = endRect();
    if (_chevron) {
        const QRect chevron(end.left(), (height() - kRow.chevron) / 2, kRow.chevron, kRow.chevron);
        // Mirroring moves the chevron's box but not its shape, so the glyph that points the other
        // way is chosen here.
        const char32_t glyph = dir == Qt::RightToLeft ? glyph::chevronLeft : glyph::chevronRight;
        painter.drawPixmap(visual(chevron),
                           iconPixmap(glyph, p.textMuted, kRow.chevron, devicePixelRatioF()));
    }

    // The exclusive right limit of what comes before the end. At width 400 it is 364 - 12 = 352
    // with a chevron, and 400 - 16 - 12 = 372 with nothing at the end.
    int textRight = (end.width() > 0 ? end.left() : width() - kRow.padding) - kRow.gap;
    if (_status) {
        // The missing colour is resolved at each paint rather than stored, so it follows a change
        // of theme.
        const StatusPill status{_status->text, _status->color.isValid() ? _status->color : p.accent};
        const int statusWidth = _statusWidth();
        const QRect statusRect(textRight - statusWidth, 0, statusWidth, height());
        if (_bare) {
            painter.setFont(lookFont(kRow.pill));
            painter.setPen(status.color);
            painter.drawText(visual(statusRect), Qt::AlignCenter, status.text);
        } else {
            paintStatusPill(painter, visual(statusRect), status);
        }
        // Continuing with 352, a pill 60 wide starts at 292 and leaves the texts a limit of 280.
        textRight = statusRect.left() - kRow.gap;
    }

    const QFont nameFont = lookFont(_highlighted ? kRow.nameCurrent : kRow.name);
    const QFont secondFont = lookFont(kRow.second);
    // `QRect::right()` is the last pixel inside, here 39, hence the extra 1: the text starts at
    // 52.
    const int textLeft = iconRect.right() + 1 + kRow.gap;
    // A row too narrow for its parts would give a negative width; zero leaves the texts no room
    // instead.
    const int textWidth = std::max(0, textRight - textLeft);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int secondHeight = QFontMetrics(secondFont).height();
    // The second line's height counts even when it is empty, so the name sits equally high in rows
    // with and without one.
    const int top = (height() - nameHeight - secondHeight) / 2;
    painter.setFont(nameFont);
    painter.setPen(p.text);
    painter.drawText(visual(QRect(textLeft, top, textWidth, nameHeight)), leading,
                     QFontMetrics(nameFont).elidedText(_name, Qt::ElideRight, textWidth));
    painter.setFont(secondFont);
    painter.setPen(textColor(p, kRow.second));
    painter.drawText(visual(QRect(textLeft, top + nameHeight, textWidth, secondHeight)), leading,
                     QFontMetrics(secondFont).elidedText(_second, Qt::ElideRight, textWidth));
}

void PlaylistRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Handled here and not passed on, so the key press does not also reach a parent, such as a
        // dialog with a default button.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PlaylistRow::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PlaylistRow::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
