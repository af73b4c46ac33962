#include "theme/resources.h"

#include <QtCore/qglobal.h>

// Outside any namespace: the macros declare global functions.
static void registerUiResources() {
    Q_INIT_RESOURCE(assets);
    Q_INIT_RESOURCE(fonts);
}

void initUiResources() {
    static const bool registered = []() {
        registerUiResources();
        return true;
    }();
    (void)registered;
}
