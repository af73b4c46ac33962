/*
 * Prepares a private home for the program, runs it there as a child process and follows it through
 * its log. RememberedProfile fills the directories first; PlayerRun then starts the binary with
 * that profile's environment() and polls its logPath(). nowUs() and stampUs() both count
 * microseconds since the epoch, so a start time and a log stamp can be subtracted. The profile has
 * to outlive the run, because its temporary directory goes with it.
 */
#include "player_process.h"

#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "fake_server.h"
#include "panel_routes.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>

#include <chrono>

namespace benchplayer {

qint64 nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The first 19 characters are read as local time, having no zone, and the six digits after the dot
// are added as microseconds: ".123456" adds 123456. A line without both parts gives nothing.
std::optional<qint64> stampUs(const QString& line) {
    const QDateTime seconds = QDateTime::fromString(line.left(19), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    bool ok = false;
    const qint64 micros = line.mid(20, 6).toLongLong(&ok);
    if (!seconds.isValid() || !ok)
        return std::nullopt;
    return seconds.toMSecsSinceEpoch() * 1000 + micros;
}

std::optional<QString> lineOf(const QString& log, const QRegularExpression& pattern) {
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (pattern.match(line).hasMatch())
            return line;
    return std::nullopt;
}

// _data and _config are built from _root, and _support from _data, so the members must stay
// declared in that order.
RememberedProfile::RememberedProfile(fake::FakeServer& server, const QString& host, const Library& cached,
                                     qint64 lastRefresh)
    : _data(_root.filePath(QStringLiteral("data"))), _config(_root.filePath(QStringLiteral("config"))),
      _support(_data + QStringLiteral("/Kestrova/Kestrova Player")) {
    using testing_support::await;
    QDir().mkpath(_support);
    QDir().mkpath(_config + QStringLiteral("/Kestrova"));
    _panel = std::make_unique<fake::FakePanel>(server, "/panel");
    fake::PanelPlaylistRecord playlist;
    playlist.id = 1;
    playlist.name = "Bench";
    playlist.host = host.toStdString();
    playlist.username = "bench";
    playlist.password = "bench";
    _panel->setWelcomePlaylists({playlist});

    Store store;
    await(store.open(databasePath()));
    const qint64 id = await(store.upsertProfile(Profile{0, QStringLiteral("Bench"), host, QStringLiteral("bench"),
                                                        ProfileType::xtream}));
    for (const Kind kind : {Kind::live, Kind::movie, Kind::series})
        await(store.saveLibrarySection(id, kind, cached.of(kind)));
    // The database is closed here, before a PlayerRun can open the same file from another process.
    await(store.close());

    Settings settings(std::make_unique<QSettings>(_config + QStringLiteral("/Kestrova/Kestrova Player.conf"),
                                                  QSettings::NativeFormat));
    // The id returned by the store links the saved sections, the last profile, the refresh time
    // and the password; all must use the same one.
    settings.setLastProfileId(id);
    settings.setLastRefresh(id, lastRefresh);
    Secret secret(settings);
    await(secret.init(_support));
    await(secret.savePassword(id, QStringLiteral("bench")));
    settings.sync();

    QFile conf(_support + QStringLiteral("/kestrova.conf"));
    const QByteArray text =
        "panelBase=" + _panel->baseUrl().toUtf8() + "\ncountryProviders=" + host.toUtf8() + "/geo\n";
    if (!conf.open(QIODevice::WriteOnly) || conf.write(text) != text.size())
        _error = "cannot write kestrova.conf";
}

// Defined here because FakePanel is only declared in the header, and unique_ptr needs the full
// type to delete it.
RememberedProfile::~RememberedProfile() = default;

// Starts from this process's own environment and replaces the variables that decide where files
// go, so the run finds the prepared directories instead of the user's.
QProcessEnvironment RememberedProfile::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), _data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _config);
    env.insert(QStringLiteral("HOME"), _root.path());
    return env;
}

PlayerRun::PlayerRun(const QString& binary, const RememberedProfile& profile) : _logPath(profile.logPath()) {
    // A log left by an earlier run on this profile could otherwise satisfy waitForLog() at once.
    QFile::remove(_logPath);
    _process.setProcessEnvironment(profile.environment());
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Taken before start() so that creating the process counts towards the measured time; it is
    // kept only if the start succeeds.
    const qint64 started = nowUs();
    _process.start(binary, {});
    if (_process.waitForStarted(10000))
        _startedUs = started;
}

PlayerRun::~PlayerRun() {
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.terminate();
    if (!_process.waitForFinished(10000)) {
        // The second wait lets the killed process be reaped before the QProcess member is
        // destroyed.
        _process.kill();
        _process.waitForFinished(10000);
    }
}

// Reads the whole log afresh on each pass and returns that snapshot, from which lineOf() can pick
// several lines. A log that cannot be opened yet is tried again; a program that never started
// gives nothing without waiting.
std::optional<QString> PlayerRun::waitForLog(const QRegularExpression& pattern, int timeoutMs) {
    const qint64 deadline = nowUs() + qint64(timeoutMs) * 1000;
    while (_startedUs && nowUs() < deadline && _process.state() == QProcess::Running) {
        // Read from outside, as anyone watching the log would; a short sleep keeps this process
        // from taking a core from the program.
        QThread::msleep(20);
        QFile log(_logPath);
        if (!log.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(log.readAll());
        if (lineOf(text, pattern))
            return text;
    }
    return std::nullopt;
}

} // namespace benchplayer
