/*
 * Drives a Qt window from a test the way a person at the screen would, and reports what can be
 * read on it. Lookups walk the widgets that are shown and match them by their words, while clicks,
 * hovers and wheel turns start from a global point. _targetAt turns that point into the widget
 * that would receive it, so a covering layer or an open menu takes the event instead of the widget
 * that was asked for. Keys go to whatever focus() returns at that moment. Failure messages carry
 * describe(), a short text picture of the screen.
 */
#include "viewer.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>

namespace journey {

namespace {

// Removes every '&', doubled ones too, so "Save && Exit" reads "Save Exit" and a test has to
// search for it in that form.
QString plain(QString text) {
    // Mnemonic markers are not part of what the viewer reads.
    text.remove(QLatin1Char('&'));
    return text.simplified();
}

// The words a widget shows, in the order a viewer would name it by.
QStringList wordsOf(const QWidget* w) {
    QStringList words;
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        words << plain(button->text());
    if (const auto* label = qobject_cast<const QLabel*>(w))
        words << plain(label->text());
    // Only the placeholder names a line edit; the text typed into it is not among its words.
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        words << edit->placeholderText().simplified();
    words << w->accessibleName().simplified() << w->toolTip().simplified() << w->objectName();
    // Without this, searching for an empty string would match any widget that lacks, say, a tool
    // tip.
    words.removeAll(QString());
    return words;
}

// Shown and not clipped away by its parents (a scrolled-out row of a form, for one). Whether
// something covers it is for onTop to say.
bool shownOnScreen(const QWidget* w) {
    if (!w || !w->isVisible() || w->size().isEmpty())
        return false;
    QRect visible = w->rect();
    // Carries the still visible part up through the parents, in each parent's own coordinates, and
    // stops at the window, which is the last widget to clip. A row 40 high at y=300 in a parent
    // 200 high covers 300 to 339 against 0 to 199, so nothing is left and it counts as not shown.
    for (const QWidget* child = w; !child->isWindow(); child = child->parentWidget()) {
        visible = child->parentWidget()->rect() & visible.translated(child->pos());
        if (visible.isEmpty())
            return false;
    }
    return true;
}

// The order of allWidgets is not defined, so callers cannot rely on which match comes first.
// Covered widgets stay in the list; a caller that minds has to ask onTop.
QList<QWidget*> shownWidgets(const QWidget* window) {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->window() != window && !(w->window()->windowFlags() & Qt::Popup))
            continue;
        if (shownOnScreen(w))
            out.append(w);
    }
    return out;
}

// Both rectangles are in viewport coordinates. A row cut by the viewport's edge still counts as in
// sight.
bool rowInSight(const QAbstractItemView* view, const QModelIndex& index) {
    const QRect rect = view->visualRect(index);
    return rect.isValid() && rect.intersects(view->viewport()->rect());
}

} // namespace

// Returns the first match that is on top and otherwise falls back to the first covered one, so a
// non-null result does not prove that the widget can be reached. A click on a covered result lands
// on whatever covers it.
QWidget* Viewer::_find(const QString& words, const QMetaObject* type) const {
    QWidget* covered = nullptr;
    for (QWidget* w : shownWidgets(_window)) {
        if (!w->metaObject()->inherits(type) || !wordsOf(w).contains(words))
            continue;
        if (onTop(w))
            return w;
        if (!covered)
            covered = w;
    }
    return covered;
}

// A hit on a descendant counts as a hit on the widget, so a card whose centre is filled by its own
// label is still on top. Only the centre is tested, and while a popup is open the widgets of the
// window behind it fail.
bool Viewer::onTop(const QWidget* widget) const {
    if (!shownOnScreen(widget))
        return false;
    const QWidget* target = _targetAt(widget->mapToGlobal(widget->rect().center()));
    return target && (target == widget || widget->isAncestorOf(target));
}

// Matches part of a text and does not ask onTop, so words behind a covering layer still count as
// seen. Use find with onTop where covering matters.
bool Viewer::sees(const QString& text) const {
    for (QWidget* w : shownWidgets(_window)) {
        const auto* label = qobject_cast<const QLabel*>(w);
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        if ((label && plain(label->text()).contains(text)) || (button && plain(button->text()).contains(text)))
            return true;
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->model()) {
            const QAbstractItemModel* model = view->model();
            // Covers column 0 of the top-level rows; children in a tree model are not visited.
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                if (model->data(index).toString().contains(text) && rowInSight(view, index))
                    return true;
            }
        }
    }
    return false;
}

