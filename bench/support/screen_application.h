#pragma once

// What benchmarks that paint real screens share: the program's own application object, off-screen
// unless a platform is named, in the default theme; a shell that answers nothing.

#include "app/application.h"
#include "theme/app_theme.h"
#include "widgets/navigator.h"

#include <QtGlobal>

#include <clocale>
#include <memory>

namespace bench {

inline std::unique_ptr<QCoreApplication> screenApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    auto app = std::make_unique<KestrovaApplication>(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    applyTheme(*app, paletteFor(kDefaultThemeId), 1.0, true);
    return app;
}

class NoShell : public Navigator {
public:
    void openPlayer(PlayerRequest) override {}
    void openDetails(Entry, std::function<void()>) override {}
    QCoro::Task<std::optional<Episode>> pickEpisode(Entry) override { co_return std::nullopt; }
    QCoro::Task<int> showDialog(QDialog*) override { co_return 0; }
    void showSnack(const QString&) override {}
};

} // namespace bench
