// Runs the real program offscreen with its own data directories.
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct PlayerRun {
    QString log;
    QString prefsFile;
};

PlayerRun startAndStop(const TempSupportDir& root, const std::function<void(const QString& prefsFile)>& prepare = {}) {
    const QString data = root.path() + "/data";
    const QString config = root.path() + "/config";
    QDir().mkpath(data);
    QDir().mkpath(config);
    const QString prefsFile = config + "/Kestrova/Kestrova Player.conf";
    if (prepare)
        prepare(prefsFile);
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", data);
    env.insert("XDG_CONFIG_HOME", config);
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(KESTROVA_PLAYER_BIN), {});
    EXPECT_TRUE(player.waitForStarted(10000));
    const QString logPath = data + "/Kestrova/Kestrova Player/log.txt";
    waitUntil([&]() {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("app start; support dir = ");
    }, 20000);
    spin(500);
    EXPECT_EQ(player.state(), QProcess::Running) << player.readAllStandardError().toStdString();
    player.terminate();
    if (!player.waitForFinished(5000))
        player.kill();
    QFile f(logPath);
    f.open(QIODevice::ReadOnly);
    return {QString::fromUtf8(f.readAll()), prefsFile};
}

} // namespace

TEST(Startup, OpensLogInSupportDirAndKeepsRunning) {
    TempSupportDir root;
    const PlayerRun run = startAndStop(root);
    const QStringList lines = run.log.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << run.log.toStdString();
    EXPECT_TRUE(lines[0].startsWith("=== Kestrova Player log ")) << lines[0].toStdString();
    EXPECT_TRUE(run.log.contains("app start; support dir = " + root.path() + "/data/Kestrova/Kestrova Player"))
        << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("UNCAUGHT"));
    // First start stored the detected language.
    QSettings prefs(run.prefsFile, QSettings::NativeFormat);
    EXPECT_FALSE(prefs.value("lang").toString().isEmpty());
}

TEST(Startup, UnusableSavedBoundsStillOpenTheWindow) {
    for (const char* bounds : {"a,20,1000,700", "-90000,-90000,1000,700"}) {
        TempSupportDir root;
        const PlayerRun run = startAndStop(root, [bounds](const QString& prefsFile) {
            QSettings prefs(prefsFile, QSettings::NativeFormat);
            prefs.setValue("windowBounds", bounds);
        });
        EXPECT_FALSE(run.log.contains("UNCAUGHT")) << bounds;
        EXPECT_TRUE(run.log.contains("app start")) << bounds;
    }
}