// Needs the whole display text to be equal, unlike sees. The result is -1 as well for a null view,
// a view without a model and a view that is hidden or clipped away.
int Viewer::rowOf(const QAbstractItemView* view, const QString& text) {
    if (!view || !view->model() || !shownOnScreen(view))
        return -1;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index).toString() == text && rowInSight(view, index))
            return row;
    }
    return -1;
}

// Does not check that the widget is shown: for a hidden one it names what lies at that place.
// "nothing" stands for a null widget or a point outside the window.
QString Viewer::reachedAt(const QWidget* widget) const {
    const QWidget* target = widget ? _targetAt(widget->mapToGlobal(widget->rect().center())) : nullptr;
    return target ? QString::fromLatin1(target->metaObject()->className()) + QLatin1Char('#') + target->objectName()
                  : QStringLiteral("nothing");
}

QString Viewer::describe() const {
    QStringList seen;
    for (QWidget* w : shownWidgets(_window)) {
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->model()) {
            if (!onTop(view))
                continue;
            QStringList rows;
            const QAbstractItemModel* model = view->model();
            // The limit of 8 counts rows in sight, not rows visited, so a list scrolled to row 100
            // still reports what it shows there.
            for (int row = 0; row < model->rowCount() && rows.size() < 8; ++row) {
                const QModelIndex index = model->index(row, 0);
                if (rowInSight(view, index))
                    rows << model->data(index).toString().simplified();
            }
            // The two-argument arg() fills both places in one pass, so a "%1" inside a row's text
            // stays as it is.
            if (!rows.isEmpty())
                seen << QStringLiteral("%1[%2]").arg(w->objectName(), rows.join(QStringLiteral(" | ")));
            continue;
        }
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            text = plain(label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            text = plain(button->text()).isEmpty() ? w->accessibleName() : plain(button->text());
        else if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            text = QStringLiteral("<%1:%2>").arg(edit->placeholderText(), edit->text());
        if (!text.isEmpty() && onTop(w))
            seen << text.left(80);
    }
    // Runs after the cut to 80 characters, so two long texts with the same beginning become one
    // entry.
    seen.removeDuplicates();
    QString out = seen.join(QStringLiteral("; "));
    // The cut comes before the focus and menu lines are added, so these stay in the message
    // however full the screen is.
    if (out.size() > 2500)
        out = out.left(2500) + QStringLiteral("...");
    const auto name = [](const QWidget* w) {
        return w ? QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName()
                 : QStringLiteral("none");
    };
    QString where = QStringLiteral("\n  keyboard focus: ") + name(focus());
    if (QWidget* popup = QApplication::activePopupWidget())
        where += QStringLiteral("; a menu is open: ") + name(popup);
    if (_window)
        where += QStringLiteral("; at the window's centre: ") +
                 name(_targetAt(_window->mapToGlobal(_window->rect().center())));
    return out + where;
}

// Hit test shared by the reading and acting methods. A null result means that the window is gone
// or that the point lies outside it with no popup open.
QWidget* Viewer::_targetAt(const QPoint& global) const {
    // A menu open over the window takes the pointer first.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        const QPoint inPopup = popup->mapFromGlobal(global);
        if (popup->rect().contains(inPopup)) {
            QWidget* child = popup->childAt(inPopup);
            return child ? child : popup;
        }
        // An open popup grabs the mouse, so a press beside it goes to the popup too; that is how a
        // click outside closes a menu.
        return popup;
    }
    if (!_window)
        return nullptr;
    const QPoint inWindow = _window->mapFromGlobal(global);
    if (!_window->rect().contains(inWindow))
        return nullptr;
    // childAt passes over layers that let the pointer through, as the window system does.
    QWidget* child = _window->childAt(inWindow);
    return child ? child : _window.data();
}

void Viewer::hover(const QPoint& global) {
    QWidget* target = _targetAt(global);
    if (!target)
        return;
    // The real cursor moves first, so a handler that asks QCursor::pos() during the event gets the
    // same point.
    QCursor::setPos(global);
    const QPoint local = target->mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // As from the window system: passed on to the parents when the widget leaves it.
    QSpontaneKeyEvent::setSpontaneous(&move);
    QApplication::sendEvent(target, &move);
}

