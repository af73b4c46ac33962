/*
 * Paints what lies behind a navigation row's contents: a rounded tint, the selection bar and the
 * focus ring, in that order.
 */
#include "widgets/nav_row.h"

#include "theme/app_theme.h"

#include <QPainter>

QRect navRowBarRect(const QRect& row) {
    // A 40 px row gets a bar 2 px wide and 40 - 2 × 8 = 24 px high.
    return QRect(row.left(), row.top() + kNavRow.barInset, kNavRow.bar, row.height() - 2 * kNavRow.barInset);
}

void paintNavRowGround(QPainter& painter, const QRect& row, const NavRowState& state, const QColor& accent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A selected row ignores hover.
    if (state.selected || state.hovered) {
        painter.setBrush(state.selected ? withOpacity(accent, kNavRow.selectedOpacity)
                                        : withOpacity(currentPalette().text, kNavRow.hoverOpacity));
        painter.drawRoundedRect(row, kNavRow.radius, kNavRow.radius);
    }
    if (state.selected)
        painter.fillRect(navRowBarRect(row), accent);
    if (state.focused)
        paintFocusRing(painter, row, kNavRow.radius);
    painter.restore();
}
