#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

// The two crash hooks: both log, send one fatal report per distinct error, and let the program go on.
namespace crash {

// Sends one report; the task completes when the report has gone out (or failed).
using Reporter = std::function<QCoro::Task<void>(const QString& message, const QString& detail)>;

// Start-up installs the sender of fatal reports (the panel client); none means log only.
void setReporter(Reporter reporter);

// Errors that escaped any work other than a widget's own event handling.
void uncaught(const QString& error, const QString& stack);
// Errors that escaped building, laying out or painting a widget.
void interfaceError(const QString& error, const std::optional<QString>& stack);

// Sends a fatal report unless the same one went out earlier in this run; never raises.
void reportCrash(const QString& message, const std::optional<QString>& detail);
// Sends a fatal report and waits for it at most `timeoutMs` (start-up failures, just before exit).
void reportAndWait(const QString& message, const QString& detail, int timeoutMs);
// Forgets the reports sent so far (tests).
void resetReported();

QString describe(const std::exception_ptr& error);
// The current call stack as text, best effort.
QString currentStack();

// Runs one event delivery; an escaping exception takes the interface path for widgets
// and the uncaught path for everything else. Returns false for a delivery that threw.
bool guardedDispatch(const std::function<bool()>& deliver, bool receiverIsWidget);

} // namespace crash
