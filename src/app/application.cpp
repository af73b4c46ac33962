/*
 * Sets up the process-wide interface hooks once, at construction, and routes every event delivery
 * through the crash guard.
 */
#include "app/application.h"

#include "core/platform/crash.h"
#include "core/platform/platform.h"
#include "theme/resources.h"
#include "widgets/keyboard_activation.h"

#include <QDesktopServices>

KestrovaApplication::KestrovaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    initUiResources();
    EnterPressesButtons::install(this);
    platform::setBrowserOpener([](const QUrl& address) { return QDesktopServices::openUrl(address); });
}

bool KestrovaApplication::notify(QObject* receiver, QEvent* event) {
    // Read before dispatch, since handling the event may delete the receiver.
    const bool isWidget = receiver && receiver->isWidgetType();
    return crash::guardedDispatch([&]() { return QApplication::notify(receiver, event); }, isWidget);
}
