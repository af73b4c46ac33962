// Renders the main screens off-screen into PNG files, against demo services started in-process on
// 127.0.0.1 and a throw-away support directory.
// Usage: kestrova-screenshots [OUTPUT_DIR]   (default: build/screens)
#include "app/app_shell.h"
#include "app/application.h"
#include "app/home_view.h"
#include "app/root.h"
#include "app/sidebar.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/config.h"
#include "core/platform/device.h"
#include "core/platform/log.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/rules/settings_rules.h"
#include "core/store/store.h"
#include "core/platform/window_manager.h"
#include "demo.h"
#include "shots.h"
#include "fake_server.h"
#include "panel_routes.h"
#include "test_env.h"
#include "theme/app_theme.h"
#include "views/login_view.h"
#include "views/playlists_view.h"
#include "views/settings_view.h"
#include "widgets/language_picker.h"
#include "widgets/dialog_host.h"
#include "widgets/navigator.h"
#include "widgets/pin_dialog.h"
#include "widgets/switch_toggle.h"
#include "theme/app_language.h"

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

#include <clocale>
#include <iostream>
#include <memory>

using testing_support::await;
using testing_support::spin;
using testing_support::waitUntil;

using namespace shots;

namespace {

// Sets up a private world and then walks through the application's life in it: splash, empty
// sign-in, sign-in with playlists, home, account screens, and finally the screens from the other
// shoot functions. Each block makes its own AppState on the same Settings, Store and Secret, much
// like a restart, so what one block saves is what the next one finds. The blocks therefore depend
// on their order: playlists are attached after the empty sign-in was shot, and the block that
// signs in comes before those that restore the session. Failed pictures and a missing home shell
// end in the exit code.
const QSize kWindow(1280, 800);

// The state is new, but the three objects behind it are shared, so a sign-in or a setting from an
// earlier state carries over.
std::unique_ptr<AppState> makeState(Settings* settings, Store* store, Secret* secret) {
    return std::make_unique<AppState>(settings, store, secret);
}

// A start-up that runs into the timeout is reported and the window is still returned, so its
// picture shows where it got stuck. The window works on plain pointers, so callers keep the state
// alive until they have reset the root.
std::unique_ptr<Root> showRoot(Settings* settings, AppState* state, WindowManager* windows) {
    auto root = std::make_unique<Root>(settings, state, windows);
    root->resize(kWindow);
    root->show();
    if (!waitUntil([&]() { return !root->shell()->booting(); }, 20000))
        std::cerr << "start-up did not finish" << std::endl;
    // The panel's list and the fades settle.
    spin(1500);
    return root;
}

} // namespace

// Restores the session that main stored earlier by adding the Demo playlist, so it has to run
// after that block. The device is registered first, then the stored sign-in is tried.
std::unique_ptr<AppState> shots::ShotWorld::signedInState() const {
    auto state = std::make_unique<AppState>(settings, store, secret);
    testing_support::await(state->registerDevice());
    testing_support::await(state->tryRestore());
    // A client alone is not enough, because callers pick films by index straight away. After the
    // timeout the state is returned as it is.
    waitUntil([&]() { return state->client() != nullptr && !state->library().movies().empty(); }, 20000);
    return state;
}

