#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <coroutine>
#include <memory>
#include <optional>
#include <unordered_map>

struct mpv_handle;
struct mpv_event;

// One audio or subtitle track as the engine lists it.
struct MpvTrack {
    qint64 id = 0;
    QString type; // "audio", "sub", "video"
    std::optional<QString> language;
    std::optional<QString> title;
    bool selected = false;
};

// One libmpv instance. Options are set before start(); afterwards every call is asynchronous, so the
// interface thread never waits on the engine (and never blocks a render surface that draws on it).
// Observed properties and log lines arrive as typed signals on the interface thread: the engine's
// wakeup callback only queues a drain of its event queue.
class MpvEngine : public QObject {
    Q_OBJECT
public:
    explicit MpvEngine(QObject* parent = nullptr);
    // Detaches from the engine at once; the core itself shuts down on a worker.
    ~MpvEngine() override;

    mpv_handle* handle() const { return _handle.get(); }

    // Before start(): one creation option; false when the engine refuses it.
    bool setOption(const QString& name, const QString& value);
    // Before start(): log lines of this level and worse become logMessage signals.
    void requestLogMessages(const QString& level);
    // Initialises the engine and observes the properties; false when it cannot run.
    bool start();
    bool started() const { return _started; }

    // After start(): requests that the engine carries out on its own time.
    void setProperty(const QString& name, const QString& value);
    void setFlag(const QString& name, bool value);
    void setDouble(const QString& name, double value);
    void command(const QStringList& args);

    // The engine's answer to a request: 0 when it accepted it, a negative libmpv error code otherwise,
    // kCancelled when the engine went away before it answered.
    static constexpr int kCancelled = -1000;
    class Reply;
    // Replaces what plays with the address; resolves once the engine has accepted (or refused) it.
    // From here until the new file starts, what the old file still reports (position, picture,
    // tracks, end) is dropped, so nothing of it is taken for the new one.
    Reply loadFile(const QString& address);
    // A load is waiting for its file to start.
    bool loadPending() const { return _loadPending; }

    // Last values seen, for controls that step from them.
    double volume() const { return _volume; }
    double speed() const { return _speed; }
    bool paused() const { return _paused; }
    const QList<MpvTrack>& tracks() const { return _tracks; }

signals:
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    void pausedForCacheChanged(bool waiting);
    void coreIdleChanged(bool idle);
    // Displayed height in pixels (width when the picture is turned a quarter); -1 when unknown.
    void videoHeightChanged(int pixels);
    void eofReachedChanged(bool reached);
    void trackListChanged(const QList<MpvTrack>& tracks);
    void volumeChanged(double percent);
    void speedChanged(double factor);
    void subTextChanged(const QString& text);
    void secondarySubTextChanged(const QString& text);
    void fileStarted();
    void fileLoaded();
    // One log line: module prefix ("ffmpeg", "cplayer", ...), level ("error", ...), text without the
    // line break.
    void logMessage(const QString& prefix, const QString& level, const QString& text);

private:
    struct Waiter;
    struct HandleCloser {
        void operator()(mpv_handle* handle) const;
    };
    struct Property;
    static const Property kProperties[];
    static constexpr qint64 kAnyEntry = -1;

    static void _wakeup(void* self);
    void _drain();
    void _dispatch(const mpv_event& event);
    void _dispatchProperty(quint64 index, const void* data, int format);
    void _onLoadReply(const mpv_event& event);
    void _onFileStarted(qint64 entry);
    static void _resumeLater(const std::shared_ptr<Waiter>& waiter);

    std::unique_ptr<mpv_handle, HandleCloser> _handle;
    bool _started = false;
    std::atomic<bool> _drainQueued{false};
    quint64 _nextRequest = 1;
    std::unordered_map<quint64, std::shared_ptr<Waiter>> _waiters;
    quint64 _latestLoad = 0;
    bool _loadPending = false;
    bool _loadAnswered = false;
    qint64 _awaitedEntry = kAnyEntry;
    qint64 _lastStartedEntry = kAnyEntry;
    double _volume = 100.0;
    double _speed = 1.0;
    bool _paused = true;
    QList<MpvTrack> _tracks;
};

// Awaitable answer to one engine request; co_await gives 0, a libmpv error code, or kCancelled.
struct MpvEngine::Waiter {
    std::coroutine_handle<> continuation;
    int error = 0;
    bool done = false;
};

class MpvEngine::Reply {
public:
    explicit Reply(std::shared_ptr<Waiter> waiter) : _waiter(std::move(waiter)) {}
    bool await_ready() const noexcept { return _waiter->done; }
    void await_suspend(std::coroutine_handle<> continuation) noexcept { _waiter->continuation = continuation; }
    int await_resume() const noexcept { return _waiter->error; }

private:
    std::shared_ptr<Waiter> _waiter;
};
