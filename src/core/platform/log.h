#pragma once

#include <QString>

// Process-wide diagnostic log: one fresh "log.txt" per run, one timestamped line per event; safe to
// call from any thread.
// Never raises; secrets in addresses are scrubbed before anything reaches the file.
class Log {
public:
    static void init(const QString& directory);
    static void write(const QString& message);

    // Removes address queries and masks the account in user-info and stream-address segments.
    static QString scrub(const QString& message);
    // The open file's path, or empty when file logging is off.
    static QString path();
    // Closes the file; later writes go nowhere until the next init.
    static void shutdown();
};
