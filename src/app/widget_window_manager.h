/*
 * Declares an adapter that lets code written against the WindowManager interface drive a Qt
 * widget. Calls go down to the widget through a guarded pointer, and its events come back to the
 * registered listeners through the event filter.
 */
#pragma once

#include "core/platform/window_manager.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <QWidget>

// The window manager operations over one top-level frameless QWidget.
class WidgetWindowManager : public QObject, public WindowManager {
    Q_OBJECT
public:
    explicit WidgetWindowManager(QWidget* window, QObject* parent = nullptr);

    // Gives null once the widget is destroyed, where _checkedWindow() throws.
    QWidget* window() const { return _window; }

    void ensureInitialized() override;
    void waitUntilReadyToShow(const WindowOptions& options, const std::function<void()>& whenReady) override;
    void setBounds(const QRect& bounds) override;
    QRect getBounds() const override;
    void show() override;
    void focus() override;
    void addListener(WindowListener* listener) override;
    void removeListener(WindowListener* listener) override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    bool isFullScreen() const override;
    void maximize() override;
    void unmaximize() override;
    void minimize() override;
    void close() override;
    void startDragging() override;
    void setFullScreen(bool on) override;
    bool isAlwaysOnTop() const override;
    void setAlwaysOnTop(bool on) override;
    void setMinimumSize(const QSize& size) override;
    void setSize(const QSize& size) override;
    void alignBottomRight() override;
    bool touchesAnyScreen(const QRect& bounds) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _emit(WindowEvent event);
    QWidget* _checkedWindow() const;

    // Not owned; QPointer turns null by itself when the widget is destroyed.
    QPointer<QWidget> _window;
    // Borrowed pointers without duplicates, told in the order they were added.
    QVector<WindowListener*> _listeners;
    // This and _fullScreen hold the state last reported to listeners.
    bool _maximized = false;
    bool _fullScreen = false;
    // Decides whether leaving full screen returns to maximized or to normal.
    bool _wasMaximizedBeforeFullScreen = false;
};
