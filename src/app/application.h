#pragma once

#include <QApplication>

// The application object: every event delivery runs inside the crash hooks, so an exception from a
// widget's handler or from a timer or callback is logged and reported, and the program goes on.
// Registers the interface's compiled-in resources and the system browser once, as it is made.
class KestrovaApplication : public QApplication {
    Q_OBJECT
public:
    KestrovaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