// QTest delivers a click to the widget it is given without looking for what covers it, so the
// target has to be resolved here.
void Viewer::clickAt(const QPoint& global) {
    QWidget* target = _targetAt(global);
    if (!target) {
        ADD_FAILURE() << "nothing under the pointer at " << global.x() << "," << global.y();
        return;
    }
    hover(global);
    // The hover may have changed what lies there (a card lifts, a control appears).
    target = _targetAt(global);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFromGlobal(global));
}

void Viewer::click(const QWidget* widget, std::optional<QPoint> local) {
    if (!widget) {
        ADD_FAILURE() << "nothing to click";
        return;
    }
    // The failure is recorded but does not stop the click, which still goes to whatever lies at
    // that point.
    if (!shownOnScreen(widget))
        ADD_FAILURE() << "clicking " << widget->objectName().toStdString() << ", which is not shown";
    clickAt(widget->mapToGlobal(local.value_or(widget->rect().center())));
}

::testing::AssertionResult Viewer::clickRow(QAbstractItemView* view, const QString& text, std::optional<QPoint> inRow) {
    const int row = rowOf(view, text);
    if (row < 0)
        return ::testing::AssertionFailure() << "no row \"" << text.toStdString() << "\" in sight in "
                                             << (view ? view->objectName().toStdString() : "no view")
                                             << "\n  the screen shows: " << describe().toStdString();
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    // With the row's top left at (0, 80), an inRow of (10, 5) clicks (10, 85) in the viewport.
    const QPoint local = inRow ? rect.topLeft() + *inRow : rect.center();
    // visualRect is relative to the viewport, so mapping from the view itself would be off by its
    // frame and headers.
    clickAt(view->viewport()->mapToGlobal(local));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Viewer::scrollUntil(const QWidget* widget, const std::function<bool()>& visible,
                                               int turns) {
    for (int i = 0; i < turns && !visible(); ++i) {
        // Worked out afresh each round, since the last turn may have moved the widget or what lies
        // under the pointer.
        const QPoint global = widget->mapToGlobal(widget->rect().center());
        QWidget* target = _targetAt(global);
        if (!target)
            break;
        // The turn goes to the innermost scrolling area under the pointer that takes it (a sideways
        // strip lets a vertical turn pass to the page around it).
        QCursor::setPos(global);
        bool taken = false;
        for (QWidget* w = target; w && !taken; w = w->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            // The target has to be inside the viewport; a scroll bar belongs to the area but not
            // to its viewport.
            if (!area || !(area->viewport() == target || area->viewport()->isAncestorOf(target)))
                continue;
            // An angle of -120 is one notch towards the user, so this method scrolls down and
            // never back up.
            QWheelEvent wheel(area->viewport()->mapFromGlobal(global), global, QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &wheel);
            taken = wheel.isAccepted();
        }
        // No area took the turn, so further turns from the same state are pointless.
        if (!taken)
            break;
        QCoreApplication::processEvents();
    }
    // Asked once more because the loop also ends on a break or after the last turn.
    if (visible())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "scrolling did not bring it into sight\n  the screen shows: "
                                         << describe().toStdString();
}

// With no focus widget the keys go to the active window, such as a dialog, before falling back to
// the viewer's own window.
QWidget* Viewer::focus() const {
    if (QWidget* f = QApplication::focusWidget())
        return f;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return _window;
}

void Viewer::key(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(focus(), Qt::Key(key), modifiers);
}

// The focus is read once, so all characters go to the same widget even if one of them moves the
// focus; key() reads it anew at each call.
void Viewer::type(const QString& text) {
    QTest::keyClicks(focus(), text);
}

::testing::AssertionResult Viewer::waitUntil(const std::function<bool()>& condition, int timeoutMs,
                                             const QString& what) const {
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // time-out of 0, and the last batch of events still gets its check.
    while (!condition()) {
        if (deadline.hasExpired())
            return ::testing::AssertionFailure()
                   << "waited " << clock.elapsed() << " ms for: " << what.toStdString()
                   << "\n  the screen shows: " << describe().toStdString();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents does not carry out deleteLater(), so without this line widgets already
        // discarded would stay in allWidgets and could still be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return ::testing::AssertionSuccess();
}

std::optional<int> parseClock(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    // A bare number such as "90" is refused: at least one colon is needed.
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int seconds = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok)
            return std::nullopt;
        // Each further part shifts the sum by a factor of 60: "1:02:05" goes 1, then 62, then
        // 3725.
        seconds = seconds * 60 + value;
    }
    return seconds;
}

} // namespace journey
