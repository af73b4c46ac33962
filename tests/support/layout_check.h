#pragma once

// The shared layout check every screen passes: over a shown widget tree it reports what a viewer would
// see as broken. Each problem is one readable line naming the widget.
//  - two visible siblings that overlap (widgets meant to float over others say so with the
//    "layoutOverlay" property);
//  - a child that sticks out of its parent (outside scroll areas, which clip by design);
//  - a word-wrapped label shorter than its height for its width, a one-line label or button whose
//    text is wider than the room it got;
//  - an elided label that the layout could have given its whole text (room left to a spacer);
//  - a focusable control that is a tab stop without size, or that looks the same with and without
//    keyboard focus.

#include "widgets/elided_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStringList>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace layout_check {

inline QString describe(const QWidget* w) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (!text.isEmpty())
        name += QStringLiteral(" \"") + text + QLatin1Char('"');
    return name;
}

inline bool floats(const QWidget* w) { return w->property("layoutOverlay").toBool(); }

// Whether `w` lies inside a scroll area's viewport (which clips and scrolls on purpose).
inline bool insideScrollArea(const QWidget* w, const QWidget* root) {
    for (const QWidget* p = w->parentWidget(); p && p != root->parentWidget(); p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p))
            return true;
    return false;
}

inline bool shown(const QWidget* w, const QWidget* root) {
    return !w->isWindow() && w->isVisibleTo(root) && !w->size().isEmpty();
}

inline void checkSiblings(const QWidget* parent, const QWidget* root, QStringList& problems) {
    QList<const QWidget*> kids;
    for (const QObject* o : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (w && shown(w, root) && !floats(w))
            kids.append(w);
    }
    // A scroll area's parts and a stack's pages are arranged by their owner.
    if (qobject_cast<const QAbstractScrollArea*>(parent) || qobject_cast<const QStackedWidget*>(parent))
        return;
    for (int i = 0; i < kids.size(); ++i) {
        for (int j = i + 1; j < kids.size(); ++j) {
            const QRect overlap = kids[i]->geometry().intersected(kids[j]->geometry());
            if (!overlap.isEmpty())
                problems << QStringLiteral("%1 overlaps %2 by %3×%4 px")
                                .arg(describe(kids[i]), describe(kids[j]))
                                .arg(overlap.width())
                                .arg(overlap.height());
        }
        if (!insideScrollArea(kids[i], root) && !parent->rect().contains(kids[i]->geometry()))
            problems << QStringLiteral("%1 sticks out of %2").arg(describe(kids[i]), describe(parent));
    }
}

// The width a spacer of the label's own row left unused.
inline int spareRoom(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    if (!parent || !parent->layout())
        return 0;
    std::function<QBoxLayout*(QLayout*)> rowOf = [&](QLayout* layout) -> QBoxLayout* {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->widget() == w)
                return qobject_cast<QBoxLayout*>(layout);
            if (item->layout())
                if (QBoxLayout* found = rowOf(item->layout()))
                    return found;
        }
        return nullptr;
    };
    QBoxLayout* row = rowOf(parent->layout());
    if (!row || (row->direction() != QBoxLayout::LeftToRight && row->direction() != QBoxLayout::RightToLeft))
        return 0;
    int spare = 0;
    for (int i = 0; i < row->count(); ++i)
        if (QSpacerItem* spacer = row->itemAt(i)->spacerItem())
            spare += spacer->geometry().width();
    return spare;
}

inline void checkText(const QWidget* w, QStringList& problems) {
    if (const auto* elided = qobject_cast<const ElidedLabel*>(w)) {
        const QString full = elided->text();
        if (elided->shownText() != full &&
            elided->fontMetrics().horizontalAdvance(full) <= elided->contentsRect().width() + spareRoom(w))
            problems << QStringLiteral("%1 is cut short beside unused room").arg(describe(w));
        return;
    }
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            return;
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                problems << QStringLiteral("%1 needs %2 px of height, has %3")
                                .arg(describe(w))
                                .arg(needed)
                                .arg(label->height());
        } else {
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            const int room = label->contentsRect().width() - 2 * label->margin() - label->indent();
            if (needed > room + 1)
                problems << QStringLiteral("%1 needs %2 px of width, has %3").arg(describe(w)).arg(needed).arg(room);
        }
        return;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        if (button->text().isEmpty() || !(qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w)))
            return;
        if (button->width() < button->minimumSizeHint().width())
            problems << QStringLiteral("%1 is %2 px wide, its text needs %3")
                            .arg(describe(w))
                            .arg(button->width())
                            .arg(button->minimumSizeHint().width());
    }
}

inline bool takesTab(const QWidget* w, const QWidget* root) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(root) && !w->isWindow();
}

// The control with a few pixels around it, as the window shows it (rings may be drawn just outside).
inline QImage looksOf(QWidget* w) {
    QWidget* window = w->window();
    const QRect area =
        QRect(w->mapTo(window, QPoint(0, 0)), w->size()).adjusted(-3, -3, 3, 3).intersected(window->rect());
    return window->grab(area).toImage();
}

inline void checkFocus(QWidget* w, const QWidget* root, QStringList& problems) {
    if (w->size().isEmpty()) {
        problems << QStringLiteral("%1 is a tab stop without size").arg(describe(w));
        return;
    }
    if (!insideScrollArea(w, root) && w->visibleRegion().isEmpty()) {
        problems << QStringLiteral("%1 is a tab stop hidden from view").arg(describe(w));
        return;
    }
    // Line edits show their caret and frame; the blink is not a reliable difference to look for.
    if (w->inherits("QLineEdit") || w->inherits("QAbstractSpinBox") || w->inherits("QTextEdit") ||
        w->inherits("QPlainTextEdit"))
        return;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(w);
            break;
        }
    }
    QApplication::processEvents();
    QWidget* previous = QApplication::focusWidget();
    if (previous)
        previous->clearFocus();
    QApplication::processEvents();
    const QImage before = looksOf(w);
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage after = looksOf(w);
    const bool focused = w->hasFocus();
    w->clearFocus();
    if (focused && before == after)
        problems << QStringLiteral("%1 shows no focus").arg(describe(w));
}

struct Options {
    bool focus = true;
};

// Every problem under `root`, which must be shown (its window active for the focus part).
inline QStringList check(QWidget* root, Options options = {}) {
    QStringList problems;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : std::as_const(all)) {
        if (w != root && !shown(w, root))
            continue;
        checkSiblings(w, root, problems);
        checkText(w, problems);
        if (options.focus && w != root && takesTab(w, root))
            checkFocus(w, root, problems);
    }
    return problems;
}

} // namespace layout_check