int main(int argc, char** argv) {
    // Qt reads the platform name when the application object is made, so it must be set before
    // that. A value from the environment is kept, for example to watch the run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt builds its default settings and data locations from these names, so they are given before
    // the application object exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova Player Screenshots"));
    KestrovaApplication app(argc, argv);
    // On Unix, Qt's application constructor takes over the user's locale, in which the decimal
    // sign may be a comma. Setting this afterwards keeps the C functions reading and writing
    // numbers with a point.
    std::setlocale(LC_NUMERIC, "C");

    // A relative folder is resolved against the working directory once, here, and stays fixed from
    // then on.
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screens")).absolutePath();
    QDir().mkpath(out);
    Shooter shooter(out);

    // Deleted with its contents when main returns. It is declared before the settings, store and
    // secret, so it is destroyed after them.
    QTemporaryDir support;
    fake::FakeServer server;
    server.start();
    fake::FakePanel panel(server, "/panel");
    // Kept so that the library screens can later make single provider actions fail.
    const std::shared_ptr<fake::FakeProvider> provider = installDemoCatalogue(server);
    server.get("/geo/country/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("DE\n", "text/plain");
    });
    Config config;
    config.panelBase = panel.baseUrl();
    config.contactUrl = server.baseUrl() + QStringLiteral("/contact");
    config.countryProviders = {server.baseUrl() + QStringLiteral("/geo")};
    // The server is already running, so its address is known, and no state exists yet that could
    // have read the default configuration.
    Config::setCurrent(config);
    Log::init(support.path());

    auto settings = testing_support::isolatedSettings(support.path());
    // Without this a picture could catch an animation halfway and differ from run to run.
    settings->setReduceMotion(true);
    Store store;
    await(store.open(support.filePath(QStringLiteral("kestrova.db"))));
    Secret secret(*settings);
    await(secret.init(support.path()));
    OffscreenWindows windows;
    // Set when the home shell did not open. That picture is never attempted, so the shooter cannot
    // count it as a failure.
    int missing = 0;

    {
        // The splash is what the shell holds before its first frame starts the rest.
        auto state = makeState(settings.get(), &store, &secret);
        Root root(settings.get(), state.get(), &windows);
        root.resize(kWindow);
        shooter.shoot(root, QStringLiteral("01-splash"));
    }
    {
        // No playlist is attached to this device on the panel yet, which is what leaves the
        // sign-in screen empty.
        auto state = makeState(settings.get(), &store, &secret);
        auto root = showRoot(settings.get(), state.get(), &windows);
        shooter.shoot(*root, QStringLiteral("02-signin-empty"));
        // The welcome box where its text is longest, an error in Arabic, and a maximised window.
        settings->setLang(QStringLiteral("fr"));
        spin(500);
        shooter.shoot(*root, QStringLiteral("02-signin-welcome-fr"));
        settings->setLang(QStringLiteral("en"));
        // The off-screen platform has no desktop to fill, so a full HD size stands for the
        // maximised window.
        root->resize(1920, 1080);
        spin(500);
        shooter.shoot(*root, QStringLiteral("02-signin-maximised"));
        settings->setLang(QStringLiteral("ar"));
        spin(300);
        if (auto* login = qobject_cast<LoginView*>(root->shell()->content())) {
            // Nothing has been typed, so submitting brings up the error to be shown.
            login->submit();
            spin(300);
            shooter.shoot(*root, QStringLiteral("02-signin-error-ar"));
        }
        settings->setLang(QStringLiteral("en"));
        root.reset();
    }

    // The panel hands out playlists by device id, so the records below must carry the id that this
    // machine resolves to.
    const DeviceInfo device = await(DeviceInfo::resolve());
    // Two active records and an expired one show both kinds of status in the list. They share one
    // account and differ by name and status.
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
        // Signs in without a window. The pictures that follow need nothing from this state but
        // what it leaves in the store and settings.
        auto state = makeState(settings.get(), &store, &secret);
        await(state->registerDevice());
        const QString name = QStringLiteral("Demo");
        const QString password = QStringLiteral("demo");
        const QString user = QStringLiteral("demo");
        await(state->addPlaylistAndLogin(name, password, user));
        // The digest shows up once the live section has been dealt with. Leaving the block sooner
        // would destroy the state while the library is still loading.
        waitUntil([&]() { return settings->sectionDigest(state->profileId(), "live").has_value(); }, 20000);
    }
    {
        auto state = makeState(settings.get(), &store, &secret);
        auto root = showRoot(settings.get(), state.get(), &windows);
        // One picture per palette, named after its id, so a new entry in the table gets its
        // picture without a change here.
        for (const AppPalette& palette : kAppPalettes) {
            settings->setTheme(palette.id.toString());
            spin(500);
            shooter.shoot(*root, QStringLiteral("04-home-") + palette.id.toString());
        }
        // The loop leaves the last palette active, so the default comes back before the Arabic and
        // collapsed pictures.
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
            // The run goes on with the remaining pictures, and the exit code tells of the gap.
            missing = 1;
        }
        root.reset();
        spin(300);
    }

    {
        // The account screens, each on its own at the size the shell gives a section.
        auto state = makeState(settings.get(), &store, &secret);
        await(state->registerDevice());
        await(state->tryRestore());
        waitUntil([&]() { return state->client() != nullptr; }, 20000);
        await(store.upsertProfile(
            Profile{0, "Kitchen (M3U)", server.baseUrl() + "/playlist.m3u", "m3u", ProfileType::m3u}));
        await(store.upsertProfile(Profile{0, "Old subscription", server.baseUrl(), "old-account", ProfileType::xtream}));
        // The account's guide read, and one of the viewer's own that fails, for the guides dialog.
        await(state->refreshGuides());
        await(state->addGuideSource(server.baseUrl() + QStringLiteral("/epg/missing.xml.gz")));
        // Gives the settings page and its category dialogs something to show as hidden and locked.
        settings->setHiddenLiveCategories({"News"});
        settings->setParentalPin("1234");
        settings->setLockedCategories({"Horror"});
        struct Look {
            const char* theme;
            const char* lang;
            // Size of the bare host widget. For the smallest window, 900 less 248 gives 652 across
            // and 600 less 40 gives 560 down.
            QSize area;
        };
        // German at the smallest window (900 × 600 less the sidebar and title bar) shows what wraps.
        const Look looks[] = {{"kestrova", "en", kSectionArea},
                              {"darkgreen", "en", kSectionArea},
                              {"kestrova", "ar", kSectionArea},
                              {"vantorix", "de", QSize(652, 560)}};
        for (const auto& [theme, lang, area] : looks) {
            // There is no Root in this block to react to changed settings, so theme and language
            // are applied to the application directly.
            applyTheme(*qApp, paletteFor(QString::fromLatin1(theme)), 1.0, true);
            applyLanguage(QString::fromLatin1(lang));
            const QString look = QString::fromLatin1(theme) + QLatin1Char('-') + QString::fromLatin1(lang);
            {
                // A new host for each screen and look. It is the parent of the screen, so leaving
                // the block deletes both, and the navigator, declared later, goes before it.
                QWidget host;
                host.resize(area);
                host.setAutoFillBackground(true);
                StillNavigator navigator(&host);
                auto* screen = new PlaylistsView(state.get(), settings.get(), &navigator, &host);
                screen->resize(area);
                host.show();
                // Three cards are expected: the profile from the earlier sign-in and the two added
                // above.
                waitUntil([&]() { return !screen->pending() && screen->cards().size() == 3; }, 10000);
                spin(100);
                shooter.shoot(host, QStringLiteral("10-playlists-") + look);
                shootDialog(shooter, host, navigator, screen->findChild<QPushButton*>("playlistsAddM3u"),
                            QStringLiteral("11-playlists-add-m3u-") + look);
                // The last card is the one whose deletion is asked about. The dialog is just
                // photographed, so later looks still find three cards.
                if (!screen->cards().isEmpty())
                    shootDialog(shooter, host, navigator, screen->cards().back()->deleteButton(),
                                QStringLiteral("12-playlists-delete-") + look);
                // The guides dialog is shot for the current playlist, the one whose guide was read
                // above.
                for (PlaylistCard* card : screen->cards())
                    if (card->isCurrent())
                        shootDialog(shooter, host, navigator, card->guideButton(),
                                    QStringLiteral("12-playlists-guides-") + look);
            }
            {
                QWidget host;
                host.resize(area);
                host.setAutoFillBackground(true);
                StillNavigator navigator(&host);
                auto* screen = new SettingsView(state.get(), settings.get(), &navigator, &host);
                screen->resize(area);
                host.show();
                spin(200);
                shooter.shoot(host, QStringLiteral("13-settings-") + look);
                // Hidden groups are counted too, so a number stands for the same group in each
                // look. With the third group hidden the files run 00, 01, 03.
                int index = 0;
                for (SettingsSection* section : screen->findChildren<SettingsSection*>()) {
                    if (section->isVisible())
                        shooter.shoot(*section, QStringLiteral("14-settings-group%1-").arg(index, 2, 10, QLatin1Char('0')) + look);
                    ++index;
                }
                shootDialog(shooter, host, navigator, screen->findChild<QPushButton*>("parentalPin"),
                            QStringLiteral("15-pin-dialog-") + look);
                shootDialog(shooter, host, navigator, screen->findChild<QPushButton*>("settingsHideCategories"),
                            QStringLiteral("16-hide-categories-") + look);
                shootDialog(shooter, host, navigator, screen->findChild<QPushButton*>("settingsFilmKeySet"),
                            QStringLiteral("17-film-key-") + look);
                shootDialog(shooter, host, navigator, screen->findChild<QPushButton*>("settingsClearCache"),
                            QStringLiteral("18-confirm-clear-") + look);
                {
                    // The locked categories list, as it opens once the PIN was given.
                    runDetached(navigator.showDialog(new LockedCategoriesDialog(
                        groupsOf(state->library().movies(), state->library().series()), settings.get())));
                    // The dialog was started without waiting for its answer, so it is ready for
                    // the picture once the navigator holds it and it is visible.
                    waitUntil([&]() { return navigator.current && navigator.current->isVisible(); }, 5000);
                    spin(100);
                    shooter.shoot(host, QStringLiteral("19-locked-categories-") + look);
                    if (navigator.current)
                        navigator.current->reject();
                    // The dialog must be closed before the block ends, because the host it lies
                    // over is destroyed there.
                    waitUntil([&]() { return !navigator.current || !navigator.current->isVisible(); }, 5000);
                }
            }
        }
        // The looks above changed the application without touching the settings, so it is brought
        // back to the default look by hand.
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
        applyLanguage(QStringLiteral("en"));
        settings->clearParentalPin();
    }

    // The values follow the order of the fields. The world holds references and plain pointers and
    // owns nothing, so the objects above must outlive it.
    const ShotWorld world{shooter, server, *provider, settings.get(), &store, &secret, &windows};
    // Each call signs in with a state of its own, yet store and settings are shared: favourites
    // and progress saved by one can show up in the next.
    shootLibraryScreens(world);
    shootPlayerScreens(world);
    shootDiscoveryScreens(world);
    shootGuideScreens(world);

    // The log lives in the temporary folder, so it is closed while that folder still exists.
    Log::shutdown();
    Config::setCurrent(Config());
    // Zero needs both: no failed picture and a home shell that opened. A script can rely on the
    // code without reading the messages.
    return shooter.failures() == 0 && missing == 0 ? 0 : 1;
}
