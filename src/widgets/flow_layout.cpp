/*
 * Lays items out in rows and starts a new row when the next item would not fit. _arrange does the
 * work for two callers: heightForWidth runs it without placing anything to learn the height, and
 * setGeometry runs it to move the items, so the same width gives the same row breaks. The layout
 * owns its items until takeAt hands them out.
 */
#include "widgets/flow_layout.h"

#include <QStyle>
#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), _hSpacing(horizontalSpacing), _vSpacing(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setTrailing(bool trailing) {
    _trailing = trailing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

int FlowLayout::count() const {
    return int(_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    // Gives null for an index out of range, as code walking a layout expects.
    return _items.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const {
    return {};
}

bool FlowLayout::hasHeightForWidth() const {
    return true;
}

int FlowLayout::heightForWidth(int width) const {
    // The height of 0 does no harm: _arrange reads only the width, the edges and the top.
    return _arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // Narrow enough for the widest item alone on its row.
    QSize size;
    for (const QLayoutItem* item : _items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Everything on one row.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing is added only between shown items: widths 50, 60 and 40 with a spacing of 8 make
        // 166.
        width += hint.width() + (shown++ > 0 ? _hSpacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _arrange(rect, true);
}

int FlowLayout::_arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;

    // Rows first, then each row is placed, so a row can sit at either edge.
    struct Row {
        QList<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    // Starts with one row so that last() is valid; it stays empty if no item is shown.
    QList<Row> rows(1);
    for (QLayoutItem* item : _items) {
        if (item->isEmpty())
            continue;
        // An item wider than the area is cut to its width.
        const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
        Row* row = &rows.last();
        const int needed = row->items.isEmpty() ? hint.width() : row->width + _hSpacing + hint.width();
        // The first item of a row is never wrapped. In an area 200 wide with a spacing of 8,
        // widths 90 and 90 need 188 and share a row; a further 50 would need 246 and starts the
        // next.
        if (!row->items.isEmpty() && needed > area.width()) {
            rows.append(Row());
            // Fetched again, since the append may have moved the rows in memory.
            row = &rows.last();
        }
        row->width = row->items.isEmpty() ? hint.width() : row->width + _hSpacing + hint.width();
        row->height = std::max(row->height, hint.height());
        row->items.append(item);
    }

    int y = area.top();
    for (const Row& row : rows) {
        if (row.items.isEmpty())
            continue;
        // QRect's right() is the last pixel inside, hence the 1: a row of 188 in an area from 0 to
        // 199 starts at 12.
        int x = _trailing ? area.right() + 1 - row.width : area.left();
        for (QLayoutItem* item : row.items) {
            const QSize hint = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
            if (place) {
                const QRect box(x, y + (row.height - hint.height()) / 2, hint.width(), hint.height());
                // Positions are worked out left to right and mirrored here, so a trailing row ends
                // up at the left edge in a right-to-left layout.
                item->setGeometry(QStyle::visualRect(direction, area, box));
            }
            x += hint.width() + _hSpacing;
        }
        y += row.height + _vSpacing;
    }
    // y has one spacing too many after the last row: heights 30 and 20 with a spacing of 8 leave y
    // at 66, so 58 are used.
    const int used = y == area.top() ? 0 : y - _vSpacing - area.top();
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}
