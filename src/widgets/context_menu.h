#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QPixmap>

#include <functional>

// One row of a popup menu: a leading picture, a label, an optional check mark at the far end.
// A disabled row (a heading, a "nothing here" line) is dimmed and cannot be chosen; a highlighted
// row's label is in the accent colour.
struct PopupMenuItem {
    QPixmap leading;
    QString label;
    bool checked = false;
    std::function<void()> run;
    bool enabled = true;
    bool highlighted = false;
};

// A themed popup of 48-pixel rows. Choosing a row closes the menu and then runs the row's action;
// Escape or a click outside closes it and runs nothing. Deletes itself when closed.
class PopupMenu : public QFrame {
    Q_OBJECT
public:
    explicit PopupMenu(const QList<PopupMenuItem>& items, QWidget* parent = nullptr);

    // Shows the menu with its top-left corner at a global point, kept inside the parent's window.
    void popupAt(const QPoint& globalPos);
    QList<QAbstractButton*> rows() const { return _rows; }
    const QList<PopupMenuItem>& items() const { return _items; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _choose(int index);

    QList<PopupMenuItem> _items;
    QList<QAbstractButton*> _rows;
};

// An entry of a context menu.
struct ContextMenuAction {
    QString label;
    char32_t icon = 0;
    std::function<void()> action;
};

// Opens a context menu of the actions at a global point, owned by `owner`; nothing without actions.
// Views that paint their items (grids of cards) use it for the item under the pointer.
PopupMenu* showContextMenu(QWidget* owner, const QList<ContextMenuAction>& actions, const QPoint& globalPos);

// Wraps a child view: a right click anywhere on it opens a menu of the actions at the pointer.
// Without actions it is just the child.
class ContextMenuRegion : public QWidget {
    Q_OBJECT
public:
    ContextMenuRegion(QWidget* child, QList<ContextMenuAction> actions, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    void setActions(QList<ContextMenuAction> actions) { _actions = std::move(actions); }
    // Opens the menu at a global point (what a right click does).
    PopupMenu* openMenu(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* _child;
    QList<ContextMenuAction> _actions;
};
