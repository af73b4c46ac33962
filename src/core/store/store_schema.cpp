// Schema version 4: creation of a new file and upgrades from versions 1 to 3.
#include "core/store/sqlite_util.h"
#include "core/store/store_connection.h"

namespace store_schema {
namespace {

using store_sql::exec;
using store_sql::Statement;

constexpr const char* kProfiles = "CREATE TABLE profiles ("
                                  "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, host TEXT, "
                                  "username TEXT, type TEXT, created_at INTEGER)";
constexpr const char* kFavorites = "CREATE TABLE favorites ("
                                   "profile_id INTEGER, uid TEXT, kind TEXT, name TEXT, url TEXT, logo TEXT, "
                                   "grp TEXT, series_id TEXT, created_at INTEGER, PRIMARY KEY (profile_id, uid))";
constexpr const char* kProgress = "CREATE TABLE progress ("
                                  "profile_id INTEGER, uid TEXT, kind TEXT, name TEXT, logo TEXT, url TEXT, "
                                  "position_ms INTEGER, duration_ms INTEGER, updated_at INTEGER, "
                                  "PRIMARY KEY (profile_id, uid))";
constexpr const char* kEpg = "CREATE TABLE epg ("
                             "channel_id TEXT, start INTEGER, \"end\" INTEGER, title TEXT, descr TEXT)";
constexpr const char* kEpgIndex = "CREATE INDEX idx_epg_chan ON epg (channel_id)";
constexpr const char* kLibrary = "CREATE TABLE IF NOT EXISTS library ("
                                 "profile_id INTEGER, kind TEXT, ord INTEGER, name TEXT, url TEXT, logo TEXT, "
                                 "grp TEXT, tvg_id TEXT, series_id TEXT, stream_id TEXT, rating REAL, added INTEGER)";
constexpr const char* kLibraryIndex = "CREATE INDEX IF NOT EXISTS idx_lib ON library (profile_id, kind, ord)";

int userVersion(sqlite3* db) {
    Statement s(db, "PRAGMA user_version");
    return s.step() ? static_cast<int>(s.int64(0)) : 0;
}

int userObjectCount(sqlite3* db) {
    Statement s(db, "SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    return s.step() ? static_cast<int>(s.int64(0)) : 0;
}

void create(sqlite3* db) {
    for (const char* sql : {kProfiles, kFavorites, kProgress, kEpg, kEpgIndex, kLibrary, kLibraryIndex})
        exec(db, sql);
}

// A failure here means the column is already there; the upgrade goes on.
void addColumnIgnoringFailure(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void upgrade(sqlite3* db, int from) {
    if (from < 2) {
        exec(db, kLibrary);
        exec(db, kLibraryIndex);
    }
    if (from < 3)
        addColumnIgnoringFailure(db, "ALTER TABLE library ADD COLUMN rating REAL");
    if (from < 4)
        addColumnIgnoringFailure(db, "ALTER TABLE library ADD COLUMN added INTEGER");
}

} // namespace

void check(sqlite3* db) {
    // The first real read of the file: a file that is not a database or is corrupt fails here.
    const int objects = userObjectCount(db);
    // Creation and the version number commit together, so a version-0 file with tables was
    // never one of ours.
    if (userVersion(db) <= 0 && objects > 0)
        throw StoreError(QStringLiteral("the file holds tables of another program"), kForeignCode);
}

void migrate(sqlite3* db) {
    if (userVersion(db) == kVersion)
        return;
    store_sql::Transaction tx(db);
    const int version = userVersion(db);
    if (version <= 0) {
        if (userObjectCount(db) > 0)
            throw StoreError(QStringLiteral("the file holds tables of another program"), kForeignCode);
        create(db);
    } else if (version < kVersion) {
        upgrade(db, version);
    }
    // A higher version is opened as it is; only its number changes.
    exec(db, "PRAGMA user_version = 4");
    tx.commit();
}

} // namespace store_schema
