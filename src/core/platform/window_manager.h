#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

enum class WindowEvent { Moved, Resized, Maximize, Unmaximize, EnterFullScreen, LeaveFullScreen };

// Receives the events of the one program window until removed.
class WindowListener {
public:
    virtual ~WindowListener() = default;
    virtual void onWindowEvent(WindowEvent event) = 0;
};

struct WindowOptions {
    QSize size{1280, 800};
    bool center = true;
    QSize minimumSize{900, 600};
    QString title = QStringLiteral("Kestrova Player");
    bool titleBarHidden = true;
};

// The operations the program needs from the platform's window manager, for its one window.
// Failures are raised to the caller as exceptions.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    virtual void ensureInitialized() = 0;
    // Applies the options to a hidden window, then runs `whenReady` before anything is shown.
    virtual void waitUntilReadyToShow(const WindowOptions& options, const std::function<void()>& whenReady) = 0;
    virtual void setBounds(const QRect& bounds) = 0;
    virtual QRect getBounds() const = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void addListener(WindowListener* listener) = 0;
    virtual void removeListener(WindowListener* listener) = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;
    virtual void startDragging() = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isAlwaysOnTop() const = 0;
    virtual void setAlwaysOnTop(bool on) = 0;
    virtual void setMinimumSize(const QSize& size) = 0;
    virtual void setSize(const QSize& size) = 0;
    virtual void alignBottomRight() = 0;
    // Whether a rectangle overlaps any screen that exists now.
    virtual bool touchesAnyScreen(const QRect& bounds) const = 0;
};
