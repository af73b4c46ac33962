#pragma once

#include <QObject>

// Enter and Return press the focused button, as Space does: outside dialogs Qt leaves them to the
// window, so a viewer who tabbed to a button could not press it with the key they expect.
class EnterPressesButtons : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Installs one filter on the whole application.
    static void install(QObject* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
