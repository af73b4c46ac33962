#pragma once

#include "theme/tokens.h"

#include <QColor>
#include <QRect>

class QPainter;

// The look of a navigation row, shared by the sidebar's entries and the library's category rail:
//
//  |▌ [icon] label ................ count |
//   ^ bar on the left edge in every language, tinted ground when chosen, a neutral wash on hover
struct NavRowStyle {
    int height = 40;
    int radius = tokens::kRadius.field;
    int padding = 12;
    int icon = 18;
    int iconGap = 12;
    int bar = 2;
    int barInset = 8;
    double selectedOpacity = 0.15;
    double hoverOpacity = 0.05;
};
inline constexpr NavRowStyle kNavRow{};

struct NavRowState {
    bool selected = false;
    bool hovered = false;
    bool focused = false;
};

// Where the selection bar of a row in `row` goes.
QRect navRowBarRect(const QRect& row);
// The ground of a row: the tint of the chosen one or the wash under the pointer, the selection bar and
// the focus ring. The contents are the caller's.
void paintNavRowGround(QPainter& painter, const QRect& row, const NavRowState& state, const QColor& accent);
