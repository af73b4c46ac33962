#pragma once

// The worker side of Store: one SQLite connection and every operation as a plain blocking call.
// Lives on the store's own thread; nothing here is touched from any other thread.

#include "core/xmltv/guide_types.h"
#include "core/xtream/models.h"
#include "core/xtream/records.h"

#include <optional>
#include <unordered_map>

#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace xmltv {
struct ParsedGuide;
}

class StoreConnection {
public:
    StoreConnection() = default;
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    // Opens or creates the file with schema version 6. A file that is not a database, is corrupt
    // or belongs to something else is moved aside and replaced by a new one; the returned lines
    // say so (for the log, written by the caller's thread). Raises when even a new file fails.
    QStringList open(const QString& path);
    void close();
    bool isOpen() const { return _db != nullptr; }

    QList<Profile> listProfiles();
    qint64 upsertProfile(const Profile& profile);
    void deleteProfile(qint64 id);

    void saveLibrarySection(qint64 profileId, Kind kind, const EntryList& entries);
    EntryList readLibrarySection(qint64 profileId, Kind kind);

    QList<Favourite> listFavorites(qint64 profileId);
    void addFavorite(qint64 profileId, const Favourite& favourite);
    void removeFavorite(qint64 profileId, const QString& uid);
    void clearFavorites(qint64 profileId);

    void saveProgress(qint64 profileId, const Progress& progress);
    qint64 getProgress(qint64 profileId, const QString& uid);
    QList<Progress> listProgress(qint64 profileId);
    void clearProgressKind(qint64 profileId, Kind kind);

    // Reminders (store_reminders.cpp).
    QList<Reminder> listReminders(qint64 profileId);
    void addReminder(qint64 profileId, const Reminder& reminder);
    void removeReminder(qint64 profileId, const QString& channelUid, qint64 start);
    void removeRemindersBefore(qint64 profileId, qint64 time);

    // Programme guides (store_guide.cpp).
    QList<GuideSource> syncGuideSources(qint64 profileId, const QStringList& urls);
    QList<GuideSource> guideSources(qint64 profileId);
    GuideSource addGuideSource(qint64 profileId, const QString& url);
    void removeGuideSource(qint64 sourceId);
    void setGuideSourceEnabled(qint64 sourceId, bool enabled);
    void setGuideSourceOffset(qint64 sourceId, std::optional<double> hours);
    GuideSource saveGuide(qint64 sourceId, const xmltv::ParsedGuide& guide, qint64 now, qint64 keepFrom);
    GuideSource recordGuideFailure(qint64 sourceId, const QString& error, qint64 now);
    QList<GuideChannel> guideChannels(qint64 profileId);
    QList<NowNext> nowNext(qint64 profileId, const QList<GuideKey>& keys, qint64 now);
    QList<GuideProgramme> guideProgrammes(qint64 profileId, const GuideKey& key, qint64 from, qint64 to);
    QList<QList<GuideProgramme>> guideWindow(qint64 profileId, const QList<GuideKey>& keys, qint64 from, qint64 to);

    // The connection itself (tests and benchmarks inspect it on the store's thread).
    sqlite3* handle() const { return _db; }

private:
    sqlite3* _requireOpen() const;
    // Opens `path` and brings its schema to version 6; raises StoreError.
    void _openAndMigrate(const QString& path);
    // Renames the file and its companions with a time stamp; returns the new name of the file.
    static QString _moveAside(const QString& path);

    sqlite3* _db = nullptr;

    // Now/next answers by guide channel number, in the guide's own times, each with the span of
    // times it holds for; forgotten whenever programmes are written or removed. About 200 bytes a
    // channel; past the limit it starts again empty.
    struct NowNextMemo {
        struct Brief {
            qint64 start = 0;
            qint64 stop = 0;
            QString title;
        };
        qint64 profileId = 0;
        qint64 sourceId = 0;
        qint64 from = 0;
        qint64 until = 0;
        std::optional<Brief> now;
        std::optional<Brief> next;
    };
    static constexpr std::size_t kNowNextMemoLimit = 100000;
    std::unordered_map<qint64, NowNextMemo> _nowNext;
};

// Schema creation and upgrades (store_schema.cpp).
namespace store_schema {
constexpr int kVersion = 6;
// Marks a file whose tables are not ours (version 0 yet holding tables).
constexpr int kForeignCode = -1;
// Reads the version and the schema without writing: raises StoreError with SQLITE_NOTADB or
// SQLITE_CORRUPT for a damaged file and kForeignCode for a version-0 file that holds tables.
void check(sqlite3* db);
// Brings an open connection to version 6 in one transaction.
void migrate(sqlite3* db);
} // namespace store_schema
