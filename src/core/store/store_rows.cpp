// Profiles, favourites and watch progress: the records read from and bound to their columns.
#include "core/store/sqlite_util.h"
#include "core/store/store_connection.h"

#include <QDateTime>

namespace {

using store_sql::Statement;

// Whole seconds, so two writes within one second get equal stamps; the profile and favourite lists
// therefore need a second sort key.
qint64 now() { return QDateTime::currentSecsSinceEpoch(); }

// Rows written by hand or by an older program may carry anything in these columns.
ProfileType profileType(const QString& stored) {
    // The match is exact and case-sensitive: "M3U", an empty string or unknown text all read as
    // xtream.
    return stored == QLatin1String("m3u") ? ProfileType::m3u : ProfileType::xtream;
}

// Must stay the inverse of profileType. If the "m3u" spelling changed here alone, newly saved
// profiles would read back as xtream.
QString profileTypeName(ProfileType type) {
    return type == ProfileType::m3u ? QStringLiteral("m3u") : QStringLiteral("xtream");
}

// The caller picks the fallback for text that kindFromName does not recognise: live for
// favourites, movie for progress.
Kind storedKind(const Statement& s, int column, Kind fallback) {
    return kindFromName(s.text(column)).value_or(fallback);
}

// profileAt reads these by position, so a change of order here needs the same change there.
constexpr const char* kProfileColumns = "id, name, host, username, type, created_at";

Profile profileAt(const Statement& s) {
    Profile p;
    p.id = s.int64(0);
    p.name = s.text(1);
    p.host = s.text(2);
    p.username = s.text(3);
    p.type = profileType(s.text(4));
    p.createdAt = s.int64(5);
    return p;
}

// Fills four consecutive placeholders starting at first, so both statements in upsertProfile can
// share it: 1 to 4 in the UPDATE, with the id at 5, and 2 to 5 in the INSERT, after created_at.
// Both must list the columns in this order.
void bindProfileFields(Statement& s, int first, const Profile& p) {
    s.bind(first, p.name);
    s.bind(first + 1, p.host);
    s.bind(first + 2, p.username);
    s.bind(first + 3, profileTypeName(p.type));
}

} // namespace

// Rows added in the same second keep newest first through the row id.
QList<Profile> StoreConnection::listProfiles() {
    Statement s(_requireOpen(), QStringLiteral("SELECT %1 FROM profiles ORDER BY created_at DESC, id DESC")
                                    .arg(QLatin1String(kProfileColumns)));
    QList<Profile> out;
    while (s.step())
        out << profileAt(s);
    return out;
}

