/*
 * Turns a right click into a themed popup and runs the action the viewer picks. The region catches
 * the press and passes its actions to showContextMenu, which draws their icons and makes menu
 * items of them. The menu builds one button per item in the same order, so a row's index also
 * finds its item. It is sized, kept within bounds and shown, and the first enabled row takes the
 * focus. A click on a row leads to _choose, which closes the menu before running the action.
 */
#include "widgets/context_menu.h"

#include "theme/app_theme.h"
#include "theme/icons.h"
#include "theme/tokens.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shared by the row's size hint and its painting, which must agree on these measures or labels
// would be cut too early.
struct MenuStyle {
    int rowHeight = tokens::kMenuItemHeight;
    int sidePadding = tokens::kSpace.lg;
    int leadingGap = tokens::kSpace.gap;
    int checkSize = 20;
    int framePadding = tokens::kSpace.xs;
    int radius = tokens::kRadius.field;
    int minWidth = 180;
    double hoverOpacity = 0.08;
    TextLook label{13.5};
};
inline constexpr MenuStyle kMenuStyle{};

struct ContextStyle {
    int iconSize = 16;
};
inline constexpr ContextStyle kContextStyle{};

// One painted menu row.
//  | 16 | leading | 10 | label ............ check | 16 |
class MenuRow : public QAbstractButton {
public:
    MenuRow(const PopupMenuItem& item, QWidget* parent) : QAbstractButton(parent), _item(item) {
        setText(item.label);
        setEnabled(item.enabled);
        // Disabled rows refuse the focus, so Tab passes over them as well.
        setFocusPolicy(item.enabled ? Qt::StrongFocus : Qt::NoFocus);
        // Makes the row repaint when the pointer enters or leaves, which the underMouse highlight
        // in paintEvent relies on.
        setAttribute(Qt::WA_Hover);
        setFont(appFont(kMenuStyle.label.pointSize));
    }

    QSize sizeHint() const override {
        const MenuStyle& s = kMenuStyle;
        const int leading =
            _item.leading.isNull() ? 0 : int(_item.leading.deviceIndependentSize().width()) + s.leadingGap;
        // Room for the check mark is counted even on unchecked rows. With a side padding of 16 and
        // a gap of 10, a 120-pixel label without a picture needs 32 + 120 + 30 = 182, while a
        // 100-pixel one needs 162 and is raised to the minimum of 180.
        const int check = s.checkSize + s.leadingGap;
        const int w = 2 * s.sidePadding + leading + fontMetrics().horizontalAdvance(text()) + check;
        return {std::max(s.minWidth, w), s.rowHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const MenuStyle& s = kMenuStyle;
        const AppPalette& palette = currentPalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (underMouse() || hasFocus())) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(palette.text, s.hoverOpacity));
            painter.drawRoundedRect(rect(), tokens::kRadius.small, tokens::kRadius.small);
        }
        // Lay out left to right, then mirror each box for a right-to-left interface.
        auto visual = [this](const QRect& logical) {
            return QStyle::visualRect(layoutDirection(), rect(), logical);
        };
        int x = s.sidePadding;
        if (!_item.leading.isNull()) {
            const QSizeF size = _item.leading.deviceIndependentSize();
            const QRect box(x, (height() - int(size.height())) / 2, int(size.width()), int(size.height()));
            painter.drawPixmap(visual(box), _item.leading);
            x += box.width() + s.leadingGap;
        }
        const int checkLeft = width() - s.sidePadding - s.checkSize;
        if (_item.checked) {
            const QRect box(checkLeft, (height() - s.checkSize) / 2, s.checkSize, s.checkSize);
            painter.drawPixmap(visual(box),
                               iconPixmap(glyph::check, palette.accent, s.checkSize, devicePixelRatioF()));
        }
        // Being disabled outranks being highlighted, so a highlighted heading is still muted.
        painter.setPen(!isEnabled() ? palette.textMuted : _item.highlighted ? palette.accent : palette.text);
        // In a row too narrow for its parts the label width stops at 0 instead of going negative.
        const QRect label(x, 0, std::max(0, checkLeft - s.leadingGap - x), height());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, label.width());
        painter.drawText(visual(label), Qt::AlignVCenter | Qt::AlignLeading, shown);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // QAbstractButton presses itself on Space but not on Return or Enter, so those are handled
        // here.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    PopupMenuItem _item;
};

} // namespace

