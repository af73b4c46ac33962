#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

namespace testing_support {

// An X server of the test's own (Xvfb), for tests that drive the real program from outside as a viewer
// would: clicks and keys through xdotool. Not usable when Xvfb or xdotool is missing.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString& screen = QStringLiteral("1600x1000x24")) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        _xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || _xdotool.isEmpty())
            return;
        // -displayfd 1: the server picks a free display and prints its number once it accepts clients.
        _server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!_server.waitForStarted(10000))
            return;
        QByteArray out;
        while (!out.contains('\n') && _server.waitForReadyRead(20000))
            out += _server.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            _name = QStringLiteral(":") + QString::number(number);
    }
    ~VirtualDisplay() {
        if (_server.state() == QProcess::NotRunning)
            return;
        _server.terminate();
        if (!_server.waitForFinished(5000))
            _server.kill();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool usable() const { return !_name.isEmpty(); }
    // ":N".
    QString name() const { return _name; }

    // The environment of a program shown on this display.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const {
        base.insert(QStringLiteral("DISPLAY"), _name);
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        base.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return base;
    }

    // Runs xdotool on this display; its output, or nothing when it failed (no window found, for one).
    std::optional<QString> xdotool(const QStringList& arguments) const {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(_xdotool, arguments);
        if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

private:
    QProcess _server;
    QString _xdotool;
    QString _name;
};

} // namespace testing_support
