// Renders the main screens off-screen into PNG files, against demo services started in-process on
// 127.0.0.1 and a throw-away support directory.
// Usage: kestrova-screenshots [OUTPUT_DIR]   (default: build/screens)
#include "app/app_shell.h"
#include "app/application.h"
#include "app/home_view.h"
#include "app/root.h"
#include "app/sidebar.h"
#include "core/app_state.h"
#include "core/config.h"
#include "core/device.h"
#include "core/log.h"
#include "core/secret.h"
#include "core/settings.h"
#include "core/store/store.h"
#include "core/window_manager.h"
#include "demo.h"
#include "fake_server.h"
#include "panel_routes.h"
#include "test_env.h"
#include "theme/app_theme.h"

#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>

#include <clocale>
#include <iostream>
#include <memory>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// No real window: the shell is grabbed, never shown on a screen.
class OffscreenWindows : public WindowManager {
public:
    void ensureInitialized() override {}
    void waitUntilReadyToShow(const WindowOptions&, const std::function<void()>& whenReady) override { whenReady(); }
    void setBounds(const QRect&) override {}
    QRect getBounds() const override { return {}; }
    void show() override {}
    void focus() override {}
    void addListener(WindowListener*) override {}
    void removeListener(WindowListener*) override {}
    bool isMaximized() const override { return false; }
    bool isMinimized() const override { return false; }
    bool isFullScreen() const override { return false; }
    void maximize() override {}
    void unmaximize() override {}
    void minimize() override {}
    void close() override {}
    void startDragging() override {}
    void setFullScreen(bool) override {}
    bool isAlwaysOnTop() const override { return false; }
    void setAlwaysOnTop(bool) override {}
    void setMinimumSize(const QSize&) override {}
    void setSize(const QSize&) override {}
    void alignBottomRight() override {}
    bool touchesAnyScreen(const QRect&) const override { return true; }
};

const QSize kWindow(1280, 800);

class Shooter {
public:
    explicit Shooter(QString out) : _out(std::move(out)) {}
    bool shoot(QWidget& widget, const QString& name) {
        const QString file = _out + QLatin1Char('/') + name + QStringLiteral(".png");
        const bool ok = widget.grab().save(file);
        std::cout << (ok ? "wrote " : "FAILED ") << file.toStdString() << std::endl;
        _failures += ok ? 0 : 1;
        return ok;
    }
    int failures() const { return _failures; }

private:
    QString _out;
    int _failures = 0;
};

std::unique_ptr<AppState> makeState(Settings* settings, Store* store, Secret* secret) {
    return std::make_unique<AppState>(settings, store, secret);
}

std::unique_ptr<_Root> showRoot(Settings* settings, AppState* state, WindowManager* windows) {
    auto root = std::make_unique<_Root>(settings, state, windows);
    root->resize(kWindow);
    root->show();
    if (!waitUntil([&]() { return !root->shell()->booting(); }, 20000))
        std::cerr << "start-up did not finish" << std::endl;
    // The panel's list and the fades settle.
    spin(1500);
    return root;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova Player Screenshots"));
    KestrovaApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screens")).absolutePath();
    QDir().mkpath(out);
    Shooter shooter(out);

    QTemporaryDir support;
    fake::FakeServer server;
    server.start();
    fake::FakePanel panel(server, "/panel");
    installDemoCatalogue(server);
    server.get("/geo/country/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("DE\n", "text/plain");
    });
    Config config;
    config.panelBase = panel.baseUrl();
    config.contactUrl = server.baseUrl() + QStringLiteral("/contact");
    config.countryProviders = {server.baseUrl() + QStringLiteral("/geo")};
    Config::setCurrent(config);
    Log::init(support.path());

    auto settings = testing_support::isolatedSettings(support.path());
    settings->setReduceMotion(true);
    Store store;
    await(store.open(support.filePath(QStringLiteral("kestrova.db"))));
    Secret secret(*settings);
    await(secret.init(support.path()));
    OffscreenWindows windows;
    int missing = 0;

    {
        // The splash is what the shell holds before its first frame starts the rest.
        auto state = makeState(settings.get(), &store, &secret);
        _Root root(settings.get(), state.get(), &windows);
        root.resize(kWindow);
        shooter.shoot(root, QStringLiteral("01-splash"));
    }
    {
        auto state = makeState(settings.get(), &store, &secret);
        auto root = showRoot(settings.get(), state.get(), &windows);
        shooter.shoot(*root, QStringLiteral("02-signin-empty"));
        root.reset();
    }

    const DeviceInfo device = await(DeviceInfo::resolve());
    for (const auto& [name, status] : {std::pair{"Demo", "active"}, std::pair{"Living room", "active"},
                                       std::pair{"Old subscription", "expired"}}) {
        fake::PanelPlaylistRecord record;
        record.deviceId = device.deviceId.toStdString();
        record.name = name;
        record.username = "demo";
        record.password = "demo";
        record.status = status;
        panel.attachPlaylist(record);
    }
    {
        auto state = makeState(settings.get(), &store, &secret);
        auto root = showRoot(settings.get(), state.get(), &windows);
        shooter.shoot(*root, QStringLiteral("03-signin-playlists"));
        root.reset();
    }

    {
        auto state = makeState(settings.get(), &store, &secret);
        await(state->registerDevice());
        const QString name = QStringLiteral("Demo");
        const QString password = QStringLiteral("demo");
        const QString user = QStringLiteral("demo");
        await(state->addPlaylistAndLogin(name, password, user));
        waitUntil([&]() { return settings->sectionDigest(state->profileId(), "live").has_value(); }, 20000);
    }
    {
        auto state = makeState(settings.get(), &store, &secret);
        auto root = showRoot(settings.get(), state.get(), &windows);
        for (const AppPalette& palette : kAppPalettes) {
            settings->setTheme(palette.id.toString());
            spin(500);
            shooter.shoot(*root, QStringLiteral("04-home-") + palette.id.toString());
        }
        settings->setTheme(kDefaultThemeId.toString());
        settings->setLang(QStringLiteral("ar"));
        spin(700);
        shooter.shoot(*root, QStringLiteral("05-home-arabic"));
        settings->setLang(QStringLiteral("en"));
        spin(500);
        auto* home = qobject_cast<HomeView*>(root->shell()->content());
        if (home) {
            home->sidebar()->collapseButton()->click();
            spin(900);
            shooter.shoot(*root, QStringLiteral("06-home-collapsed"));
        } else {
            std::cerr << "the home shell did not open" << std::endl;
            missing = 1;
        }
        root.reset();
        spin(300);
    }

    Log::shutdown();
    Config::setCurrent(Config());
    return shooter.failures() == 0 && missing == 0 ? 0 : 1;
}
