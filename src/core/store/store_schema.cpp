// Schema version 6: creation of a new file and upgrades from versions 1 to 5.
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
// Programmes per playlist, guide source and guide channel (guide_channels.id); the key is also the
// order every query reads in. Only what now/next, guide rows and the timeline read lives here, so
// their seeks walk a small tree; the rest of a programme waits in epg_detail under the same key.
// Rows of one import carry its generation, so what the next import replaces can be told apart.
constexpr const char* kEpg = "CREATE TABLE epg ("
                             "profile_id INTEGER NOT NULL, source_id INTEGER NOT NULL, channel INTEGER NOT NULL, "
                             "start INTEGER NOT NULL, \"end\" INTEGER NOT NULL, title TEXT, gen INTEGER, "
                             "PRIMARY KEY (profile_id, source_id, channel, start)) WITHOUT ROWID";
// Only for programmes that have any of these.
constexpr const char* kEpgDetail = "CREATE TABLE epg_detail ("
                                   "profile_id INTEGER NOT NULL, source_id INTEGER NOT NULL, channel INTEGER NOT NULL, "
                                   "start INTEGER NOT NULL, sub_title TEXT, descr TEXT, categories TEXT, episode TEXT, "
                                   "icon TEXT, catchup_id TEXT, gen INTEGER, "
                                   "PRIMARY KEY (profile_id, source_id, channel, start)) WITHOUT ROWID";
constexpr const char* kGuideSources = "CREATE TABLE guide_sources ("
                                      "id INTEGER PRIMARY KEY AUTOINCREMENT, profile_id INTEGER NOT NULL, "
                                      "url TEXT NOT NULL, ord INTEGER, offset_hours REAL, "
                                      "refreshed_at INTEGER DEFAULT 0, tried_at INTEGER DEFAULT 0, error TEXT DEFAULT '', "
                                      "programmes INTEGER DEFAULT 0, skipped INTEGER DEFAULT 0, gen INTEGER DEFAULT 0, "
                                      "added INTEGER DEFAULT 0, enabled INTEGER DEFAULT 1, UNIQUE (profile_id, url))";
// A channel keeps its id across imports, so programmes kept from an earlier one still point at it.
// Channels that only programmes name are not listed: the matcher never saw them before either.
constexpr const char* kGuideChannels = "CREATE TABLE guide_channels ("
                                       "id INTEGER PRIMARY KEY, source_id INTEGER NOT NULL, channel_id TEXT NOT NULL, "
                                       "names TEXT, icon TEXT, listed INTEGER NOT NULL DEFAULT 1, "
                                       "UNIQUE (source_id, channel_id))";
constexpr const char* kLibrary = "CREATE TABLE IF NOT EXISTS library ("
                                 "profile_id INTEGER, kind TEXT, ord INTEGER, name TEXT, url TEXT, logo TEXT, "
                                 "grp TEXT, tvg_id TEXT, series_id TEXT, stream_id TEXT, rating REAL, added INTEGER, "
                                 "catchup TEXT)";
// Programmes the viewer asked to be told of, per playlist, by channel and start.
constexpr const char* kReminders = "CREATE TABLE IF NOT EXISTS reminders ("
                                   "profile_id INTEGER NOT NULL, channel_uid TEXT NOT NULL, start INTEGER NOT NULL, "
                                   "\"end\" INTEGER NOT NULL, channel_name TEXT, title TEXT, created_at INTEGER, "
                                   "PRIMARY KEY (profile_id, channel_uid, start)) WITHOUT ROWID";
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
    for (const char* sql : {kProfiles, kFavorites, kProgress, kEpg, kEpgDetail, kLibrary, kLibraryIndex,
                            kGuideSources, kGuideChannels, kReminders})
        exec(db, sql);
}

// Guide tables are only a cache of the guide addresses: the next refresh fills them again.
void recreateGuideTables(sqlite3* db) {
    for (const char* sql : {"DROP TABLE IF EXISTS epg", "DROP TABLE IF EXISTS epg_detail",
                            "DROP TABLE IF EXISTS guide_channels", "DROP TABLE IF EXISTS guide_sources", kEpg,
                            kEpgDetail, kGuideSources, kGuideChannels})
        exec(db, sql);
}

bool hasOldGuideTables(sqlite3* db) {
    Statement s(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'epg_detail'");
    return s.step() && s.int64(0) == 0;
}

// A failure here means the column is already there; the upgrade goes on.
void addColumnIgnoringFailure(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Early files of version 5 kept programmes whole in one table keyed by the channel's text id.
// Their programmes go (the next refresh, due at once, fetches them again); the sources and the
// viewer's offsets stay.
void replaceEarlyGuideTables(sqlite3* db) {
    for (const char* sql : {"DROP TABLE epg", "DROP TABLE guide_channels", kEpg, kEpgDetail, kGuideChannels,
                            "UPDATE guide_sources SET refreshed_at = 0, tried_at = 0, error = '', programmes = 0, "
                            "skipped = 0, gen = 0"})
        exec(db, sql);
    // The earliest of them also lack the viewer's own sources and the switch.
    addColumnIgnoringFailure(db, "ALTER TABLE guide_sources ADD COLUMN added INTEGER DEFAULT 0");
    addColumnIgnoringFailure(db, "ALTER TABLE guide_sources ADD COLUMN enabled INTEGER DEFAULT 1");
}

void upgrade(sqlite3* db, int from) {
    if (from < 2) {
        exec(db, kLibrary);
        exec(db, kLibraryIndex);
    }
    if (from < 3)
        addColumnIgnoringFailure(db, "ALTER TABLE library ADD COLUMN rating REAL");
    if (from < 4)
        addColumnIgnoringFailure(db, "ALTER TABLE library ADD COLUMN added INTEGER");
    if (from < 5) {
        // The old programme table was never written, and guide tables left by a newer program that an
        // older one then marked as version 4 are only a cache.
        recreateGuideTables(db);
    } else if (from == 5 && hasOldGuideTables(db)) {
        replaceEarlyGuideTables(db);
    }
    if (from < 6) {
        addColumnIgnoringFailure(db, "ALTER TABLE library ADD COLUMN catchup TEXT");
        exec(db, kReminders);
    }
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
    const int version = userVersion(db);
    if (version == kVersion)
        return;
    store_sql::Transaction tx(db);
    if (version <= 0) {
        if (userObjectCount(db) > 0)
            throw StoreError(QStringLiteral("the file holds tables of another program"), kForeignCode);
        create(db);
    } else if (version < kVersion) {
        upgrade(db, version);
    }
    // A higher version is opened as it is; only its number changes.
    exec(db, "PRAGMA user_version = 6");
    tx.commit();
}

} // namespace store_schema
