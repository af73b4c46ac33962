/*
 * Tests how the window's place is kept: the text form of its bounds, and the WindowSaver that
 * writes them to the settings some time after the window moved. The tests set the bounds and state
 * flags of a fake window by hand, pass the matching event to the saver, and wait until pending()
 * turns false before they read the settings. The fake must be changed before the event is sent,
 * since the saver takes what it then finds there.
 */
#include "core/platform/settings.h"
#include "core/platform/window_saver.h"
#include "fake_windows.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QList>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Where the window stands before a test moves it.
const QRect kStart(10, 20, 1000, 700);

} // namespace

TEST(ParseBounds, Table) {
    // Exactly four finite numbers are accepted, and fractions go to the nearest whole pixel:
    // "10.4,20.6,999.6,700.0" becomes 10, 21, 1000, 700. A missing, empty, extra or non-numeric
    // part rejects the whole text instead of giving a partial rectangle.
    const struct {
        std::optional<QString> text;
        std::optional<QRect> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QString("10,20,1000,700"), QRect(10, 20, 1000, 700)},
        {QString("120.0,80.0,1280.0,800.0"), QRect(120, 80, 1280, 800)},
        {QString("-1920.0,0.0,1280.0,800.0"), QRect(-1920, 0, 1280, 800)},
        {QString("10.4,20.6,999.6,700.0"), QRect(10, 21, 1000, 700)},
        {QString("10,20,1000"), std::nullopt},
        {QString("a,20,1000,700"), std::nullopt},
        {QString("10,20,1000,700,5"), std::nullopt},
        {QString(""), std::nullopt},
        {QString("10,,1000,700"), std::nullopt},
        {QString("nan,20,1000,700"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseBounds(c.text), c.expected) << c.text.value_or("<absent>").toStdString();
}

TEST(ParseBounds, FormatIsShortestDecimalAndRoundTrips) {
    EXPECT_EQ(formatBounds(QRect(120, 80, 1280, 800)), "120.0,80.0,1280.0,800.0");
    EXPECT_EQ(formatBounds(QRect(-5, 0, 900, 600)), "-5.0,0.0,900.0,600.0");
    EXPECT_EQ(parseBounds(formatBounds(QRect(7, 9, 1001, 655))), QRect(7, 9, 1001, 655));
}

// Notes when the saver reads the bounds, which it does once per write.
struct TimedWindows : FakeWindows {
    TimedWindows() : FakeWindows(kStart) {}
    QElapsedTimer clock;
    // Milliseconds on the clock above, which the test must start before the first event. Mutable
    // because getBounds() is const.
    mutable QList<qint64> reads;
    QRect getBounds() const override {
        reads.append(clock.elapsed());
        return bounds;
    }
};

TEST(WindowSaver, ManyEventsWriteOnce400msAfterTheLast) {
    TempSupportDir dir;
    auto settings = isolatedSettings(dir.path());
    TimedWindows windows;
    windows.clock.start();
    WindowSaver saver(settings.get(), &windows);

    // A drag: an event about every 50 ms for one second.
    QList<qint64> events;
    // Each pass shifts the window by one pixel, so the stored bounds match the final ones only if
    // the last position was written.
    while (windows.clock.elapsed() < 1000) {
        windows.bounds.translate(1, 0);
        saver.onWindowEvent(WindowEvent::Moved);
        events.append(windows.clock.elapsed());
        EXPECT_TRUE(saver.pending());
        // Measured from the recorded time of the event, so an event at 120 ms is followed by the
        // next no earlier than 170 ms.
        waitUntil([&]() { return windows.clock.elapsed() >= events.last() + 50; });
    }
    ASSERT_TRUE(waitUntil([&]() { return !saver.pending(); }, 5000));
    EXPECT_EQ(parseBounds(settings->windowBounds()), windows.bounds);

    // Each write comes the delay after the event before it (a millisecond is lost to the clock's rounding).
    // A busy machine that stalls longer than the delay mid-drag earns a write per stall, never more.
    ASSERT_FALSE(windows.reads.isEmpty());
    // A gap of 399 ms or more leaves room for the delay to run out mid-drag. Without such a gap,
    // only one read is allowed.
    int stalls = 0;
    for (int i = 1; i < events.size(); ++i)
        stalls += events[i] - events[i - 1] >= 399 ? 1 : 0;
    EXPECT_LE(windows.reads.size(), 1 + stalls);
    for (qint64 read : windows.reads) {
        // Ends as the latest event not after the read, since the events are in ascending order.
        // With events at 950 and 1000 and a read at 1401, it is 1000 and the distance is 401.
        qint64 before = -1;
        for (qint64 event : events)
            if (event <= read)
                before = event;
        EXPECT_GE(read - before, 399) << "written during the drag";
    }
    EXPECT_GE(windows.reads.last(), events.last());
}

TEST(WindowSaver, OtherEventsDoNotSchedule) {
    TempSupportDir dir;
    auto settings = isolatedSettings(dir.path());
    FakeWindows windows{kStart};
    WindowSaver saver(settings.get(), &windows);
    // The fake is not maximised here; the event alone must not start a delayed write, while a
    // resize must.
    saver.onWindowEvent(WindowEvent::Maximize);
    EXPECT_FALSE(saver.pending());
    saver.onWindowEvent(WindowEvent::Resized);
    EXPECT_TRUE(saver.pending());
}

TEST(WindowSaver, NothingWrittenWhileMinimisedMaximisedFullScreenOrPictureInPicture) {
    TempSupportDir dir;
    auto settings = isolatedSettings(dir.path());
    FakeWindows windows{kStart};
    WindowSaver saver(settings.get(), &windows);
    // One state at a time, cleared again before the next, so each must hold back the write by
    // itself. The settings start out empty, so a single write in any round would show.
    for (bool* state : {&windows.minimized, &windows.maximized, &windows.fullScreen, &windows.onTop}) {
        *state = true;
        saver.onWindowEvent(WindowEvent::Resized);
        // The delay still runs out in these states; it just ends without storing bounds.
        ASSERT_TRUE(waitUntil([&]() { return !saver.pending(); }, 2000));
        EXPECT_FALSE(settings->windowBounds().has_value());
        *state = false;
    }
}

// Closed maximised, the window comes back maximised over its normal bounds, so restoring gives them back
// instead of a window as large as the screen.
TEST(WindowSaver, MaximisingKeepsTheNormalBoundsAndRemembersTheState) {
    TempSupportDir dir;
    auto settings = isolatedSettings(dir.path());
    FakeWindows windows{kStart};
    WindowSaver saver(settings.get(), &windows);
    saver.onWindowEvent(WindowEvent::Resized);
    ASSERT_TRUE(waitUntil([&]() { return !saver.pending(); }, 2000));
    const QRect normal = windows.bounds;
    EXPECT_FALSE(settings->windowMaximized());

    windows.maximized = true;
    windows.bounds = QRect(0, 0, 1920, 1080);
    saver.onWindowEvent(WindowEvent::Maximize);
    saver.onWindowEvent(WindowEvent::Resized);
    ASSERT_TRUE(waitUntil([&]() { return !saver.pending(); }, 2000));
    EXPECT_TRUE(settings->windowMaximized());
    // The window now measures 1920 by 1080, yet the stored bounds must still be those written
    // before it was maximised.
    EXPECT_EQ(parseBounds(settings->windowBounds()), normal);

    windows.maximized = false;
    windows.bounds = normal;
    saver.onWindowEvent(WindowEvent::Unmaximize);
    // Read without waiting: the flag has to be cleared by the event itself, not by a delayed
    // write.
    EXPECT_FALSE(settings->windowMaximized());
}
