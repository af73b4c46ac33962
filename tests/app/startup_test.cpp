// Runs the real program with its own data directories and fake services on 127.0.0.1.
#include "app_world.h"
#include "core/platform/huge_pages.h"
#include "test_env.h"
#include "virtual_display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#if defined(__linux__) && defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

using namespace testing_support;

namespace {

// The panel, the provider and the country lookups of one run. The program finds them through its
// kestrova.conf, so nothing it does leaves the machine.
struct Services {
    Services() {
        server.start();
        panel = std::make_unique<fake::FakePanel>(server, "/panel");
        provider = fake::installProvider(server, "alice", "secret", {}, 4, 3, 2);
    }
    Config config() const {
        Config c;
        c.panelBase = panel->baseUrl();
        c.contactUrl = server.baseUrl() + "/contact";
        c.countryProviders = {server.baseUrl() + "/country"};
        c.tmdbApiBase = server.baseUrl() + "/tmdb";
        c.tmdbImageBase = server.baseUrl() + "/tmdb-images/";
        return c;
    }

    fake::FakeServer server;
    std::unique_ptr<fake::FakePanel> panel;
    std::shared_ptr<fake::FakeProvider> provider;
};

// The directories of one installation, laid out where the program looks for them.
struct Installation {
    explicit Installation(const Config& config)
        : data(root.path() + "/data"), configHome(root.path() + "/config"),
          supportDir(data + "/Kestrova/Kestrova Player"), prefsFile(configHome + "/Kestrova/Kestrova Player.conf"),
          logPath(supportDir + "/log.txt") {
        QDir().mkpath(supportDir);
        QDir().mkpath(configHome);
        QSettings conf(supportDir + "/kestrova.conf", QSettings::IniFormat);
        conf.setValue("panelBase", config.panelBase);
        conf.setValue("contactUrl", config.contactUrl);
        conf.setValue("countryProviders", config.countryProviders);
        conf.setValue("tmdbApiBase", config.tmdbApiBase);
        conf.setValue("tmdbImageBase", config.tmdbImageBase);
    }

    void setPreference(const QString& key, const QVariant& value) const {
        QSettings prefs(prefsFile, QSettings::NativeFormat);
        prefs.setValue(key, value);
    }

    // Signs in to the provider as the program would, so the next start restores that profile from the cache.
    void signIn(const Config& config) const {
        Config::setCurrent(config);
        DeviceInfo::resetCache();
        auto settings = Settings::load(std::make_unique<QSettings>(prefsFile, QSettings::NativeFormat),
                                       QLocale(QLocale::English));
        Store store;
        await(store.open(supportDir + "/kestrova.db"));
        Secret secret(*settings);
        await(secret.init(supportDir));
        {
            AppState state(settings.get(), &store, &secret);
            await(state.registerDevice());
            await(state.addPlaylistAndLogin("Alice TV", "secret", "alice"));
            ASSERT_TRUE(waitUntil([&]() {
                return settings->sectionDigest(state.profileId(), "series").has_value();
            }, 20000));
        }
        Config::setCurrent(Config());
    }

    QString log() const {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const {
        base.insert("XDG_DATA_HOME", data);
        base.insert("XDG_CONFIG_HOME", configHome);
        return base;
    }

    TempSupportDir root;
    QString data;
    QString configHome;
    QString supportDir;
    QString prefsFile;
    QString logPath;
};

// The start-up continuation ends with the country lookup, successful or not.
bool startupFinished(const Installation& home) {
    return home.log().contains("country detect");
}

QString runReport(QProcess& player, const Installation& home) {
    return "stderr:\n" + QString::fromUtf8(player.readAllStandardError()) + "\nlog:\n" + home.log();
}

} // namespace

TEST(Startup, OpensLogInSupportDirAndKeepsRunning) {
    Services services;
    Installation home(services.config());
    QProcess player;
    QProcessEnvironment env = home.environment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(KESTROVA_PLAYER_BIN), {});
    ASSERT_TRUE(player.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&]() { return startupFinished(home); }, 60000)) << runReport(player, home).toStdString();
    EXPECT_EQ(player.state(), QProcess::Running) << runReport(player, home).toStdString();
