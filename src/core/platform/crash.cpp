#include "core/platform/crash.h"

#include "core/platform/log.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <stdexcept>

#if defined(__GLIBC__)
#include <execinfo.h>
#include <cstdlib>
#endif

namespace crash {
namespace {

Reporter& reporter() {
    static Reporter r;
    return r;
}

QSet<QByteArray>& reported() {
    static QSet<QByteArray> set;
    return set;
}

// Runs the reporter; its failures end in the log and never reach the crash hooks again.
QCoro::Task<void> sendGuarded(QString message, QString detail) {
    try {
        if (reporter())
            co_await reporter()(message, detail);
    } catch (...) {
        Log::write(QStringLiteral("reportError failed: ") + describe(std::current_exception()));
    }
}

// Keyed on the message: C++ gives no throw-site stack, and the catch-site stack varies with
// whatever the event loop happened to be running, so it would defeat the de-duplication.
bool firstTime(const QString& message) {
    const QByteArray key = QCryptographicHash::hash(message.toUtf8(), QCryptographicHash::Sha256);
    if (reported().contains(key))
        return false;
    reported().insert(key);
    return true;
}

} // namespace

void setReporter(Reporter r) { reporter() = std::move(r); }

void reportCrash(const QString& message, const std::optional<QString>& detail) {
    if (!firstTime(message))
        return;
    // Dropping the task handle does not stop it; it frees itself when done.
    [[maybe_unused]] auto task = sendGuarded(message, detail.value_or(QString()));
}

void reportAndWait(const QString& message, const QString& detail, int timeoutMs) {
    if (!firstTime(message) || !reporter())
        return;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    auto task = sendGuarded(message, detail);
    if (task.isReady())
        return;
    QCoro::connect(std::move(task), &loop, [&loop]() { loop.quit(); });
    loop.exec();
}

void resetReported() { reported().clear(); }

void uncaught(const QString& error, const QString& stack) {
    Log::write(QStringLiteral("UNCAUGHT: ") + error + QLatin1Char('\n') + stack);
    reportCrash(error, stack);
}

void interfaceError(const QString& error, const std::optional<QString>& stack) {
    Log::write(QStringLiteral("VISTRAL ERROR: ") + error + QLatin1Char('\n') +
               stack.value_or(QStringLiteral("null")));
    reportCrash(error, stack);
}

QString describe(const std::exception_ptr& error) {
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& s) {
        return s;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString currentStack() {
#if defined(__GLIBC__)
    void* frames[48];
    const int count = backtrace(frames, 48);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return QString();
    QStringList lines;
    for (int i = 1; i < count; ++i)
        lines << QStringLiteral("#%1 %2").arg(i - 1).arg(QString::fromLocal8Bit(symbols[i]));
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    return QString();
#endif
}

bool guardedDispatch(const std::function<bool()>& deliver, bool receiverIsWidget) {
    try {
        return deliver();
    } catch (...) {
        const QString text = describe(std::current_exception());
        // The throw site is gone by now; the delivery stack still says which handler ran.
        const QString stack = currentStack();
        if (receiverIsWidget)
            interfaceError(text, stack.isEmpty() ? std::nullopt : std::optional<QString>(stack));
        else
            uncaught(text, stack);
        return false;
    }
}

} // namespace crash
