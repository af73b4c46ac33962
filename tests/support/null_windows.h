/*
 * Stands in for the window manager so that code needing one runs without a screen. Commands do
 * nothing and queries give fixed answers, except that getBounds() reads the public field a test
 * may set.
 */
#pragma once

#include "core/platform/window_manager.h"

namespace testing_support {

// No real window: every request is accepted and nothing happens; the bounds are what the owner sets.
class NullWindows : public WindowManager {
public:
    void ensureInitialized() override {}
    // Runs the callback before returning, so it must not be empty.
    void waitUntilReadyToShow(const WindowOptions&, const std::function<void()>& whenReady) override { whenReady(); }
    // Leaves the field alone; a test wanting other bounds assigns it directly.
    void setBounds(const QRect&) override {}
    QRect getBounds() const override { return bounds; }
    void show() override {}
    void focus() override {}
    void addListener(WindowListener*) override {}
    void removeListener(WindowListener*) override {}
    bool isMaximized() const override { return false; }
    bool isMinimized() const override { return false; }
    bool isFullScreen() const override { return false; }
    void maximize() override {}
    void unmaximize() override {}
    void minimize() override {}
    void close() override {}
    void startDragging() override {}
    void setFullScreen(bool) override {}
    bool isAlwaysOnTop() const override { return false; }
    void setAlwaysOnTop(bool) override {}
    void setMinimumSize(const QSize&) override {}
    void setSize(const QSize&) override {}
    void alignBottomRight() override {}
    // True even for an empty rectangle.
    bool touchesAnyScreen(const QRect&) const override { return true; }

    QRect bounds;
};

} // namespace testing_support
