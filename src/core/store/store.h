#pragma once

#include "core/store/store_error.h"
#include "core/xmltv/guide_types.h"
#include "core/xtream/models.h"
#include "core/xtream/records.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace xmltv {
struct ParsedGuide;
}

class StoreConnection;

// The local database "kestrova.db". One SQLite connection on a thread of its own:
// every operation is queued there in call order and awaited as a task; failures arrive as
// StoreError. Profiles, favourites and progress come and go as records; catalogue sections as entry lists.
// Calls are made from one thread (the interface thread); the store caches nothing.
class Store {
public:
    Store();
    // Lets every queued operation finish (a section write started without waiting is written
    // whole), then closes the connection and ends the thread.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Opens or creates the file with schema version 6; must finish before any other operation.
    // A damaged or foreign file is moved aside (logged) and replaced by a new one; a failure to
    // create even that raises.
    QCoro::Task<void> open(QString path);
    // Closes the connection after the operations queued before it; later operations raise.
    QCoro::Task<void> close();

    // Profiles, newest first.
    QCoro::Task<QList<Profile>> listProfiles();
    // Updates the profile of that id (name, host, username, type) and returns the id, or inserts a
    // new profile (id 0, or its row is gone) created now and returns the new id.
    QCoro::Task<qint64> upsertProfile(Profile profile);
    // The profile and all its favourites, progress and catalogue rows, in one transaction.
    QCoro::Task<void> deleteProfile(qint64 id);

    // Replaces the profile's section of that kind atomically (one transaction of inserts).
    QCoro::Task<void> saveLibrarySection(qint64 profileId, Kind kind, EntryList entries);
    // The section in the order it was saved.
    QCoro::Task<EntryList> readLibrarySection(qint64 profileId, Kind kind);
    // Every section in one trip to the store's thread (the restore at start-up).
    QCoro::Task<Library> readLibrary(qint64 profileId);

    // Newest first.
    QCoro::Task<QList<Favourite>> listFavorites(qint64 profileId);
    // Replaces a favourite of the same uid; created now.
    QCoro::Task<void> addFavorite(qint64 profileId, Favourite favourite);
    QCoro::Task<void> removeFavorite(qint64 profileId, QString uid);
    QCoro::Task<void> clearFavorites(qint64 profileId);

    // Replaces the progress of the same uid; updated now.
    QCoro::Task<void> saveProgress(qint64 profileId, Progress progress);
    // position_ms of the row, 0 when there is none or it is null.
    QCoro::Task<qint64> getProgress(qint64 profileId, QString uid);
    // Continue Watching: at most 30 unfinished rows, newest first.
    QCoro::Task<QList<Progress>> listProgress(qint64 profileId);
    QCoro::Task<void> clearProgressKind(qint64 profileId, Kind kind);

    // Reminders of the profile, soonest first.
    QCoro::Task<QList<Reminder>> listReminders(qint64 profileId);
    // Replaces a reminder of the same channel and start; created now.
    QCoro::Task<void> addReminder(qint64 profileId, Reminder reminder);
    QCoro::Task<void> removeReminder(qint64 profileId, QString channelUid, qint64 start);
    // Every reminder of programmes that start before `time`.
    QCoro::Task<void> removeRemindersBefore(qint64 profileId, qint64 time);

    // --- programme guides ---
    // Makes the playlist's guide sources exactly `urls`, in that order: new ones are added, sources no
    // longer listed go with their channels and programmes; the viewer's own stay. Returns every source.
    QCoro::Task<QList<GuideSource>> syncGuideSources(qint64 profileId, QStringList urls);
    QCoro::Task<QList<GuideSource>> guideSources(qint64 profileId);
    // The viewer's own address for the profile's guide (after the playlist's); an address already
    // there keeps its place. Only sources the viewer added can be removed, with their programmes.
    QCoro::Task<GuideSource> addGuideSource(qint64 profileId, QString url);
    QCoro::Task<void> removeGuideSource(qint64 sourceId);
    // A switched-off source keeps its programmes but is neither refreshed nor matched.
    QCoro::Task<void> setGuideSourceEnabled(qint64 sourceId, bool enabled);
    QCoro::Task<void> setGuideSourceOffset(qint64 sourceId, std::optional<double> hours);
    // One transaction: the source's channels replaced, its programmes merged (the guide's schedule
    // wins from each channel's first new programme on; earlier imports' programmes ended before
    // `keepFrom` dropped; the import itself leaves out what ended before it, see GuideImport).
    // A failure leaves everything as it was.
    QCoro::Task<GuideSource> saveGuide(qint64 sourceId, std::shared_ptr<const xmltv::ParsedGuide> guide, qint64 now,
                                       qint64 keepFrom);
    // Keeps the programmes; notes when and why the refresh failed.
    QCoro::Task<GuideSource> recordGuideFailure(qint64 sourceId, QString error, qint64 now);
    // Every guide channel of the profile, sources in order.
    QCoro::Task<QList<GuideChannel>> guideChannels(qint64 profileId);
    // Now and next (title and times only) for each key, in key order; an empty key gives nothing.
    QCoro::Task<QList<NowNext>> nowNext(qint64 profileId, QList<GuideKey> keys, qint64 now);
    // A channel's programmes that overlap [from, to), in order, every field.
    QCoro::Task<QList<GuideProgramme>> guideProgrammes(qint64 profileId, GuideKey key, qint64 from, qint64 to);
    // For each key, in key order, the programmes overlapping [from, to): times and title only (what
    // the timeline paints), all read in one go; an empty key gives an empty list.
    QCoro::Task<QList<QList<GuideProgramme>>> guideWindow(qint64 profileId, QList<GuideKey> keys, qint64 from,
                                                          qint64 to);

private:
    template <typename R, typename Work>
    QFuture<R> _post(Work work);

    QThread _thread;
    QObject* _context = nullptr;               // lives on _thread; its queue is the operation queue
    std::unique_ptr<StoreConnection> _connection; // used only on _thread
};
