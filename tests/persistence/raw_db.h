/*
 * Opens a database file directly through SQLite, runs statements on it and returns what it holds
 * as plain text that tests can compare. A test can create an old file by passing the schema texts
 * at the end to exec(), then read tables, columns and the version number back through the query
 * methods. The library schemas all create the same table and index, so only one of them fits into
 * a file. Failures to open a file, run a script or prepare a query in column() are thrown as
 * std::runtime_error with the path or SQL in the message.
 */
#pragma once

// A second, bare SQLite connection for tests: builds old files and looks inside the store's file.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace raw_db {

// Owns one connection from construction to destruction. Copying is disabled because two objects
// would close the same handle.
class Db {
public:
    explicit Db(const QString& path) {
        // SQLite creates the file when it does not exist, so a mistyped path can look like an
        // empty database instead of failing.
        if (sqlite3_open(QFile::encodeName(path).constData(), &_db) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
    }
    ~Db() { sqlite3_close(_db); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Accepts several statements separated by semicolons, as the schema texts need. It stops at
    // the first failure, and statements that ran before it stay in effect unless the SQL opened a
    // transaction.
    void exec(const QString& sql) {
        char* error = nullptr;
        if (sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message belongs to SQLite and must be released with sqlite3_free, so it is
            // copied before that.
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql.toStdString());
        }
    }

    // One column (the first unless told) of every row, as text.
    QStringList column(const QString& sql, int index = 0) {
        sqlite3_stmt* stmt = nullptr;
        // Only the first statement of the text is prepared; anything after its semicolon is not
        // run. Use exec() for scripts.
        if (sqlite3_prepare_v2(_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(_db)) + " in " + sql.toStdString());
        QStringList out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
            // A NULL becomes "<null>", which keeps it apart from an empty text. The text is copied
            // at once, because SQLite's pointer is valid only until the next step.
            out << (text ? QString::fromUtf8(text) : QStringLiteral("<null>"));
        }
        // An unfinished statement would make sqlite3_close in the destructor refuse to close the
        // connection.
        sqlite3_finalize(stmt);
        return out;
    }

    // No rows give a null QString, while a row holding NULL gives "<null>".
    QString scalar(const QString& sql) {
        const QStringList rows = column(sql);
        return rows.isEmpty() ? QString() : rows.first();
    }

    // Gives 0 for a file whose version was never set, which is SQLite's default.
    int userVersion() { return scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

    // "name type" of every column of a table, in order.
    QStringList columns(const QString& table) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = ("PRAGMA table_info(" + table + ")").toUtf8();
        sqlite3_prepare_v2(_db, sql.constData(), -1, &stmt, nullptr);
        QStringList out;
        // Fields 1 and 2 of table_info are the name and the declared type, so the first column of
        // profiles reads "id INTEGER".
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))) + QLatin1Char(' ') +
                       QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
        sqlite3_finalize(stmt);
        return out;
    }

    // Tables and indexes of our own, in creation order.
    QStringList objects() {
        // The filter drops what SQLite adds by itself, such as sqlite_sequence for AUTOINCREMENT
        // and the automatic primary key indexes. After kV1 the list starts with "table profiles"
        // and ends with "index idx_epg_chan".
        return column(QStringLiteral("SELECT type || ' ' || name FROM sqlite_master "
                                     "WHERE name NOT LIKE 'sqlite%' ORDER BY rowid"));
    }

private:
    sqlite3* _db = nullptr;
};

// The schema of each old version as the earlier program created it.
inline const char* kV1 = "CREATE TABLE profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, host TEXT, "
                         "username TEXT, type TEXT, created_at INTEGER);"
                         "CREATE TABLE favorites (profile_id INTEGER, uid TEXT, kind TEXT, name TEXT, url TEXT, "
                         "logo TEXT, grp TEXT, series_id TEXT, created_at INTEGER, PRIMARY KEY (profile_id, uid));"
                         "CREATE TABLE progress (profile_id INTEGER, uid TEXT, kind TEXT, name TEXT, logo TEXT, "
                         "url TEXT, position_ms INTEGER, duration_ms INTEGER, updated_at INTEGER, "
                         "PRIMARY KEY (profile_id, uid));"
                         "CREATE TABLE epg (channel_id TEXT, start INTEGER, \"end\" INTEGER, title TEXT, descr TEXT);"
                         "CREATE INDEX idx_epg_chan ON epg (channel_id);";
// Holds the library table and its index only; the other tables come from kV1.
inline const char* kV2Library = "CREATE TABLE library (profile_id INTEGER, kind TEXT, ord INTEGER, name TEXT, "
                                "url TEXT, logo TEXT, grp TEXT, tvg_id TEXT, series_id TEXT, stream_id TEXT);"
                                "CREATE INDEX idx_lib ON library (profile_id, kind, ord);";
// The kV2Library table with rating added as the last column.
inline const char* kV3Library = "CREATE TABLE library (profile_id INTEGER, kind TEXT, ord INTEGER, name TEXT, "
                                "url TEXT, logo TEXT, grp TEXT, tvg_id TEXT, series_id TEXT, stream_id TEXT, "
                                "rating REAL);"
                                "CREATE INDEX idx_lib ON library (profile_id, kind, ord);";
// Adds the column added after rating, so the column order matches a table extended step by step.
inline const char* kV4Library = "CREATE TABLE library (profile_id INTEGER, kind TEXT, ord INTEGER, name TEXT, "
                                "url TEXT, logo TEXT, grp TEXT, tvg_id TEXT, series_id TEXT, stream_id TEXT, "
                                "rating REAL, added INTEGER);"
                                "CREATE INDEX idx_lib ON library (profile_id, kind, ord);";

} // namespace raw_db
