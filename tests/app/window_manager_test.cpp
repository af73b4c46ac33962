/*
 * Drives WidgetWindowManager over a real QWidget and compares what it reports with what Qt says
 * about the same widget. Changes of window state may arrive later through the event loop, so the
 * tests poll with waitUntil() and then count the events a Recorder has collected. A separate test
 * covers a manager whose widget is already deleted. The last one throws from a paint event and
 * from a timer, and follows both errors to the crash reporter and the log.
 */
#include "app/widget_window_manager.h"
#include "core/platform/crash.h"
#include "core/platform/log.h"
#include "test_env.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace testing_support;

namespace {

// Keeps events in order of arrival, so a test can count one kind or check that the list has
// stopped growing.
struct Recorder : WindowListener {
    std::vector<WindowEvent> events;
    void onWindowEvent(WindowEvent e) override { events.push_back(e); }
    int count(WindowEvent e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

class WindowManagerTest : public ::testing::Test {
protected:
    // Declared before the manager, so it is destroyed after it and the pointer given to the
    // manager stays valid for the manager's whole life.
    QWidget window;
    WidgetWindowManager wm{&window};
};

} // namespace

TEST_F(WindowManagerTest, PreparesHiddenFramelessCentredWindow) {
    wm.ensureInitialized();
    // Starts as true, so the check below also fails if the callback is never run.
    bool visibleWhenReady = true;
    WindowOptions options;
    wm.waitUntilReadyToShow(options, [&]() { visibleWhenReady = window.isVisible(); });
    EXPECT_FALSE(visibleWhenReady);
    EXPECT_EQ(window.size(), QSize(1280, 800));
    EXPECT_EQ(window.minimumSize(), QSize(900, 600));
    EXPECT_EQ(window.windowTitle(), "Kestrova Player");
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer centres round, so an odd size can shift the middle by a pixel on either axis; a
    // total distance of 2 is accepted.
    EXPECT_LE((window.geometry().center() - screen.center()).manhattanLength(), 2);
    wm.show();
    wm.focus();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowManagerTest, BoundsSizeMinimumAndCornerAlignment) {
    wm.waitUntilReadyToShow({}, []() {});
    wm.show();
    wm.setBounds(QRect(10, 20, 1000, 700));
    EXPECT_EQ(wm.getBounds(), QRect(10, 20, 1000, 700));
    // The minimum has to drop first: with 900x600 still in force the window could not shrink to
    // 400x225.
    wm.setMinimumSize(QSize(280, 158));
    wm.setSize(QSize(400, 225));
    EXPECT_EQ(wm.getBounds(), QRect(10, 20, 400, 225)); // position kept
    wm.alignBottomRight();
    const QRect area = window.screen()->availableGeometry();
    EXPECT_EQ(wm.getBounds().bottomRight(), area.bottomRight());
    wm.setMinimumSize(QSize(900, 600));
    EXPECT_EQ(window.size(), QSize(900, 600)); // grown to the new minimum
    EXPECT_TRUE(wm.touchesAnyScreen(QRect(10, 20, 100, 100)));
    EXPECT_FALSE(wm.touchesAnyScreen(QRect(-50000, -50000, 100, 100)));
}

TEST_F(WindowManagerTest, StatesAndEventsReachListeners) {
    Recorder recorder;
    wm.addListener(&recorder);
    wm.waitUntilReadyToShow({}, []() {});
    wm.show();
    wm.setBounds(QRect(30, 40, 1000, 700));
    // Either event will do here, as this move also changes the size and the first to arrive ends
    // the wait.
    EXPECT_TRUE(waitUntil([&]() {
        return recorder.count(WindowEvent::Moved) + recorder.count(WindowEvent::Resized) >= 1;
    }));

    wm.maximize();
    ASSERT_TRUE(waitUntil([&]() { return wm.isMaximized(); }));
    // Exactly one event per change: a state reported twice fails here just as a missing one does.
    EXPECT_EQ(recorder.count(WindowEvent::Maximize), 1);
    wm.unmaximize();
    ASSERT_TRUE(waitUntil([&]() { return !wm.isMaximized(); }));
    EXPECT_EQ(recorder.count(WindowEvent::Unmaximize), 1);

    wm.setFullScreen(true);
    ASSERT_TRUE(waitUntil([&]() { return wm.isFullScreen(); }));
    wm.setFullScreen(false);
    ASSERT_TRUE(waitUntil([&]() { return !wm.isFullScreen(); }));
    EXPECT_EQ(recorder.count(WindowEvent::EnterFullScreen), 1);
    EXPECT_EQ(recorder.count(WindowEvent::LeaveFullScreen), 1);

    // A listener still registered shows when the events of the change have arrived.
    Recorder witness;
    wm.addListener(&witness);
    wm.removeListener(&recorder);
    const size_t before = recorder.events.size();
    // Only the position differs from the last bounds set, so a Moved event is the one to wait for.
    wm.setBounds(QRect(50, 60, 1000, 700));
    ASSERT_TRUE(waitUntil([&]() { return witness.count(WindowEvent::Moved) >= 1; }));
    EXPECT_EQ(recorder.events.size(), before);
    // The witness is a local, while the manager belongs to the fixture and outlives it, so it must
    // be unregistered before the test returns.
    wm.removeListener(&witness);
}

TEST_F(WindowManagerTest, AlwaysOnTopKeepsTheNativeWindow) {
    wm.waitUntilReadyToShow({}, []() {});
    wm.show();
    // Changing window flags through QWidget hides the widget and can recreate its native window.
    // The id and handle taken here show that toggling the setting does neither.
    const WId before = window.winId();
    QWindow* handle = window.windowHandle();
    wm.setAlwaysOnTop(true);
    EXPECT_TRUE(wm.isAlwaysOnTop());
    wm.setAlwaysOnTop(false);
    EXPECT_FALSE(wm.isAlwaysOnTop());
    EXPECT_EQ(window.winId(), before);
    EXPECT_EQ(window.windowHandle(), handle);
    EXPECT_TRUE(window.isVisible());
}

TEST(WindowManagerGone, OperationsOnADeletedWindowRaise) {
    auto* window = new QWidget;
    WidgetWindowManager wm(window);
    // The manager does not own the widget. It has to notice the deletion and throw instead of
    // using the old pointer.
    delete window;
    EXPECT_THROW(wm.getBounds(), std::runtime_error);
    EXPECT_THROW(wm.setAlwaysOnTop(true), std::runtime_error);
}

namespace {

class ThrowingWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { throw std::runtime_error("paint exploded"); }
};

} // namespace

TEST(ApplicationHooks, WidgetErrorsTakeTheInterfacePathAndTheProgramGoesOn) {
    TempSupportDir dir;
    Log::init(dir.path());
    // What has been reported is remembered outside this test, so it is cleared for the counts
    // below to start from nothing.
    crash::resetReported();
    int reports = 0;
    crash::setReporter([&reports](const QString&, const QString&) -> QCoro::Task<void> {
        ++reports;
        co_return;
    });
    {
        ThrowingWidget w;
        w.resize(100, 100);
        w.show();
        w.grab(); // paints now
        w.repaint();
        ASSERT_TRUE(waitUntil([&]() { return reports == 1; }));
        bool fired = false;
        // Runs on the next turn of the event loop, which the wait below provides; the exception
        // therefore leaves a timer callback and not this function.
        QTimer::singleShot(0, [&fired]() {
            fired = true;
            throw std::runtime_error("timer exploded");
        });
        ASSERT_TRUE(waitUntil([&]() { return fired && reports == 2; }));
    }
    // The reporter refers to the local counter, so it is taken out before that counter goes away.
    crash::setReporter({});
    QFile f(dir.file("log.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    Log::shutdown();
    EXPECT_TRUE(log.contains("VISTRAL ERROR: paint exploded")) << log.toStdString();
    EXPECT_TRUE(log.contains("UNCAUGHT: timer exploded")) << log.toStdString();
    EXPECT_EQ(reports, 2); // the repeated paint error is reported once
}
