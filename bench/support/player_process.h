#pragma once

// The real program started from outside, as a viewer starts it: its own data and configuration
// directories holding a remembered profile, the panel on 127.0.0.1, offscreen, and its log read
// back for time stamps.

#include "core/xtream/models.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>

namespace fake {
class FakeServer;
class FakePanel;
} // namespace fake

namespace benchplayer {

// Microseconds since the Unix epoch, on the clock the program's log stamps use.
qint64 nowUs();
// A log line's local time stamp with microseconds ("2026-03-01T18:04:05.123456") in microseconds.
std::optional<qint64> stampUs(const QString& line);

// A support directory with one remembered profile: its catalogue in the database, its sealed
// password, and a configuration that sends the panel to `server`.
class RememberedProfile {
public:
    // `host` serves the provider's answers; `lastRefresh` (seconds) decides whether the start
    // refreshes the catalogue. Any failure is in error().
    RememberedProfile(fake::FakeServer& server, const QString& host, const Library& cached, qint64 lastRefresh);
    ~RememberedProfile();
    RememberedProfile(const RememberedProfile&) = delete;
    RememberedProfile& operator=(const RememberedProfile&) = delete;

    const std::string& error() const { return _error; }
    QString databasePath() const { return _support + QStringLiteral("/kestrova.db"); }
    QString logPath() const { return _support + QStringLiteral("/log.txt"); }
    QProcessEnvironment environment() const;

private:
    QTemporaryDir _root;
    QString _data, _config, _support;
    std::unique_ptr<fake::FakePanel> _panel;
    std::string _error;
};

// One run of the program on a remembered profile; ended when this is destroyed.
class PlayerRun {
public:
    PlayerRun(const QString& binary, const RememberedProfile& profile);
    ~PlayerRun();
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    // When the program was started (nowUs()), or nothing when it did not start.
    std::optional<qint64> startedUs() const { return _startedUs; }
    // Waits for a log line matching `pattern`; the whole log as it was then, or nothing when the
    // program ended or the time ran out first.
    std::optional<QString> waitForLog(const QRegularExpression& pattern, int timeoutMs = 120000);

private:
    QProcess _process;
    QString _logPath;
    std::optional<qint64> _startedUs;
};

// The first line of `log` matching `pattern`.
std::optional<QString> lineOf(const QString& log, const QRegularExpression& pattern);

} // namespace benchplayer
