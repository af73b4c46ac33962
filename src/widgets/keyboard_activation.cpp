/*
 * Installs an application-wide event filter that turns an unmodified Enter or Return press on a
 * focused, enabled button into a click.
 */
#include "widgets/keyboard_activation.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

void EnterPressesButtons::install(QObject* application) {
    application->installEventFilter(new EnterPressesButtons(application));
}

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad's Enter carries KeypadModifier, so that flag alone is allowed.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->isEnabled() || !button->hasFocus())
        return false;
    // A dialog's own default buttons already answer Enter.
    if (auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
        return false;
    // A held key is swallowed after its first press, so one press clicks once.
    if (key->isAutoRepeat())
        return true;
    button->click();
    return true;
}
