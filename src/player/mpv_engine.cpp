/*
 * Runs a libmpv core without blocking the caller: requests go out through asynchronous calls, and
 * what the core reports comes back as Qt signals. A wakeup from an engine thread queues _drain on
 * the engine object's thread, which empties the event queue through _dispatch; property changes go
 * on through the kProperties table, and command replies resume the coroutine that awaits them.
 * Options come first, then start(), and requests made before it are dropped or answered with an
 * error. Between loadFile and the start of its file, a small state machine around _loadPending
 * holds back what the previous file still reports.
 */
#include "player/mpv_engine.h"

#include "core/platform/log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <mpv/client.h>

#include <vector>

namespace {

// The returned pointer borrows from the node's own memory, so it lasts no longer than the event
// that carries it. A node that is no map is treated like a missing key, which lets callers pass
// unchecked nodes.
const mpv_node* mapValue(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

std::optional<QString> mapText(const mpv_node& map, const char* key) {
    const mpv_node* value = mapValue(map, key);
    if (!value || value->format != MPV_FORMAT_STRING)
        return std::nullopt;
    return QString::fromUtf8(value->u.string);
}

// A double is cut toward zero, so 3.9 gives 3; a missing key or another format gives the fallback.
qint64 mapInt(const mpv_node& map, const char* key, qint64 fallback) {
    const mpv_node* value = mapValue(map, key);
    if (!value)
        return fallback;
    if (value->format == MPV_FORMAT_INT64)
        return value->u.int64;
    if (value->format == MPV_FORMAT_DOUBLE)
        return qint64(value->u.double_);
    return fallback;
}

bool mapFlag(const mpv_node& map, const char* key) {
    const mpv_node* value = mapValue(map, key);
    return value && value->format == MPV_FORMAT_FLAG && value->u.flag;
}

// Copies everything out of the node, since the event's memory is reused once the next event is
// fetched. Null or anything but an array gives an empty list.
QList<MpvTrack> tracksOf(const mpv_node* node) {
    QList<MpvTrack> tracks;
    if (!node || node->format != MPV_FORMAT_NODE_ARRAY)
        return tracks;
    for (int i = 0; i < node->u.list->num; ++i) {
        const mpv_node& item = node->u.list->values[i];
        MpvTrack track;
        track.id = mapInt(item, "id", 0);
        track.type = mapText(item, "type").value_or(QString());
        track.language = mapText(item, "lang");
        track.title = mapText(item, "title");
        track.selected = mapFlag(item, "selected");
        tracks.append(track);
    }
    return tracks;
}

// The height the picture is shown at: its width when turned a quarter.
int displayedHeight(const mpv_node* node) {
    if (!node || node->format != MPV_FORMAT_NODE_MAP)
        return -1;
    const qint64 rotate = mapInt(*node, "rotate", 0);
    // With dw 1920 and dh 1080, a rotation of 90 gives 1920 and one of 180 gives 1080. Without the
    // size key the result is -1.
    const bool quarter = rotate == 90 || rotate == 270;
    return int(mapInt(*node, quarter ? "dw" : "dh", -1));
}

} // namespace

// One observed property: its name, how the engine hands it over, and the signal it becomes.
struct MpvEngine::Property {
    const char* name;
    mpv_format format;
    // Belongs to the file that plays, not to the engine.
    bool fileBound;
    // Data is null when the property has no value at the moment; otherwise it points at a value of
    // the format above, and the callee casts on that basis.
    void (*dispatch)(MpvEngine& engine, const void* data);
};

// The position in this table is the id under which start() observes the property and by which
// _dispatchProperty finds it again. libmpv hands flags over as int, hence the casts to int rather
// than bool.
const MpvEngine::Property MpvEngine::kProperties[] = {
    {"time-pos", MPV_FORMAT_DOUBLE, true,
     [](MpvEngine& e, const void* d) {
         if (d)
             emit e.positionChanged(*static_cast<const double*>(d));
     }},
    {"duration", MPV_FORMAT_DOUBLE, true,
     [](MpvEngine& e, const void* d) {
         if (d)
             emit e.durationChanged(*static_cast<const double*>(d));
     }},
    {"pause", MPV_FORMAT_FLAG, false,
     [](MpvEngine& e, const void* d) {
         if (!d)
             return;
         // Stored before the signal, so a receiver that asks paused() already gets the new value;
         // volume, speed and tracks follow the same order.
         e._paused = *static_cast<const int*>(d) != 0;
         emit e.pausedChanged(e._paused);
     }},
    {"paused-for-cache", MPV_FORMAT_FLAG, false,
     [](MpvEngine& e, const void* d) {
         if (d)
             emit e.pausedForCacheChanged(*static_cast<const int*>(d) != 0);
     }},
    {"core-idle", MPV_FORMAT_FLAG, false,
     [](MpvEngine& e, const void* d) {
         if (d)
             emit e.coreIdleChanged(*static_cast<const int*>(d) != 0);
     }},
    {"video-params", MPV_FORMAT_NODE, true,
     [](MpvEngine& e, const void* d) { emit e.videoHeightChanged(displayedHeight(static_cast<const mpv_node*>(d))); }},
    {"eof-reached", MPV_FORMAT_FLAG, true,
     [](MpvEngine& e, const void* d) {
         if (d)
             emit e.eofReachedChanged(*static_cast<const int*>(d) != 0);
     }},
    {"track-list", MPV_FORMAT_NODE, true,
     [](MpvEngine& e, const void* d) {
         // Null data empties the list, so tracks of a file that is gone don't linger.
         e._tracks = tracksOf(static_cast<const mpv_node*>(d));
         emit e.trackListChanged(e._tracks);
     }},
    {"volume", MPV_FORMAT_DOUBLE, false,
     [](MpvEngine& e, const void* d) {
         if (!d)
             return;
         e._volume = *static_cast<const double*>(d);
         emit e.volumeChanged(e._volume);
     }},
    {"speed", MPV_FORMAT_DOUBLE, false,
     [](MpvEngine& e, const void* d) {
         if (!d)
             return;
         e._speed = *static_cast<const double*>(d);
         emit e.speedChanged(e._speed);
     }},
    {"sub-text", MPV_FORMAT_STRING, true,
     [](MpvEngine& e, const void* d) {
         // For a string, data points at a char pointer, hence the extra dereference. No value is
         // sent on as empty text, which lets the receiver clear the subtitle.
         emit e.subTextChanged(d ? QString::fromUtf8(*static_cast<char* const*>(d)) : QString());
     }},
    {"secondary-sub-text", MPV_FORMAT_STRING, true,
     [](MpvEngine& e, const void* d) {
         emit e.secondarySubTextChanged(d ? QString::fromUtf8(*static_cast<char* const*>(d)) : QString());
     }},
};

void MpvEngine::HandleCloser::operator()(mpv_handle* handle) const {
    // Shutting the core down waits for its threads (network reads, decoders); the interface does not.
    QThreadPool::globalInstance()->start([handle]() { mpv_terminate_destroy(handle); });
}

// If creation fails the object still exists with a null handle: setOption and start return false,
// and loadFile answers with an error at once.
MpvEngine::MpvEngine(QObject* parent) : QObject(parent), _handle(mpv_create()) {
    if (!_handle)
        Log::write(QStringLiteral("media engine could not be created"));
}

MpvEngine::~MpvEngine() {
    // Must come before the handle is released: the core lives on for a while on the worker, and
    // its threads would otherwise call _wakeup with a destroyed engine.
    if (_handle)
        mpv_set_wakeup_callback(_handle.get(), nullptr, nullptr);
    for (auto& [id, waiter] : _waiters) {
        waiter->error = kCancelled;
        _resumeLater(waiter);
    }
    _waiters.clear();
}

bool MpvEngine::setOption(const QString& name, const QString& value) {
    if (!_handle)
        return false;
    const int error = mpv_set_option_string(_handle.get(), name.toUtf8().constData(), value.toUtf8().constData());
    if (error < 0)
        Log::write(QStringLiteral("engine option ") + name + QStringLiteral(" refused: ") +
                   QString::fromUtf8(mpv_error_string(error)));
    return error >= 0;
}

void MpvEngine::requestLogMessages(const QString& level) {
    if (_handle)
        mpv_request_log_messages(_handle.get(), level.toUtf8().constData());
}

bool MpvEngine::start() {
    // A repeated call returns true without initialising or observing again; without a handle the
    // result is false.
    if (!_handle || _started)
        return _started;
    const int error = mpv_initialize(_handle.get());
    if (error < 0) {
        Log::write(QStringLiteral("media engine did not start: ") + QString::fromUtf8(mpv_error_string(error)));
        return false;
    }
    _started = true;
    quint64 index = 0;
    for (const Property& property : kProperties)
        mpv_observe_property(_handle.get(), index++, property.name, property.format);
    mpv_set_wakeup_callback(_handle.get(), &MpvEngine::_wakeup, this);
    // Drains once by hand, for events that were queued before the callback was in place.
    _wakeup(this);
    return true;
}

void MpvEngine::setProperty(const QString& name, const QString& value) {
    if (!_started)
        return;
    // The bytes need a named owner because the string format takes the address of a char pointer;
    // libmpv copies the value before the call returns.
    const QByteArray text = value.toUtf8();
    const char* data = text.constData();
    mpv_set_property_async(_handle.get(), 0, name.toUtf8().constData(), MPV_FORMAT_STRING, &data);
}

void MpvEngine::setFlag(const QString& name, bool value) {
    if (!_started)
        return;
    int flag = value ? 1 : 0;
    mpv_set_property_async(_handle.get(), 0, name.toUtf8().constData(), MPV_FORMAT_FLAG, &flag);
}

void MpvEngine::setDouble(const QString& name, double value) {
    if (!_started)
        return;
    mpv_set_property_async(_handle.get(), 0, name.toUtf8().constData(), MPV_FORMAT_DOUBLE, &value);
}

void MpvEngine::command(const QStringList& args) {
    if (!_started)
        return;
    std::vector<QByteArray> texts;
    std::vector<const char*> argv;
    texts.reserve(size_t(args.size()));
    for (const QString& arg : args)
        texts.push_back(arg.toUtf8());
    // Pointers are taken only after the texts are all stored; argv borrows from them until the
    // call returns, and libmpv finds its end by the null entry.
    for (const QByteArray& text : texts)
        argv.push_back(text.constData());
    argv.push_back(nullptr);
    // Load ids start at 1, so a reply with id 0 never matches a waiter.
    mpv_command_async(_handle.get(), 0, argv.data());
}

MpvEngine::Reply MpvEngine::loadFile(const QString& address) {
    auto waiter = std::make_shared<Waiter>();
    if (!_started) {
        waiter->error = MPV_ERROR_UNINITIALIZED;
        waiter->done = true;
        return Reply(waiter);
    }
    const quint64 id = _nextRequest++;
    // This state is set before the command leaves. A newer load takes over _latestLoad, so the
    // reply to an older one still resumes its own waiter but no longer affects the pending state.
    _latestLoad = id;
    _loadPending = true;
    _loadAnswered = false;
    _awaitedEntry = kAnyEntry;
    const QByteArray url = address.toUtf8();
    const char* argv[] = {"loadfile", url.constData(), "replace", nullptr};
    const int error = mpv_command_async(_handle.get(), id, argv);
    // A command that could not be queued gets no reply event, so the waiter is completed here and
    // never enters the map.
    if (error < 0) {
        _loadPending = false;
        waiter->error = error;
        waiter->done = true;
        return Reply(waiter);
    }
    _waiters.emplace(id, waiter);
    return Reply(waiter);
}

void MpvEngine::_wakeup(void* self) {
    // Any thread of the engine; only a queued call may leave it.
    auto* engine = static_cast<MpvEngine*>(self);
    // Several wakeups before the drain runs queue just one call, as only the first finds the flag
    // false.
    if (!engine->_drainQueued.exchange(true))
        QMetaObject::invokeMethod(engine, &MpvEngine::_drain, Qt::QueuedConnection);
}

void MpvEngine::_drain() {
    // Cleared before the queue is read: a wakeup that comes during the loop then queues another
    // drain. Cleared afterwards, that wakeup could be lost and its event left lying.
    _drainQueued.store(false);
    QPointer<MpvEngine> alive(this);
    while (alive && _handle) {
        // A timeout of 0 returns at once, with MPV_EVENT_NONE when the queue is empty. The event
        // is valid only until the next call.
        mpv_event* event = mpv_wait_event(_handle.get(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        // A receiver may close the screen, and with it this engine.
        _dispatch(*event);
    }
}

void MpvEngine::_dispatch(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* change = static_cast<const mpv_event_property*>(event.data);
        _dispatchProperty(event.reply_userdata, change->format == MPV_FORMAT_NONE ? nullptr : change->data,
                          change->format);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* line = static_cast<const mpv_event_log_message*>(event.data);
        emit logMessage(QString::fromUtf8(line->prefix), QString::fromUtf8(line->level),
                        QString::fromUtf8(line->text).trimmed());
        break;
    }
    case MPV_EVENT_COMMAND_REPLY: {
        // Done before the waiter resumes, so after a refused load the requester already finds
        // loadPending() false.
        if (event.reply_userdata == _latestLoad)
            _onLoadReply(event);
        const auto it = _waiters.find(event.reply_userdata);
        if (it == _waiters.end())
            break;
        // This copy keeps the waiter alive after the erase and through the resume. Erasing first
        // also means that a destructor run by the resumed coroutine doesn't cancel it a second
        // time.
        const std::shared_ptr<Waiter> waiter = it->second;
        _waiters.erase(it);
        waiter->error = event.error;
        waiter->done = true;
        // Resumed before the next event, so the requester sees what the engine reports after its
        // answer. It may free this engine: nothing here touches members afterwards.
        if (std::coroutine_handle<> continuation = std::exchange(waiter->continuation, {}))
            continuation.resume();
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
        if (event.error < 0)
            Log::write(QStringLiteral("engine property refused: ") + QString::fromUtf8(mpv_error_string(event.error)));
        break;
    case MPV_EVENT_START_FILE:
        _onFileStarted(static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id);
        emit fileStarted();
        break;
    case MPV_EVENT_FILE_LOADED:
        emit fileLoaded();
        break;
    default:
        break;
    }
}

void MpvEngine::_dispatchProperty(quint64 index, const void* data, int format) {
    if (index >= std::size(kProperties))
        return;
    const Property& property = kProperties[index];
    // While a load is pending, "time-pos" is dropped but "pause" passes, as it belongs to the
    // engine. Null data skips the format check because a property without a value arrives as
    // MPV_FORMAT_NONE.
    if ((data && format != property.format) || (property.fileBound && _loadPending))
        return;
    property.dispatch(*this, data);
}

void MpvEngine::_onLoadReply(const mpv_event& event) {
    _loadAnswered = true;
    if (event.error < 0) {
        _loadPending = false;
        return;
    }
    // The engine names the playlist entry it made; its start ends the wait.
    const auto* reply = static_cast<const mpv_event_command*>(event.data);
    // A reply without an entry id leaves kAnyEntry, and then the next file to start ends the wait.
    _awaitedEntry = reply ? mapInt(reply->result, "playlist_entry_id", kAnyEntry) : kAnyEntry;
    // Covers a start event handled before the reply: entry 7 started, was remembered, and the
    // reply now names 7. The first test matters because _lastStartedEntry also begins as
    // kAnyEntry, and equality alone would end the wait with nothing started.
    if (_awaitedEntry != kAnyEntry && _awaitedEntry == _lastStartedEntry)
        _loadPending = false;
}

void MpvEngine::_onFileStarted(qint64 entry) {
    _lastStartedEntry = entry;
    // Once the reply has named entry 7, a late start of entry 6 leaves the load pending and the
    // start of 7 ends it. Before the reply, the entry is only remembered for _onLoadReply to
    // compare.
    if (_loadPending && _loadAnswered && (_awaitedEntry == kAnyEntry || _awaitedEntry == entry))
        _loadPending = false;
}

void MpvEngine::_resumeLater(const std::shared_ptr<Waiter>& waiter) {
    // Set at once, so a Reply awaited only after this point is ready immediately and gives the
    // error.
    waiter->done = true;
    // Never from inside the destructor: the awaiting screen may be half destroyed.
    QTimer::singleShot(0, QCoreApplication::instance(), [waiter]() {
        // The timer shares ownership of the waiter, which therefore outlives the engine. Taking
        // the handle out leaves it empty, so the coroutine can't be resumed twice.
        if (std::coroutine_handle<> continuation = std::exchange(waiter->continuation, {}))
            continuation.resume();
    });
}
