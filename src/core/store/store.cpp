// The thread facade of Store: each operation is a lambda posted to the store's thread, answered
// through a promise whose future the caller awaits. No locks: only that thread touches SQLite.
#include "core/store/store.h"

#include "core/platform/log.h"
#include "core/store/store_connection.h"
#include "core/xmltv/guide_import.h"

#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <type_traits>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Qt's queued calls and futures are built without ThreadSanitizer, which then cannot see that they
// order the caller and the store thread, and reports every list handed across as a race. These
// marks tell it; they compile to nothing otherwise. One mark for all stores: only the interface
// thread and the store threads use them.
[[maybe_unused]] char handoffMark;
// Called just before something crosses to the other thread: once before the work is queued and
// once before its promise is finished.
inline void handOver() {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(&handoffMark);
#endif
}
// The receiving half, called before the work runs on the store thread and after an answer has
// arrived on the caller's side.
inline void takeOver() {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(&handoffMark);
#endif
}

// Taking the future by value keeps it in the coroutine frame after the calling Store method has
// returned. If the operation failed, its exception comes out of the co_await and the lines after
// it are skipped.
template <typename T>
QCoro::Task<T> awaitFuture(QFuture<T> future) {
    // A void future has no result to hold in a variable, so it needs its own branch.
    if constexpr (std::is_void_v<T>) {
        co_await future;
        takeOver();
    } else {
        T result = co_await future;
        takeOver();
        co_return result;
    }
}

} // namespace

Store::Store() : _connection(std::make_unique<StoreConnection>()) {
    _thread.setObjectName(QStringLiteral("kestrova-store"));
    // Has no parent, because Qt refuses to move an object with a parent to another thread. Calls
    // queued on it run on the store thread.
    _context = new QObject;
    _context->moveToThread(&_thread);
    // The context lives on the store thread, so its deletion is left to that thread as it
    // finishes.
    QObject::connect(&_thread, &QThread::finished, _context, &QObject::deleteLater);
    _thread.start();
}

