#include "app/application.h"

#include "core/crash.h"

KestrovaApplication::KestrovaApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KestrovaApplication::notify(QObject* receiver, QEvent* event) {
    const bool isWidget = receiver && receiver->isWidgetType();
    return crash::guardedDispatch([&]() { return QApplication::notify(receiver, event); }, isWidget);
}
