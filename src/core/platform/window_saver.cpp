#include "core/platform/window_saver.h"

#include "core/platform/settings.h"

#include <QStringList>

#include <cmath>

std::optional<QRect> parseBounds(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QStringList fields = text->split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = fields[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
    const int left = static_cast<int>(std::lround(v[0]));
    const int top = static_cast<int>(std::lround(v[1]));
    const int right = static_cast<int>(std::lround(v[0] + v[2]));
    const int bottom = static_cast<int>(std::lround(v[1] + v[3]));
    // QRect's right/bottom are inclusive; width = right - left as stored.
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

namespace {

QString shortestDouble(double d) {
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QStringLiteral(".0");
    return s;
}

} // namespace

QString formatBounds(const QRect& bounds) {
    return QStringList{shortestDouble(bounds.left()), shortestDouble(bounds.top()),
                       shortestDouble(bounds.width()), shortestDouble(bounds.height())}
        .join(QLatin1Char(','));
}

WindowSaver::WindowSaver(Settings* settings, WindowManager* windows, QObject* parent)
    : QObject(parent), _settings(settings), _windows(windows) {
    _timer.setSingleShot(true);
    // A coarse timer may fire 5% early, i.e. before the window has been still for the whole delay.
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(kDelayMs);
    connect(&_timer, &QTimer::timeout, this, &WindowSaver::_save);
}

WindowSaver::~WindowSaver() {
    _windows->removeListener(this);
}

void WindowSaver::onWindowEvent(WindowEvent event) {
    if (event == WindowEvent::Moved || event == WindowEvent::Resized)
        _schedule();
    else if (event == WindowEvent::Maximize || event == WindowEvent::Unmaximize)
        _settings->setWindowMaximized(event == WindowEvent::Maximize);
}

void WindowSaver::_schedule() { _timer.start(); }

void WindowSaver::_save() {
    // Minimised, maximised, full-screen or picture-in-picture bounds are not the window the viewer wants
    // back at the next start (a maximised window returns maximised over its normal bounds); the window
    // floats on top only in picture-in-picture.
    if (_windows->isMinimized() || _windows->isMaximized() || _windows->isFullScreen() || _windows->isAlwaysOnTop())
        return;
    _settings->setWindowBounds(formatBounds(_windows->getBounds()));
}
