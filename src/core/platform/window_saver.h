#pragma once

#include "core/platform/window_manager.h"

#include <QObject>
#include <QRect>
#include <QTimer>

#include <optional>

class Settings;

// Bounds text "left,top,width,height" into a rectangle; nothing when it is not four decimal numbers.
std::optional<QRect> parseBounds(const std::optional<QString>& text);
// The stored form: four shortest decimal doubles joined by commas (120.0,80.0,1280.0,800.0).
QString formatBounds(const QRect& bounds);

// Keeps the window's bounds in the preferences: one write 400 ms after the last move or resize, none
// while maximised; the maximised state is kept beside them.
// Stops listening when destroyed, so it must go before the window manager it was given.
class WindowSaver : public QObject, public WindowListener {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 400;

    WindowSaver(Settings* settings, WindowManager* windows, QObject* parent = nullptr);
    ~WindowSaver() override;
    void onWindowEvent(WindowEvent event) override;
    bool pending() const { return _timer.isActive(); }

private:
    void _schedule();
    void _save();

    Settings* _settings;
    WindowManager* _windows;
    QTimer _timer;
};