// An id of 0 means a new profile. Callers must keep the returned id, since it differs from the one
// passed in when that row no longer exists. An update leaves created_at alone, so editing a
// profile does not move it in listProfiles.
qint64 StoreConnection::upsertProfile(const Profile& profile) {
    sqlite3* db = _requireOpen();
    if (profile.id != 0) {
        Statement update(db, "UPDATE profiles SET name = ?, host = ?, username = ?, type = ? WHERE id = ?");
        bindProfileFields(update, 1, profile);
        update.bind(5, profile.id);
        update.step();
        // SQLite counts rows the UPDATE matched, even if their values stayed the same, so zero
        // means the id was not found. Read it before another write on this connection changes the
        // count.
        if (sqlite3_changes(db) > 0)
            return profile.id;
    }
    // No id, or its row is gone: a new profile with a new id (AUTOINCREMENT never reuses one).
    Statement insert(db, "INSERT INTO profiles (created_at, name, host, username, type) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, now());
    bindProfileFields(insert, 2, profile);
    insert.step();
    // The value belongs to the connection, so no other insert may run on it between the step and
    // this call.
    return sqlite3_last_insert_rowid(db);
}

void StoreConnection::deleteProfile(qint64 id) {
    sqlite3* db = _requireOpen();
    _nowNext.clear();
    // Groups the deletes so that they take effect together at commit, never leaving a profile gone
    // with part of its data still stored.
    store_sql::Transaction tx(db);
    // Each statement has exactly one placeholder, the profile id, which lets one loop bind them
    // all. guide_channels must come before guide_sources, because its subquery finds the channels
    // through source rows that the last statement removes. A new table with per-profile rows needs
    // its own entry here.
    for (const char* sql : {"DELETE FROM profiles WHERE id = ?", "DELETE FROM favorites WHERE profile_id = ?",
                            "DELETE FROM progress WHERE profile_id = ?", "DELETE FROM library WHERE profile_id = ?",
                            "DELETE FROM reminders WHERE profile_id = ?",
                            "DELETE FROM epg WHERE profile_id = ?", "DELETE FROM epg_detail WHERE profile_id = ?",
                            "DELETE FROM guide_channels WHERE source_id IN (SELECT id FROM guide_sources WHERE profile_id = ?)",
                            "DELETE FROM guide_sources WHERE profile_id = ?"}) {
        Statement s(db, sql);
        s.bind(1, id);
        s.step();
    }
    tx.commit();
}

// Newest first, with rowid deciding between favourites added in the same second.
QList<Favourite> StoreConnection::listFavorites(qint64 profileId) {
    Statement s(_requireOpen(), "SELECT uid, kind, name, url, logo, grp, series_id, created_at FROM favorites "
                                "WHERE profile_id = ? ORDER BY created_at DESC, rowid DESC");
    s.bind(1, profileId);
    QList<Favourite> out;
    while (s.step()) {
        Favourite f;
        f.uid = s.text(0);
        f.kind = storedKind(s, 1, Kind::live);
        f.name = s.text(2);
        f.url = s.text(3);
        f.logo = s.text(4);
        f.group = s.text(5);
        f.seriesId = s.text(6);
        f.createdAt = s.int64(7);
        out << f;
    }
    return out;
}

// REPLACE deletes the conflicting row and inserts a new one stamped with now(), so adding a
// favourite again moves it to the top of listFavorites. The createdAt passed in is not used.
void StoreConnection::addFavorite(qint64 profileId, const Favourite& favourite) {
    Statement s(_requireOpen(), "INSERT OR REPLACE INTO favorites (profile_id, created_at, uid, kind, name, url, "
                                "logo, grp, series_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, profileId);
    s.bind(2, now());
    s.bind(3, favourite.uid);
    s.bind(4, kindName(favourite.kind));
    s.bind(5, favourite.name);
    s.bind(6, favourite.url);
    s.bind(7, favourite.logo);
    s.bind(8, favourite.group);
    s.bind(9, favourite.seriesId);
    s.step();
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

// Saves any position, finished or not; the cut-off is applied only in listProgress. The fresh
// updated_at brings the entry to the front of that list.
void StoreConnection::saveProgress(qint64 profileId, const Progress& progress) {
    Statement s(_requireOpen(), "INSERT OR REPLACE INTO progress (profile_id, updated_at, uid, kind, name, logo, url, "
                                "position_ms, duration_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, profileId);
    s.bind(2, now());
    s.bind(3, progress.uid);
    s.bind(4, kindName(progress.kind));
    s.bind(5, progress.name);
    s.bind(6, progress.logo);
    s.bind(7, progress.url);
    s.bind(8, progress.positionMs);
    s.bind(9, progress.durationMs);
    s.step();
}

// Gives 0 both for no saved row and for a position saved as 0. A finished title still returns its
// stored position.
qint64 StoreConnection::getProgress(qint64 profileId, const QString& uid) {
    Statement s(_requireOpen(), "SELECT position_ms FROM progress WHERE profile_id = ? AND uid = ?");
    s.bind(1, profileId);
    s.bind(2, uid);
    // The step must come first, as there is a column to test only once it has produced a row.
    if (!s.step() || s.isNull(0))
        return 0;
    return s.int64(0);
}

// Multiplying before dividing keeps the integer cut-off accurate: a duration of 100000 ms gives
// 92000, so 91999 is listed and 92000 is not. Filtering happens before the limit, so finished
// titles take up none of the 30 places.
QList<Progress> StoreConnection::listProgress(qint64 profileId) {
    // Continue Watching: unfinished (under 92 %, or no known length), newest first, at most 30.
    Statement s(_requireOpen(), "SELECT uid, kind, name, logo, url, position_ms, duration_ms, updated_at FROM progress "
                                "WHERE profile_id=? AND (duration_ms<=0 OR "
                                "position_ms < duration_ms*92/100) ORDER BY updated_at DESC LIMIT ?");
    s.bind(1, profileId);
    s.bind(2, qint64{30});
    QList<Progress> out;
    while (s.step()) {
        Progress p;
        p.uid = s.text(0);
        p.kind = storedKind(s, 1, Kind::movie);
        p.name = s.text(2);
        p.logo = s.text(3);
        p.url = s.text(4);
        p.positionMs = s.int64(5);
        p.durationMs = s.int64(6);
        p.updatedAt = s.int64(7);
        out << p;
    }
    return out;
}

// Compares the stored text itself, without the fallback storedKind applies when reading.
void StoreConnection::clearProgressKind(qint64 profileId, Kind kind) {
    Statement s(_requireOpen(), "DELETE FROM progress WHERE profile_id = ? AND kind = ?");
    s.bind(1, profileId);
    s.bind(2, kindName(kind));
    s.step();
}
