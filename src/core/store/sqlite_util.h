#pragma once

// RAII helpers over the SQLite C API, used only on the store's own thread.

#include "core/store/store_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

namespace store_sql {

// Raises a StoreError with the connection's last message, prefixed by what was being done.
[[noreturn]] void raise(sqlite3* db, int rc, const char* doing);

// Runs statements that return no rows (schema, pragmas, BEGIN/COMMIT).
void exec(sqlite3* db, const char* sql);

// One prepared statement, finalized with its owner.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    Statement(sqlite3* db, const QString& sql) : Statement(db, sql.toUtf8().constData()) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Bind positions count from 1, as in SQLite.
    void bind(int index, qint64 value);
    void bind(int index, double value);
    // The text must stay alive until the next step() (no copy is taken). A view without data
    // binds "", never NULL.
    void bindUtf8(int index, QByteArrayView utf8);
    void bind(int index, const QString& value);
    void bindNull(int index);
    // Null and invalid variants bind NULL, integers and booleans INTEGER, doubles REAL,
    // byte arrays BLOB, everything else its text.
    void bind(int index, const QVariant& value);

    // True when a row is ready, false when the statement is done; raises on any error.
    bool step();
    // Ready for the next round; bindings are kept.
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The column's raw UTF-8 bytes, valid until the next step (no copy).
    QByteArray utf8View(int column) const;
    QVariant value(int column) const;

    sqlite3_stmt* handle() const { return _stmt; }

private:
    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    sqlite3* _db;
    bool _done = false;
};

} // namespace store_sql
