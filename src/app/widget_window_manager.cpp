/*
 * Carries out window operations on one QWidget and turns that widget's Qt events into listener
 * calls. Operations on the widget go through a check that throws once it has been destroyed, so
 * callers get an exception instead of a dangling pointer. In the other direction, an event filter
 * installed at construction reports moves, resizes and changes of the maximized and full-screen
 * states. System moves and the always-on-top flag work on the underlying QWindow, which exists
 * only after the native window has been created.
 */
#include "app/widget_window_manager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <stdexcept>

WidgetWindowManager::WidgetWindowManager(QWidget* window, QObject* parent)
    : QObject(parent), _window(window) {
    if (_window)
        _window->installEventFilter(this);
}

QWidget* WidgetWindowManager::_checkedWindow() const {
    if (!_window)
        throw std::runtime_error("the program window is gone");
    return _window;
}

void WidgetWindowManager::ensureInitialized() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("no window system: the application object is not a GUI application");
    _checkedWindow();
}

void WidgetWindowManager::waitUntilReadyToShow(const WindowOptions& options,
                                               const std::function<void()>& whenReady) {
    QWidget* w = _checkedWindow();
    // Changing a window flag hides a visible widget, so this comes before the native window is
    // created below and before anything shows it.
    w->setWindowFlag(Qt::FramelessWindowHint, options.titleBarHidden);
    w->setWindowState(Qt::WindowNoState);
    w->setWindowTitle(options.title);
    w->setMinimumSize(options.minimumSize);
    // expandedTo() takes the larger value in each dimension: 800×700 with a minimum of 1000×600
    // gives 1000×700.
    w->resize(options.size.expandedTo(options.minimumSize));
    if (options.center) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) {
            // Uses the size just set, so the resize has to come first. The available area leaves
            // out taskbars; without a primary screen the position stays as it is.
            QRect frame(QPoint(), w->size());
            frame.moveCenter(screen->availableGeometry().center());
            w->move(frame.topLeft());
        }
    }
    // Creates the native window now so that QWindow-level calls work before showing.
    w->winId();
    // Runs before this method returns. Nothing here shows the window, so that is left to the
    // callback or the caller.
    if (whenReady)
        whenReady();
}

void WidgetWindowManager::setBounds(const QRect& bounds) { _checkedWindow()->setGeometry(bounds); }

QRect WidgetWindowManager::getBounds() const { return _checkedWindow()->geometry(); }

void WidgetWindowManager::show() { _checkedWindow()->show(); }

void WidgetWindowManager::focus() {
    QWidget* w = _checkedWindow();
    w->raise();
    w->activateWindow();
    w->setFocus(Qt::ActiveWindowFocusReason);
}

void WidgetWindowManager::addListener(WindowListener* listener) {
    // Null and repeated listeners are ignored, so one added twice is told once. The list keeps
    // bare pointers, so a listener must be removed before it is destroyed.
    if (listener && !_listeners.contains(listener))
        _listeners.append(listener);
}

void WidgetWindowManager::removeListener(WindowListener* listener) { _listeners.removeAll(listener); }

bool WidgetWindowManager::isMaximized() const { return _checkedWindow()->isMaximized(); }
bool WidgetWindowManager::isMinimized() const { return _checkedWindow()->isMinimized(); }
bool WidgetWindowManager::isFullScreen() const { return _checkedWindow()->isFullScreen(); }

void WidgetWindowManager::maximize() { _checkedWindow()->showMaximized(); }
void WidgetWindowManager::unmaximize() { _checkedWindow()->showNormal(); }
void WidgetWindowManager::minimize() { _checkedWindow()->showMinimized(); }
void WidgetWindowManager::close() { _checkedWindow()->close(); }

void WidgetWindowManager::startDragging() {
    QWindow* handle = _checkedWindow()->windowHandle();
    // Platforms without system moves (offscreen) simply keep the window where it is.
    if (handle)
        handle->startSystemMove();
}

void WidgetWindowManager::setFullScreen(bool on) {
    QWidget* w = _checkedWindow();
    if (on == w->isFullScreen())
        return;
    if (on) {
        // Recorded on entering only, because leaving has to choose between maximized and normal.
        // The early return keeps a second call with true from overwriting it.
        _wasMaximizedBeforeFullScreen = w->isMaximized();
        w->showFullScreen();
    } else if (_wasMaximizedBeforeFullScreen) {
        w->showMaximized();
    } else {
        w->showNormal();
    }
}

bool WidgetWindowManager::isAlwaysOnTop() const {
    QWindow* handle = _checkedWindow()->windowHandle();
    // Without a native window the answer is false, whatever flags the widget itself carries.
    return handle && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
}

void WidgetWindowManager::setAlwaysOnTop(bool on) {
    QWidget* w = _checkedWindow();
    // Asking for the id forces the native window into being, so windowHandle() has something to
    // return even if the widget was never shown.
    w->winId();
    // Through the QWindow: QWidget::setWindowFlags would recreate the native window (and a video surface on it).
    QWindow* handle = w->windowHandle();
    if (!handle)
        throw std::runtime_error("the window has no native handle");
    handle->setFlag(Qt::WindowStaysOnTopHint, on);
}

void WidgetWindowManager::setMinimumSize(const QSize& size) { _checkedWindow()->setMinimumSize(size); }

void WidgetWindowManager::setSize(const QSize& size) { _checkedWindow()->resize(size); }

void WidgetWindowManager::alignBottomRight() {
    QWidget* w = _checkedWindow();
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        throw std::runtime_error("no screen holds the window");
    const QRect area = screen->availableGeometry();
    // QRect::right() is x + width − 1, hence the + 1: with an area 1920 wide starting at 0, a
    // window 400 wide goes to x = 1519 + 1 = 1520.
    w->move(area.right() + 1 - w->width(), area.bottom() + 1 - w->height());
}

// Compares with the full screen geometry, taskbars included. Any overlap is enough; merely
// bordering on a screen is not.
bool WidgetWindowManager::touchesAnyScreen(const QRect& bounds) const {
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->geometry().intersects(bounds))
            return true;
    return false;
}

void WidgetWindowManager::_emit(WindowEvent event) {
    // A listener may remove itself while being told.
    const auto listeners = _listeners;
    // The loop runs over the copy, while the test against the live list skips a listener that an
    // earlier one has just removed. One added meanwhile first hears the next event.
    for (WindowListener* l : listeners)
        if (_listeners.contains(l))
            l->onWindowEvent(event);
}

bool WidgetWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window) {
        switch (event->type()) {
        case QEvent::Move:
            _emit(WindowEvent::Moved);
            break;
        case QEvent::Resize:
            _emit(WindowEvent::Resized);
            break;
        case QEvent::WindowStateChange: {
            const bool maximized = _window->isMaximized();
            const bool fullScreen = _window->isFullScreen();
            // Minimizing raises this event too, so both states are compared with the last reported
            // ones and only differences are emitted. One event can give two reports: going from
            // maximized to full screen can send Unmaximize, then EnterFullScreen.
            if (maximized != _maximized) {
                _maximized = maximized;
                _emit(maximized ? WindowEvent::Maximize : WindowEvent::Unmaximize);
            }
            if (fullScreen != _fullScreen) {
                _fullScreen = fullScreen;
                _emit(fullScreen ? WindowEvent::EnterFullScreen : WindowEvent::LeaveFullScreen);
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
