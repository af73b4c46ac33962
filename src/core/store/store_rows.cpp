// Profiles, favourites and watch progress: rows as maps from column name to value.
#include "core/store/sqlite_util.h"
#include "core/store/store_connection.h"

#include <QDateTime>
#include <QMetaType>

#include <algorithm>
#include <initializer_list>

namespace {

using store_sql::Statement;

qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

// The given columns of a row that the caller may set; columns that the store sets itself are
// dropped, and a name that is no column of the table raises, as SQLite would.
QStringList settableColumns(const QVariantMap& row, std::initializer_list<const char*> allowed,
                            std::initializer_list<const char*> storeOwned, const char* table) {
    QStringList out;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const QString& key = it.key();
        auto matches = [&key](const char* name) { return key == QLatin1String(name); };
        if (std::any_of(storeOwned.begin(), storeOwned.end(), matches))
            continue;
        if (!std::any_of(allowed.begin(), allowed.end(), matches))
            throw StoreError(QStringLiteral("table %1 has no column named %2").arg(QLatin1String(table), key),
                             SQLITE_ERROR);
        out << key;
    }
    return out;
}

QList<QVariantMap> allRows(Statement& s) {
    QList<QVariantMap> rows;
    while (s.step())
        rows << s.row();
    return rows;
}

bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// INSERT OR REPLACE of the row's columns plus the store's own (profile_id and a time stamp).
void replaceRow(sqlite3* db, const char* table, const char* stampColumn, qint64 profileId,
                const QVariantMap& row, std::initializer_list<const char*> allowed) {
    const QStringList columns = settableColumns(row, allowed, {"profile_id", stampColumn}, table);
    QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (profile_id, %2").arg(QLatin1String(table),
                                                                                 QLatin1String(stampColumn));
    for (const QString& c : columns)
        sql += QStringLiteral(", ") + c;
    sql += QStringLiteral(") VALUES (?, ?") + QStringLiteral(", ?").repeated(columns.size()) + QLatin1Char(')');
    Statement s(db, sql);
    s.bind(1, profileId);
    s.bind(2, now());
    for (int i = 0; i < columns.size(); ++i)
        s.bind(3 + i, row.value(columns[i]));
    s.step();
}

} // namespace

// Rows added in the same second keep newest first through the row id.
QList<QVariantMap> StoreConnection::listProfiles() {
    Statement s(_requireOpen(), "SELECT * FROM profiles ORDER BY created_at DESC, id DESC");
    return allRows(s);
}

qint64 StoreConnection::upsertProfile(const QVariantMap& row) {
    sqlite3* db = _requireOpen();
    const QStringList columns =
        settableColumns(row, {"name", "host", "username", "type"}, {"id", "created_at"}, "profiles");
    const QVariant id = row.value(QStringLiteral("id"));
    if (isInteger(id)) {
        if (columns.isEmpty()) {
            // Nothing to change: the id stands when its row exists.
            Statement exists(db, "SELECT 1 FROM profiles WHERE id = ?");
            exists.bind(1, id.toLongLong());
            if (exists.step())
                return id.toLongLong();
        } else {
            QStringList sets;
            for (const QString& c : columns)
                sets << c + QStringLiteral(" = ?");
            Statement update(db, QStringLiteral("UPDATE profiles SET ") + sets.join(QStringLiteral(", ")) +
                                     QStringLiteral(" WHERE id = ?"));
            for (int i = 0; i < columns.size(); ++i)
                update.bind(1 + i, row.value(columns[i]));
            update.bind(1 + static_cast<int>(columns.size()), id.toLongLong());
            update.step();
            if (sqlite3_changes(db) > 0)
                return id.toLongLong();
        }
    }
    // No id, or its row is gone: a new profile with a new id (AUTOINCREMENT never reuses one).
    QString sql = QStringLiteral("INSERT INTO profiles (created_at");
    for (const QString& c : columns)
        sql += QStringLiteral(", ") + c;
    sql += QStringLiteral(") VALUES (?") + QStringLiteral(", ?").repeated(columns.size()) + QLatin1Char(')');
    Statement insert(db, sql);
    insert.bind(1, now());
    for (int i = 0; i < columns.size(); ++i)
        insert.bind(2 + i, row.value(columns[i]));
    insert.step();
    return sqlite3_last_insert_rowid(db);
}

void StoreConnection::deleteProfile(qint64 id) {
    sqlite3* db = _requireOpen();
    _nowNext.clear();
    store_sql::Transaction tx(db);
    for (const char* sql : {"DELETE FROM profiles WHERE id = ?", "DELETE FROM favorites WHERE profile_id = ?",
                            "DELETE FROM progress WHERE profile_id = ?", "DELETE FROM library WHERE profile_id = ?",
                            "DELETE FROM epg WHERE profile_id = ?", "DELETE FROM epg_detail WHERE profile_id = ?",
                            "DELETE FROM guide_channels WHERE source_id IN (SELECT id FROM guide_sources WHERE profile_id = ?)",
                            "DELETE FROM guide_sources WHERE profile_id = ?"}) {
        Statement s(db, sql);
        s.bind(1, id);
        s.step();
    }
    tx.commit();
}

QList<QVariantMap> StoreConnection::listFavorites(qint64 profileId) {
    Statement s(_requireOpen(), "SELECT * FROM favorites WHERE profile_id = ? ORDER BY created_at DESC, rowid DESC");
    s.bind(1, profileId);
    return allRows(s);
}

void StoreConnection::addFavorite(qint64 profileId, const QVariantMap& row) {
    replaceRow(_requireOpen(), "favorites", "created_at", profileId, row,
               {"uid", "kind", "name", "url", "logo", "grp", "series_id"});
}

void StoreConnection::removeFavorite(qint64 profileId, const QString& uid) {
    Statement s(_requireOpen(), "DELETE FROM favorites WHERE profile_id = ? AND uid = ?");
    s.bind(1, profileId);
    s.bind(2, uid);
    s.step();
}

void StoreConnection::clearFavorites(qint64 profileId) {
    Statement s(_requireOpen(), "DELETE FROM favorites WHERE profile_id = ?");
    s.bind(1, profileId);
    s.step();
}

void StoreConnection::saveProgress(qint64 profileId, const QVariantMap& row) {
    replaceRow(_requireOpen(), "progress", "updated_at", profileId, row,
               {"uid", "kind", "name", "logo", "url", "position_ms", "duration_ms"});
}

qint64 StoreConnection::getProgress(qint64 profileId, const QString& uid) {
    Statement s(_requireOpen(), "SELECT position_ms FROM progress WHERE profile_id = ? AND uid = ?");
    s.bind(1, profileId);
    s.bind(2, uid);
    if (!s.step() || s.isNull(0))
        return 0;
    return s.int64(0);
}

QList<QVariantMap> StoreConnection::listProgress(qint64 profileId) {
    // The Continue Watching query, exactly as specified.
    Statement s(_requireOpen(), "SELECT * FROM progress WHERE profile_id=? AND (duration_ms<=0 OR "
                                "position_ms < duration_ms*92/100) ORDER BY updated_at DESC LIMIT ?");
    s.bind(1, profileId);
    s.bind(2, qint64{30});
    return allRows(s);
}

void StoreConnection::clearProgressKind(qint64 profileId, Kind kind) {
    Statement s(_requireOpen(), "DELETE FROM progress WHERE profile_id = ? AND kind = ?");
    s.bind(1, profileId);
    s.bind(2, kindName(kind));
    s.step();
}
