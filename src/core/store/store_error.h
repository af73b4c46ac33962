#pragma once

#include <QString>

#include <stdexcept>

// A failed database operation: the SQLite result code and message, raised to the caller.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), _code(code) {}

    // The primary SQLite result code (SQLITE_CORRUPT, ...), 0 when not from SQLite.
    int code() const { return _code; }

private:
    int _code;
};
