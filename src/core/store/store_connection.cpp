// Opening, the mended fault for damaged files, and closing of the one connection.
#include "core/store/store_connection.h"

#include "core/store/sqlite_util.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

bool isDamaged(const StoreError& e) {
    return e.code() == SQLITE_NOTADB || e.code() == SQLITE_CORRUPT || e.code() == store_schema::kForeignCode;
}

// SQLite takes UTF-8 names on Windows and passes the bytes through elsewhere.
QByteArray nativeName(const QString& path) {
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

} // namespace

StoreConnection::~StoreConnection() { close(); }

void StoreConnection::close() {
    _nowNext.clear();
    if (!_db)
        return;
    // Every statement is finalized by its owner, so a plain close succeeds; the last
    // connection folds the write-ahead log back into the file.
    sqlite3_close_v2(_db);
    _db = nullptr;
}

sqlite3* StoreConnection::_requireOpen() const {
    if (!_db)
        throw StoreError(QStringLiteral("the database is not open"), SQLITE_MISUSE);
    return _db;
}


void StoreConnection::_openAndMigrate(const QString& path) {
    const int rc = sqlite3_open_v2(nativeName(path).constData(), &_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = _db ? QString::fromUtf8(sqlite3_errmsg(_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        throw StoreError(QStringLiteral("cannot open the database %1: %2").arg(path, message), rc & 0xff);
    }
    try {
        sqlite3_extended_result_codes(_db, 0);
        sqlite3_busy_timeout(_db, 5000);
        // Until the file has proved to be ours, closing must not fold a write-ahead log into it nor
        // delete that log: a damaged file is moved aside with its companions as they were.
        int on = 1;
        sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_file_control(_db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
        store_schema::check(_db);
        int off = 0;
        sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        sqlite3_file_control(_db, "main", SQLITE_FCNTL_PERSIST_WAL, &off);
        store_sql::exec(_db, "PRAGMA journal_mode=WAL");
        // Safe with WAL: a crash of the program loses nothing committed.
        store_sql::exec(_db, "PRAGMA synchronous=NORMAL");
        // Reads of a stored guide touch pages all over a file of up to a gigabyte: mapped, they come
        // from the system's cache without a read call each (SQLite falls back where it cannot map).
        store_sql::exec(_db, "PRAGMA mmap_size=1073741824");
        store_schema::migrate(_db);
    } catch (...) {
        close();
        throw;
    }
}

QString StoreConnection::_moveAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, target))
        throw StoreError(QStringLiteral("cannot move the damaged database %1 aside").arg(path));
    // The companions belong to the damaged file; left in place they would be applied to the new one.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::rename(companion, target + QLatin1String(suffix)))
            throw StoreError(QStringLiteral("cannot move %1 aside").arg(companion));
    }
    return target;
}

QStringList StoreConnection::open(const QString& path) {
    close();
    // Nothing here asks SQLite how much memory it holds; without that count its allocations skip a
    // process-wide lock (the call only counts before the library's first use, and fails harmlessly after).
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    const int rc = sqlite3_initialize();
    if (rc != SQLITE_OK)
        throw StoreError(QStringLiteral("cannot initialise SQLite: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))), rc);
    QStringList notes;
    try {
        _openAndMigrate(path);
        return notes;
    } catch (const StoreError& e) {
        if (!isDamaged(e))
            throw;
        const QString reason = QString::fromUtf8(e.what());
        QString aside;
        try {
            aside = _moveAside(path);
        } catch (const StoreError& move) {
            throw StoreError(QString::fromUtf8(move.what()) + QStringLiteral(" (") + reason + QLatin1Char(')'));
        }
        notes << QStringLiteral("database %1 could not be used (%2); moved aside to %3, creating a new one")
                     .arg(path, reason, aside);
        try {
            _openAndMigrate(path);
        } catch (const StoreError& again) {
            throw StoreError(notes.first() + QStringLiteral("; the new database failed too: ") +
                                 QString::fromUtf8(again.what()),
                             again.code());
        }
    }
    return notes;
}
