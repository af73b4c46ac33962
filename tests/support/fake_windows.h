/*
 * Keeps the window's state in public fields that a test may preset or read. Each operation that
 * passes through call() is logged or refused before any field changes, so a refused one throws and
 * leaves both log and state untouched. Listeners hear only of maximizing and unmaximizing, through
 * setMaximized.
 */
#pragma once

#include "core/platform/window_manager.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// No real window: states are fields a test sets and reads, changes are recorded by name in `calls`,
// and the one named in `failOn` is refused as a platform would refuse it.
class FakeWindows : public WindowManager {
public:
    explicit FakeWindows(QRect start = {}) : bounds(start) {}

    void ensureInitialized() override {}
    // Runs the callback before returning and ignores the options.
    void waitUntilReadyToShow(const WindowOptions&, const std::function<void()>& whenReady) override { whenReady(); }
    void setBounds(const QRect& b) override {
        call("setBounds");
        bounds = b;
    }
    QRect getBounds() const override { return bounds; }
    void show() override {}
    void focus() override {}
    void addListener(WindowListener* l) override { listeners.push_back(l); }
    void removeListener(WindowListener* l) override {
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }
    bool isMaximized() const override { return maximized; }
    bool isMinimized() const override { return minimized; }
    bool isFullScreen() const override { return fullScreen; }
    void maximize() override {
        call("maximize");
        setMaximized(true);
    }
    void unmaximize() override {
        call("unmaximize");
        setMaximized(false);
    }
    // Only recorded: `minimized` stays as the test set it.
    void minimize() override { call("minimize"); }
    void close() override { call("close"); }
    void startDragging() override { call("startDragging"); }
    void setFullScreen(bool on) override {
        // Separate names for on and off let `failOn` refuse just one direction.
        call(on ? "fullScreenOn" : "fullScreenOff");
        fullScreen = on;
    }
    bool isAlwaysOnTop() const override { return onTop; }
    void setAlwaysOnTop(bool on) override {
        call(on ? "onTopOn" : "onTopOff");
        onTop = on;
    }
    void setMinimumSize(const QSize& size) override {
        call("setMinimumSize");
        minimum = size;
    }
    void setSize(const QSize& size) override {
        call("setSize");
        bounds.setSize(size);
    }
    void alignBottomRight() override {
        call("alignBottomRight");
        // QRect's bottom right is its last pixel inside, so a 480×270 window ends up with its top
        // left at (1440, 770).
        bounds.moveBottomRight(QPoint(1919, 1039));
    }
    bool touchesAnyScreen(const QRect&) const override { return true; }

    // What the system does when the window changes by any means: the listeners hear of it.
    void setMaximized(bool on) {
        // Updated before the listeners run, so one that asks isMaximized() gets the new state. A
        // direct call is not logged, unlike maximize(), and notifies even when nothing changed.
        maximized = on;
        // A listener may add or remove listeners while being told, which would invalidate
        // iteration over the original; one removed midway is still called.
        const auto copy = listeners;
        for (WindowListener* l : copy)
            l->onWindowEvent(on ? WindowEvent::Maximize : WindowEvent::Unmaximize);
    }

    QRect bounds;
    bool maximized = false;
    bool minimized = false;
    bool fullScreen = false;
    bool onTop = false;
    QSize minimum{900, 600};
    std::vector<std::string> calls;
    // Stays in force until the test changes it, so repeated calls are refused too.
    std::string failOn;
    std::vector<WindowListener*> listeners;

private:
    void call(const std::string& name) {
        if (name == failOn)
            throw std::runtime_error(name + " refused");
        calls.push_back(name);
    }
};

} // namespace testing_support