#if defined(__linux__) && defined(__GLIBC__)
    // The launcher has become the program, with the heap on large pages where the system allows.
    const QString proc = QStringLiteral("/proc/%1/").arg(player.processId());
    EXPECT_TRUE(QFileInfo(proc + "exe").symLinkTarget().endsWith("/kestrova-player-main"));
    QFile environment(proc + "environ");
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    const QList<QByteArray> variables = environment.readAll().split('\0');
    QFile modeFile("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string mode = modeFile.open(QIODevice::ReadOnly) ? modeFile.readAll().toStdString() : std::string();
    const QByteArray given = env.value("GLIBC_TUNABLES").toUtf8();
    if (const auto expected =
            huge_pages::tunables(env.contains("GLIBC_TUNABLES") ? given.constData() : nullptr, mode,
                                 gnu_get_libc_version())) {
        EXPECT_TRUE(variables.contains("GLIBC_TUNABLES=" + QByteArray::fromStdString(*expected)));
    }
#endif
    player.terminate();
    if (!player.waitForFinished(10000))
        player.kill();

    const QString log = home.log();
    const QStringList lines = log.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << log.toStdString();
    EXPECT_TRUE(lines[0].startsWith("=== Kestrova Player log ")) << lines[0].toStdString();
    EXPECT_TRUE(log.contains("app start; support dir = " + home.supportDir)) << log.toStdString();
    EXPECT_FALSE(log.contains("UNCAUGHT"));
    // First start stored the detected language.
    QSettings prefs(home.prefsFile, QSettings::NativeFormat);
    EXPECT_FALSE(prefs.value("lang").toString().isEmpty());
}

TEST(Startup, UnusableSavedBoundsStillOpenTheWindow) {
    Services services;
    for (const char* bounds : {"a,20,1000,700", "-90000,-90000,1000,700"}) {
        Installation home(services.config());
        home.setPreference("windowBounds", bounds);
        QProcess player;
        QProcessEnvironment env = home.environment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        player.setProcessEnvironment(env);
        player.start(QStringLiteral(KESTROVA_PLAYER_BIN), {});
        ASSERT_TRUE(player.waitForStarted(10000));
        EXPECT_TRUE(waitUntil([&]() { return startupFinished(home); }, 60000)) << bounds;
        EXPECT_EQ(player.state(), QProcess::Running) << bounds << runReport(player, home).toStdString();
        player.terminate();
        if (!player.waitForFinished(10000))
            player.kill();
        EXPECT_FALSE(home.log().contains("UNCAUGHT")) << bounds;
    }
}

// A viewer signed in closes the window with its close button: the program ends by itself, with status 0,
// and nothing is used after it was freed on the way out (under the sanitizer build this is checked by
// AddressSanitizer; elsewhere freed memory is filled with junk so a late use crashes).
TEST(Startup, ClosingTheWindowEndsTheProgramCleanly) {
    VirtualDisplay display;
    if (!display.usable())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    Services services;
    Installation home(services.config());
    home.signIn(services.config());
    if (::testing::Test::HasFatalFailure())
        return;
    home.setPreference("windowBounds", "0,0,1000,700");

    QProcess player;
    QProcessEnvironment env = home.environment(display.environment());
    env.insert("MALLOC_PERTURB_", "165");
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(KESTROVA_PLAYER_BIN), {});
    ASSERT_TRUE(player.waitForStarted(10000));
    // The cached profile is restored and its client attached again: the home shell is up.
    ASSERT_TRUE(waitUntil([&]() { return startupFinished(home); }, 60000)) << runReport(player, home).toStdString();
    std::optional<QString> window;
    ASSERT_TRUE(waitUntil([&]() {
        window = display.xdotool({"search", "--onlyvisible", "--name", "^Kestrova Player$"});
        return window.has_value() && !window->isEmpty();
    }, 20000)) << runReport(player, home).toStdString();
    const QString windowId = window->section('\n', 0, 0);

    // The close button is the last 46 pixels of the 38-pixel title bar.
    const QString closeX = QString::number(1000 - 23);
    for (int attempt = 0; attempt < 5 && player.state() == QProcess::Running; ++attempt) {
        display.xdotool({"mousemove", "--window", windowId, closeX, "19", "click", "1"});
        player.waitForFinished(10000);
    }
    ASSERT_EQ(player.state(), QProcess::NotRunning) << "the window did not close";
    const QString report = runReport(player, home);
    EXPECT_EQ(player.exitStatus(), QProcess::NormalExit) << report.toStdString();
    EXPECT_EQ(player.exitCode(), 0) << report.toStdString();
    EXPECT_FALSE(report.contains("AddressSanitizer")) << report.toStdString();
    EXPECT_FALSE(report.contains("runtime error:")) << report.toStdString();
    EXPECT_FALSE(report.contains("UNCAUGHT")) << report.toStdString();
}
