#include "app/application.h"

#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    // Test discovery runs this program without the tests' environment; widget tests never need
    // a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The same application object as the program, so tests see its crash hooks too.
    KestrovaApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
