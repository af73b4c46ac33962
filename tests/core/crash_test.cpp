/*
 * Sends exceptions through the crash handler and checks what reaches the log file and the
 * reporter. The fixture opens the log in a temporary folder and installs a reporter that collects
 * its calls in sent. Tests then fail in a detached coroutine or a dispatched callback, or call the
 * handler directly, and read log.txt back. The handler's state is shared by the whole process, so
 * each test sets it up and takes it down.
 */
#include "core/platform/async.h"
#include "core/platform/crash.h"
#include "core/platform/log.h"
#include "test_env.h"

#include <QFile>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace testing_support;

namespace {

struct Sent {
    QString message;
    QString detail;
};

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::init(dir.path());
        // Messages already reported are remembered for the run; without this reset an earlier test
        // could suppress a report expected here.
        crash::resetReported();
        crash::setReporter([this](const QString& m, const QString& d) -> QCoro::Task<void> {
            sent.push_back({m, d});
            co_return;
        });
    }
    void TearDown() override {
        // The reporter captures this, so it must be removed before the fixture is destroyed.
        crash::setReporter({});
        Log::shutdown();
    }
    QString logText() const {
        QFile f(dir.file("log.txt"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    TempSupportDir dir;
    std::vector<Sent> sent;
};

// The wait makes the exception surface from the event loop, after runDetached has already returned
// to the test.
QCoro::Task<void> failLater(const char* what) {
    QTimer timer;
    timer.start(10);
    co_await timer;
    throw std::runtime_error(what);
}

} // namespace

TEST_F(CrashTest, DetachedTaskFailureIsLoggedAndReportedOnce) {
    runDetached(failLater("background boom"));
    ASSERT_TRUE(waitUntil([&]() { return !sent.empty(); }));
    EXPECT_EQ(sent[0].message, "background boom");
    EXPECT_EQ(logText().count("UNCAUGHT: background boom"), 1);

    // The same error again: logged again, but not reported twice in one run.
    runDetached(failLater("background boom"));
    // Logging and reporting happen in one call: once the second line is there, so is any second report.
    ASSERT_TRUE(waitUntil([&]() { return logText().count("UNCAUGHT: background boom") == 2; }));
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(CrashTest, DispatchRoutesByReceiverKind) {
    // The flag selects the log wording: true gives "VISTRAL ERROR", false gives "UNCAUGHT". Both
    // failures are reported, hence two entries in sent.
    const bool delivered = crash::guardedDispatch([]() -> bool { throw std::logic_error("paint failed"); }, true);
    EXPECT_FALSE(delivered);
    crash::guardedDispatch([]() -> bool { throw std::logic_error("timer failed"); }, false);
    EXPECT_TRUE(crash::guardedDispatch([]() { return true; }, false));
    const QString log = logText();
    EXPECT_TRUE(log.contains("VISTRAL ERROR: paint failed"));
    EXPECT_TRUE(log.contains("UNCAUGHT: timer failed"));
    ASSERT_EQ(sent.size(), 2u);
}

TEST_F(CrashTest, FailingReporterIsSwallowedAndLogged) {
    crash::setReporter([](const QString&, const QString&) -> QCoro::Task<void> {
        throw std::runtime_error("panel unreachable");
        // Never reached, but co_return makes this lambda a coroutine, so the exception travels in
        // the task instead of leaving the call directly.
        co_return;
    });
    crash::uncaught("x", "stack");
    ASSERT_TRUE(waitUntil([&]() { return logText().contains("reportError failed: panel unreachable"); }));
}

TEST_F(CrashTest, ReportAndWaitGivesUpAfterItsTimeout) {
    // This reporter would need 60 seconds, so only the 300 ms limit can end the call. The bounds
    // leave room for timer inaccuracy and slow machines.
    crash::setReporter([](const QString&, const QString&) -> QCoro::Task<void> {
        QTimer never;
        never.start(60000);
        co_await never;
    });
    QElapsedTimer clock;
    clock.start();
    crash::reportAndWait("start failed", "", 300);
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_GE(clock.elapsed(), 250);
}