// Blocks the calling thread until the operations already queued have run, so a long write delays
// it.
Store::~Store() {
    StoreConnection* connection = _connection.get();
    // Posted last, so it runs after every operation queued before it.
    QMetaObject::invokeMethod(
        _context,
        [connection]() {
            connection->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // Has to come before the members are destroyed: the queued lambdas hold a plain pointer to the
    // connection.
    _thread.wait();
}

// Queues the work at the moment of the call, not when the answer is awaited. Operations posted
// from one thread therefore run in the order of the calls: a saveProgress() followed by a
// listProgress() is read after the write.
template <typename R, typename Work>
QFuture<R> Store::_post(Work work) {
    // QPromise can only be moved; sharing it keeps the lambda copyable.
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    // A plain pointer is enough, as the destructor waits for the thread before the connection
    // goes.
    StoreConnection* connection = _connection.get();
    handOver();
    QMetaObject::invokeMethod(
        _context,
        [promise, connection, work = std::move(work)]() mutable {
            takeOver();
            try {
                if constexpr (std::is_void_v<R>)
                    work(*connection);
                else
                    promise->addResult(work(*connection));
            } catch (...) {
                // An exception must not escape into Qt's event loop. It is stored here and thrown
                // again where the caller awaits the future.
                promise->setException(std::current_exception());
            }
            // Marked before finish(), because finishing is what lets the waiting side go on.
            handOver();
            // Reached after success and failure alike; without it the caller would wait forever.
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

QCoro::Task<void> Store::open(QString path) {
    // The notes are logged here, on the caller's thread: the log is not shared across threads.
    // The future is named: GCC 12 can destroy a temporary inside co_await twice.
    QFuture<QStringList> opened = _post<QStringList>([path](StoreConnection& c) { return c.open(path); });
    // If opening failed, the exception leaves from here and no notes are logged.
    const QStringList notes = co_await opened;
    takeOver();
    for (const QString& line : notes)
        Log::write(line);
}

// Closes the connection but leaves the thread running. The destructor closes again, so
// StoreConnection::close() has to accept a second call.
QCoro::Task<void> Store::close() {
    return awaitFuture(_post<void>([](StoreConnection& c) { c.close(); }));
}

// Like most methods below, this is a plain function that returns a task, so the work is queued
// before it returns. Lambdas capture their arguments by value because they run after the method
// has ended.
QCoro::Task<QList<Profile>> Store::listProfiles() {
    return awaitFuture(_post<QList<Profile>>([](StoreConnection& c) { return c.listProfiles(); }));
}

QCoro::Task<qint64> Store::upsertProfile(Profile profile) {
    return awaitFuture(_post<qint64>([profile](StoreConnection& c) { return c.upsertProfile(profile); }));
}

QCoro::Task<void> Store::deleteProfile(qint64 id) {
    return awaitFuture(_post<void>([id](StoreConnection& c) { c.deleteProfile(id); }));
}

QCoro::Task<void> Store::saveLibrarySection(qint64 profileId, Kind kind, EntryList entries) {
    // The list is shared, not copied: entries are immutable and their counts atomic.
    return awaitFuture(_post<void>([profileId, kind, entries = std::move(entries)](StoreConnection& c) {
        c.saveLibrarySection(profileId, kind, entries);
    }));
}

// Queued behind a save of the same section made earlier from the same thread, so it reads what
// that save left.
QCoro::Task<EntryList> Store::readLibrarySection(qint64 profileId, Kind kind) {
    return awaitFuture(
        _post<EntryList>([profileId, kind](StoreConnection& c) { return c.readLibrarySection(profileId, kind); }));
}

// Reads the three sections in one posted operation. With three separate posts, a queued save could
// run in between and the library would mix old and new sections.
QCoro::Task<Library> Store::readLibrary(qint64 profileId) {
    return awaitFuture(_post<Library>([profileId](StoreConnection& c) {
        EntryList live = c.readLibrarySection(profileId, Kind::live);
        EntryList movies = c.readLibrarySection(profileId, Kind::movie);
        return Library(std::move(live), std::move(movies), c.readLibrarySection(profileId, Kind::series));
    }));
}

QCoro::Task<QList<Favourite>> Store::listFavorites(qint64 profileId) {
    return awaitFuture(
        _post<QList<Favourite>>([profileId](StoreConnection& c) { return c.listFavorites(profileId); }));
}

QCoro::Task<void> Store::addFavorite(qint64 profileId, Favourite favourite) {
    return awaitFuture(
        _post<void>([profileId, favourite](StoreConnection& c) { c.addFavorite(profileId, favourite); }));
}

QCoro::Task<void> Store::removeFavorite(qint64 profileId, QString uid) {
    return awaitFuture(_post<void>([profileId, uid](StoreConnection& c) { c.removeFavorite(profileId, uid); }));
}

QCoro::Task<void> Store::clearFavorites(qint64 profileId) {
    return awaitFuture(_post<void>([profileId](StoreConnection& c) { c.clearFavorites(profileId); }));
}

QCoro::Task<void> Store::saveProgress(qint64 profileId, Progress progress) {
    return awaitFuture(
        _post<void>([profileId, progress](StoreConnection& c) { c.saveProgress(profileId, progress); }));
}

// The value comes straight from the connection; nothing here marks an entry without progress.
QCoro::Task<qint64> Store::getProgress(qint64 profileId, QString uid) {
    return awaitFuture(_post<qint64>([profileId, uid](StoreConnection& c) { return c.getProgress(profileId, uid); }));
}

QCoro::Task<QList<Progress>> Store::listProgress(qint64 profileId) {
    return awaitFuture(
        _post<QList<Progress>>([profileId](StoreConnection& c) { return c.listProgress(profileId); }));
}

QCoro::Task<void> Store::clearProgressKind(qint64 profileId, Kind kind) {
    return awaitFuture(
        _post<void>([profileId, kind](StoreConnection& c) { c.clearProgressKind(profileId, kind); }));
}

QCoro::Task<QList<Reminder>> Store::listReminders(qint64 profileId) {
    return awaitFuture(
        _post<QList<Reminder>>([profileId](StoreConnection& c) { return c.listReminders(profileId); }));
}

QCoro::Task<void> Store::addReminder(qint64 profileId, Reminder reminder) {
    return awaitFuture(
        _post<void>([profileId, reminder](StoreConnection& c) { c.addReminder(profileId, reminder); }));
}

// A reminder is addressed by profile, channel and start time together, so the same channel can
// have several.
QCoro::Task<void> Store::removeReminder(qint64 profileId, QString channelUid, qint64 start) {
    return awaitFuture(_post<void>(
        [profileId, channelUid, start](StoreConnection& c) { c.removeReminder(profileId, channelUid, start); }));
}

QCoro::Task<void> Store::removeRemindersBefore(qint64 profileId, qint64 time) {
    return awaitFuture(
        _post<void>([profileId, time](StoreConnection& c) { c.removeRemindersBefore(profileId, time); }));
}

// The change and the returned list belong to one posted operation, so no other store call can slip
// in between.
QCoro::Task<QList<GuideSource>> Store::syncGuideSources(qint64 profileId, QStringList urls) {
    return awaitFuture(_post<QList<GuideSource>>(
        [profileId, urls](StoreConnection& c) { return c.syncGuideSources(profileId, urls); }));
}

QCoro::Task<QList<GuideSource>> Store::guideSources(qint64 profileId) {
    return awaitFuture(
        _post<QList<GuideSource>>([profileId](StoreConnection& c) { return c.guideSources(profileId); }));
}

QCoro::Task<GuideSource> Store::addGuideSource(qint64 profileId, QString url) {
    return awaitFuture(
        _post<GuideSource>([profileId, url](StoreConnection& c) { return c.addGuideSource(profileId, url); }));
}

// Only the source id is passed on: whether it belongs to the current profile is not checked here.
QCoro::Task<void> Store::removeGuideSource(qint64 sourceId) {
    return awaitFuture(_post<void>([sourceId](StoreConnection& c) { c.removeGuideSource(sourceId); }));
}

QCoro::Task<void> Store::setGuideSourceEnabled(qint64 sourceId, bool enabled) {
    return awaitFuture(
        _post<void>([sourceId, enabled](StoreConnection& c) { c.setGuideSourceEnabled(sourceId, enabled); }));
}

// An empty optional is passed on as it is, so the connection can tell it from an offset of 0
// hours.
QCoro::Task<void> Store::setGuideSourceOffset(qint64 sourceId, std::optional<double> hours) {
    return awaitFuture(
        _post<void>([sourceId, hours](StoreConnection& c) { c.setGuideSourceOffset(sourceId, hours); }));
}

// The parsed guide is shared, not copied, and the capture keeps it alive until the work has run.
// The store thread reads it while the caller may still hold it, so it must not change after this
// call.
QCoro::Task<GuideSource> Store::saveGuide(qint64 sourceId, std::shared_ptr<const xmltv::ParsedGuide> guide,
                                          qint64 now, qint64 keepFrom) {
    return awaitFuture(_post<GuideSource>([sourceId, guide = std::move(guide), now, keepFrom](StoreConnection& c) {
        // Dereferenced without a test, so the caller must pass a guide that is not null.
        return c.saveGuide(sourceId, *guide, now, keepFrom);
    }));
}

// The time is the caller's, taken before queueing, so waiting behind a long import does not shift
// it.
QCoro::Task<GuideSource> Store::recordGuideFailure(qint64 sourceId, QString error, qint64 now) {
    return awaitFuture(_post<GuideSource>(
        [sourceId, error, now](StoreConnection& c) { return c.recordGuideFailure(sourceId, error, now); }));
}

QCoro::Task<QList<GuideChannel>> Store::guideChannels(qint64 profileId) {
    return awaitFuture(
        _post<QList<GuideChannel>>([profileId](StoreConnection& c) { return c.guideChannels(profileId); }));
}

// The keys cross to the store thread as one batch: 50 channels cost one post and one answer, not
// 50.
QCoro::Task<QList<NowNext>> Store::nowNext(qint64 profileId, QList<GuideKey> keys, qint64 now) {
    return awaitFuture(_post<QList<NowNext>>(
        [profileId, keys = std::move(keys), now](StoreConnection& c) { return c.nowNext(profileId, keys, now); }));
}

// Batched like nowNext(), so all the rows are read with no other store operation in between.
QCoro::Task<QList<QList<GuideProgramme>>> Store::guideWindow(qint64 profileId, QList<GuideKey> keys, qint64 from,
                                                             qint64 to) {
    return awaitFuture(_post<QList<QList<GuideProgramme>>>(
        [profileId, keys = std::move(keys), from, to](StoreConnection& c) { return c.guideWindow(profileId, keys, from, to); }));
}

// The key is a by-value parameter, so moving it into the lambda leaves the caller's own object
// alone.
QCoro::Task<QList<GuideProgramme>> Store::guideProgrammes(qint64 profileId, GuideKey key, qint64 from, qint64 to) {
    return awaitFuture(_post<QList<GuideProgramme>>([profileId, key = std::move(key), from, to](StoreConnection& c) {
        return c.guideProgrammes(profileId, key, from, to);
    }));
}