PopupMenu::PopupMenu(const QList<PopupMenuItem>& items, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), _items(items) {
    setObjectName(QStringLiteral("popupMenu"));
    // The menu is destroyed after it closes, so a pointer from showContextMenu must not be used
    // beyond that point without a guard.
    setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the corners outside the rounded frame see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    const int pad = kMenuStyle.framePadding;
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(0);
    for (int i = 0; i < _items.size(); ++i) {
        auto* row = new MenuRow(_items[i], this);
        // The index is captured by value, since each row needs its own and the loop variable is
        // gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, i]() { _choose(i); });
        column->addWidget(row);
        _rows.append(row);
    }
}

void PopupMenu::popupAt(const QPoint& globalPos) {
    // The size must be settled first, as the clamping below uses width() and height().
    adjustSize();
    QRect bounds;
    if (QWidget* owner = parentWidget()) {
        QWidget* window = owner->window();
        bounds = QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    } else if (QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        bounds = screen->availableGeometry();
    }
    QPoint topLeft = globalPos;
    // With neither a parent nor a screen at the point, the bounds stay invalid and the menu opens
    // exactly where asked.
    if (bounds.isValid()) {
        // QRect's right() is the last pixel inside, hence the + 1. In a window from 0 to 799, a
        // 180-pixel menu asked for at 700 moves to 620. If the menu is wider than the window, the
        // outer max wins and its left edge stays visible.
        topLeft.setX(std::max(bounds.left(), std::min(topLeft.x(), bounds.right() + 1 - width())));
        topLeft.setY(std::max(bounds.top(), std::min(topLeft.y(), bounds.bottom() + 1 - height())));
    }
    move(topLeft);
    show();
    for (QAbstractButton* row : _rows) {
        if (row->isEnabled()) {
            row->setFocus();
            break;
        }
    }
}

void PopupMenu::keyPressEvent(QKeyEvent* event) {
    const int current = int(_rows.indexOf(qobject_cast<QAbstractButton*>(focusWidget())));
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (!_rows.isEmpty()) {
            const int step = event->key() == Qt::Key_Down ? 1 : -1;
            const int count = int(_rows.size());
            int next = std::max(current, 0);
            // Headings and other disabled rows are passed over.
            for (int tried = 0; tried < count; ++tried) {
                // Adding count keeps the remainder from going negative: Up from row 0 of 3 gives
                // (0 - 1 + 3) % 3 = 2, the last row.
                next = (next + step + count) % count;
                if (_rows[next]->isEnabled())
                    break;
            }
            // Checked again because the loop also ends, back at its starting row, when every row
            // is disabled.
            if (_rows[next]->isEnabled())
                _rows[next]->setFocus();
        }
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void PopupMenu::paintEvent(QPaintEvent*) {
    const AppPalette& palette = currentPalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.outline, 1));
    painter.setBrush(palette.surfaceRaised);
    const int r = kMenuStyle.radius;
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

void PopupMenu::_choose(int index) {
    // The action is copied out before closing so that it does not depend on the menu, which
    // deletes itself. An index outside the list yields a default item with an empty action, and
    // nothing runs.
    std::function<void()> run = _items.value(index).run;
    close();
    if (run)
        run();
}

ContextMenuRegion::ContextMenuRegion(QWidget* child, QList<ContextMenuAction> actions, QWidget* parent)
    : QWidget(parent), _child(child), _actions(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the child to the layout also makes this region its parent.
    layout->addWidget(child);
    child->installEventFilter(this);
}

PopupMenu* showContextMenu(QWidget* owner, const QList<ContextMenuAction>& actions, const QPoint& globalPos) {
    if (actions.isEmpty())
        return nullptr;
    // The icons are coloured when the menu opens, so a later change of palette shows the next time
    // it is opened.
    const QColor onSurface = currentPalette().text;
    QList<PopupMenuItem> items;
    for (const ContextMenuAction& action : actions) {
        // The false leaves the row unchecked; enabled and highlighted keep their defaults, so each
        // action can be chosen.
        items.append({iconPixmap(action.icon, onSurface, kContextStyle.iconSize, owner->devicePixelRatioF()),
                      action.label, false, action.action});
    }
    auto* menu = new PopupMenu(items, owner);
    menu->popupAt(globalPos);
    return menu;
}

PopupMenu* ContextMenuRegion::openMenu(const QPoint& globalPos) {
    return showContextMenu(this, _actions, globalPos);
}

bool ContextMenuRegion::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _child && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        // Only a right press with actions present is swallowed, and the child never sees it. Other
        // presses reach the child as usual.
        if (press->button() == Qt::RightButton && !_actions.isEmpty()) {
            openMenu(press->globalPosition().toPoint());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Presses that the child's own descendants leave unhandled arrive here.
void ContextMenuRegion::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && !_actions.isEmpty()) {
        openMenu(event->globalPosition().toPoint());
        // Accepting stops the press from travelling on to the parent, which might open a menu of
        // its own.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
