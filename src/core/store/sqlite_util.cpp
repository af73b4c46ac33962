/*
 * Turns SQLite result codes into StoreError exceptions and ties statements and transactions to the
 * lifetime of C++ objects. A statement is prepared, bound and stepped until step() returns false,
 * with columns read while a row is ready; reset() comes before new values are bound. Errors are
 * raised right after the failing call, because the message is read from the connection and a later
 * call can replace it.
 */
#include "core/store/sqlite_util.h"

#include <QMetaType>

namespace store_sql {

// Without a connection, the text comes from the code alone. The mask reduces an extended code to
// its primary one: 2067 (unique constraint) becomes 19 (constraint).
void raise(sqlite3* db, int rc, const char* doing) {
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw StoreError(QStringLiteral("database error (%1): %2").arg(QString::fromUtf8(doing), message), rc & 0xff);
}

void exec(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(db, rc, sql);
}

Statement::Statement(sqlite3* db, const char* sql) : _db(db) {
    const int rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // A constructor that throws gets no destructor call, so the handle is released here.
        sqlite3_finalize(_stmt);
        _stmt = nullptr;
        raise(db, rc, sql);
    }
}

Statement::~Statement() { sqlite3_finalize(_stmt); }

void Statement::bind(int index, qint64 value) {
    const int rc = sqlite3_bind_int64(_stmt, index, value);
    if (rc != SQLITE_OK)
        raise(_db, rc, "bind");
}

void Statement::bind(int index, double value) {
    const int rc = sqlite3_bind_double(_stmt, index, value);
    if (rc != SQLITE_OK)
        raise(_db, rc, "bind");
}

void Statement::bindUtf8(int index, QByteArrayView utf8) {
    // SQLite would bind a null pointer as NULL, so an empty string stands in for it.
    const char* data = utf8.data() ? utf8.data() : "";
    const int rc = sqlite3_bind_text(_stmt, index, data, static_cast<int>(utf8.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK)
        raise(_db, rc, "bind");
}

void Statement::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    // The converted bytes die when this method returns, so SQLite is told to take its own copy. A
    // null QString binds as empty text, not NULL.
    const int rc =
        sqlite3_bind_text(_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        raise(_db, rc, "bind");
}

void Statement::bindNull(int index) {
    const int rc = sqlite3_bind_null(_stmt, index);
    if (rc != SQLITE_OK)
        raise(_db, rc, "bind");
}

void Statement::bind(int index, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        bind(index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        bind(index, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        const int rc = sqlite3_bind_blob(_stmt, index, bytes.constData(), static_cast<int>(bytes.size()),
                                         SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            raise(_db, rc, "bind");
        return;
    }
    default:
        // A type that has no text form gives an empty string here.
        bind(index, value.toString());
    }
}

bool Statement::step() {
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other code raises, a busy database included; nothing is retried here.
    raise(_db, rc, sqlite3_sql(_stmt));
}

// The result is ignored because sqlite3_reset only repeats the error of the last step, which
// step() has already raised.
void Statement::reset() { sqlite3_reset(_stmt); }

int Statement::columnCount() const { return sqlite3_column_count(_stmt); }

bool Statement::isNull(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }

qint64 Statement::int64(int column) const { return sqlite3_column_int64(_stmt, column); }

double Statement::real(int column) const { return sqlite3_column_double(_stmt, column); }

QString Statement::text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    if (!data)
        return QString();
    // The length is asked for after the text, since fetching the text may convert the column.
    // Using it keeps embedded zero bytes.
    return QString::fromUtf8(data, sqlite3_column_bytes(_stmt, column));
}

QByteArray Statement::utf8View(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    if (!data)
        return QByteArray();
    // The bytes belong to SQLite: a reset or the end of the statement invalidates them as well.
    return QByteArray::fromRawData(data, sqlite3_column_bytes(_stmt, column));
}

QVariant Statement::value(int column) const {
    switch (sqlite3_column_type(_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(_stmt, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(_stmt, column)));
    }
    default:
        return QVariant();
    }
}

// IMMEDIATE asks for the write lock now, so a conflict with another writer shows here and not
// halfway through the work.
Transaction::Transaction(sqlite3* db) : _db(db) { exec(db, "BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    // Calls SQLite directly because exec() can throw, which a destructor must not do.
    if (!_done)
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    exec(_db, "COMMIT");
    // Set only after COMMIT succeeded, so a failed commit is still rolled back by the destructor.
    _done = true;
}

} // namespace store_sql
