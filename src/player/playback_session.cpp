// The playback session: engine set-up, opening, engine events, retries, the stall watchdog, the
// region probe, the viewer's playback actions and progress saving. The programme and the plot are in
// playback_session_programme.cpp.
#include "player/playback_session.h"

#include "core/i18n/strings.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/crash.h"
#include "core/rules/epg_rules.h"
#include "core/platform/log.h"
#include "core/platform/power.h"
#include "core/platform/settings.h"
#include "core/net/stream_probe.h"
#include "player/mpv_engine.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

namespace {

// Engine log lines that mean the stream failed: errors of these modules, and connection errors.
// Two kinds the engine gets over by itself are not failures of the stream: a missing sound device
// (the picture plays on) and a hardware decoder that will not open while hardware decoding is
// tried (the engine falls back to software decoding).
bool isStreamError(const QString& prefix, const QString& level, const QString& text, bool hardwareDecoding) {
    // Only lines at level "error" count, compared exactly; everything after this sorts by the
    // module that wrote the line.
    if (level != QStringLiteral("error"))
        return false;
    // Of the ffmpeg lines only those starting with "tcp:" count, so a decoding or demuxing
    // complaint passed on by ffmpeg does not reopen the stream.
    if (prefix == QStringLiteral("ffmpeg"))
        return text.startsWith(QStringLiteral("tcp:"));
    static const QStringList modules{QStringLiteral("file"), QStringLiteral("stream"), QStringLiteral("cplayer"),
                                     QStringLiteral("vd"), QStringLiteral("ad")};
    if (!modules.contains(prefix))
        return false;
    if (prefix == QStringLiteral("cplayer") && text.startsWith(QStringLiteral("Could not open/initialize audio")))
        return false;
    // The exception for the codec holds only while hardware decoding is tried. With it off there
    // is nothing left to fall back to, so the same "vd" line is a failure.
    return !(hardwareDecoding && prefix == QStringLiteral("vd") && text.startsWith(QStringLiteral("Could not open codec")));
}

const QString kNotNetworkAddress = QStringLiteral("player.notNetwork");

// Reopens per run of trouble: failures 1 to 3 each lead to a reopen, the fourth shows the error.
constexpr int kMaxRetries = 3;

} // namespace

PlaybackSession::PlaybackSession(PlayerRequest request, AppState* app, Settings* settings, PlayerTimings timings,
                                 QObject* parent)
    : QObject(parent), _request(std::move(request)), _app(app), _settings(settings), _timings(timings),
      _network(std::make_shared<QNetworkAccessManager>()), _wakeLock(std::make_unique<platform::DisplayWakeLock>()) {
    _current = _request.entry;
    const int count = channelCount();
    // With no channels the upper bound would be -1, below the lower one, which std::clamp does not
    // allow, hence the separate case. With 5 channels a requested index of 7 becomes 4.
    _chIndex = count > 0 ? std::clamp(_request.channelIndex, 0, count - 1) : 0;
    _fav = _app->isFav(_current.uid());
    if (live())
        _settings->pushRecentChannel(_current.uid());
    // The engine is made here but nothing is opened or connected until start(), which leaves time
    // to attach a surface to it in between.
    _createEngine();

    _stallTimer.setSingleShot(true);
    connect(&_stallTimer, &QTimer::timeout, this, &PlaybackSession::_onStall);
    _steadyTimer.setSingleShot(true);
    // Ten seconds (by default) of unbroken play end a run of trouble, so a later break gets its
    // three retries again. While a retry is under way the count must stand: retryOf() copies it,
    // and a zero there would keep the limit from being reached.
    connect(&_steadyTimer, &QTimer::timeout, this, [this]() {
        if (!_closing && _playing && !_attempt.retrying)
            _attempt.retries = 0;
    });
    _saveTimer.setInterval(_timings.saveEveryMs);
    connect(&_saveTimer, &QTimer::timeout, this, &PlaybackSession::_save);
    _epgTimer.setInterval(_timings.epgTickMs);
    connect(&_epgTimer, &QTimer::timeout, this, &PlaybackSession::_onEpgTick);
    // A guide that arrives or changes while a channel plays shows without waiting for the next pull.
    connect(_app, &AppState::guideChanged, this, [this]() {
        // Before start() there is nothing to refresh, and while the guide is still refreshing the
        // pull is skipped. The current generation is passed along so that a pull overtaken by a
        // channel switch can be told apart and dropped.
        if (_begun && live() && !_closing && !_app->guideRefreshing())
            runDetached(_pullEpg(_epgGeneration));
    });

    // Pausing when the system sleeps or the application is suspended.
    _sleepWatcher = new platform::SleepWatcher(this);
    // Nothing here lifts the pause after waking; play goes on when the viewer asks for it or a
    // stream is opened.
    connect(_sleepWatcher, &platform::SleepWatcher::aboutToSleep, this, [this]() {
        if (_engine && _playing)
            _engine->setFlag(QStringLiteral("pause"), true);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationSuspended && _engine && _playing)
            _engine->setFlag(QStringLiteral("pause"), true);
    });
}

// stop() returns at once if the owner has already called it, so both orders of closing work. The
// engine goes last because stop() still disconnects from it.
PlaybackSession::~PlaybackSession() {
    stop();
    releaseEngine();
}

void PlaybackSession::_createEngine() {
    _engine = std::make_unique<MpvEngine>();
    // The order matters: options are set before the engine starts, properties once it runs. If
    // start() fails, the engine object stays, so the null checks on _engine elsewhere do not tell
    // whether it started.
    for (const auto& [name, value] : player::engineOptions(live(), QDir::tempPath()))
        _engine->setOption(name, value);
    _engine->requestLogMessages(QStringLiteral("error"));
    if (!_engine->start())
        return;
    player::PlaybackPreferences preferences;
    preferences.hwdec = _settings->hwdec();
    preferences.subScale = _settings->subScale();
    preferences.subColor = _settings->subColor();
    preferences.subBackOpacity = _settings->subBackOpacity();
    preferences.audioLang = _settings->audioLang();
    for (const auto& [name, value] : player::engineProperties(preferences, live()))
        _engine->setProperty(name, value);
}

void PlaybackSession::start() {
    // A second call would connect every engine signal twice and open the stream again.
    if (_begun || _closing)
        return;
    _begun = true;
    // The signals are connected before anything is loaded, so the first events of the stream are
    // not missed.
    _listen();
    // Stays empty for a film, for a request without a past programme, and when the channel gives
    // no catch-up address; the entry is then opened in the ordinary way.
    const QString archive = _request.catchup && live()
                                ? epg::catchupUrl(_current, *_request.catchup, QDateTime::currentSecsSinceEpoch())
                                : QString();
    if (archive.isEmpty()) {
        runDetached(_open(std::nullopt, Attempt{}));
    } else {
        Log::write(QStringLiteral("catch-up play: ") + maskedAddress(archive));
        runDetached(_loadCatchup(archive));
    }
    _loadEpg();
    if (!live())
        runDetached(_fetchDescription());
}

void PlaybackSession::_listen() {
    MpvEngine* e = _engine.get();
    connect(e, &MpvEngine::positionChanged, this, &PlaybackSession::_onPosition);
    connect(e, &MpvEngine::durationChanged, this, &PlaybackSession::_onDuration);
    connect(e, &MpvEngine::pausedChanged, this, &PlaybackSession::_onPaused);
    // This and the idle signal below are the two inputs of _updateBuffering(); each stores its
    // value in the attempt first and then has the sum worked out again.
    connect(e, &MpvEngine::pausedForCacheChanged, this, [this](bool waiting) {
        _attempt.pausedForCache = waiting;
        _updateBuffering();
    });
    connect(e, &MpvEngine::coreIdleChanged, this, [this](bool idle) {
        _attempt.coreIdle = idle;
        _updateBuffering();
    });
    connect(e, &MpvEngine::fileStarted, this, [this]() {
        _attempt.buffering = true;
        emit changed();
    });
    connect(e, &MpvEngine::videoHeightChanged, this, &PlaybackSession::_onVideoHeight);
    connect(e, &MpvEngine::eofReachedChanged, this, &PlaybackSession::_onEof);
    connect(e, &MpvEngine::trackListChanged, this, &PlaybackSession::_onTracks);
    connect(e, &MpvEngine::volumeChanged, this, [this](double volume) { _volume = volume; });
    connect(e, &MpvEngine::speedChanged, this, [this](double speed) {
        _speed = speed;
        emit changed();
    });
    connect(e, &MpvEngine::subTextChanged, this, [this](const QString& text) {
        _primarySub = text;
        emit subtitlesChanged();
    });
    connect(e, &MpvEngine::secondarySubTextChanged, this, [this](const QString& text) {
        _secondarySub = text;
        emit subtitlesChanged();
    });
    connect(e, &MpvEngine::logMessage, this, &PlaybackSession::_onLog);
    // Only films and episodes have a position worth keeping; _save() refuses live channels as
    // well.
    if (!live())
        _saveTimer.start();
}

bool PlaybackSession::canZap() const { return live() && _request.channels.size() > 1; }

QString PlaybackSession::_streamUrl() const { return player::streamUrl(_current, _settings->streamFormat()); }

QString PlaybackSession::maskedAddress(const QString& address) const {
    const auto client = _app->client();
    // With no client signed in there is no account to pass, so the rule gets empty strings.
    return client ? player::maskAccount(address, client->username(), client->password())
                  : player::maskAccount(address, QString(), QString());
}

bool PlaybackSession::wakeLockHeld() const { return _wakeLock->held(); }

void PlaybackSession::_updateWakeLock() {
    // Depends on the pause state, the error and closing, so it has to be called again after a
    // change to any of them. An error releases the lock even though _playing may still be true.
    if (_playing && _attempt.error.isEmpty() && !_closing)
        _wakeLock->acquire();
    else
        _wakeLock->release();
}

void PlaybackSession::_begin(Attempt next) {
    // The id is given after the move, since the incoming attempt carries 0. It is never reused
    // within the session, and a coroutine that kept the old id can see after a wait that its
    // stream has been replaced.
    _attempt = std::move(next);
    _attempt.id = ++_attempts;
    // Steady play is counted anew from this stream's own start.
    _steadyTimer.stop();
    _armStallWatchdog();
    _updateWakeLock();
    // Both signals are needed: the new attempt resets the position to 0 along with the rest of the
    // state.
    emit changed();
    emit positionChanged();
}

QCoro::Task<void> PlaybackSession::_open(std::optional<double> resumeAt, Attempt next) {
    if (_closing || !_engine)
        co_return;
    // The session can be destroyed while the coroutine waits. The pointer lives in the coroutine
    // and turns null then, so it must be checked after each wait before any member is touched.
    QPointer<PlaybackSession> self(this);
    _begin(std::move(next));

    const QString address = _streamUrl();
    if (!player::isPlayableAddress(address)) {
        // _begin() has just armed the watchdog, but nothing will be loaded. Marking the attempt as
        // failed also keeps late errors of the stream opened before from starting a retry.
        _stallTimer.stop();
        Log::write(QStringLiteral("play refused, not a network address: ") + maskedAddress(address));
        _attempt.failed = true;
        _attempt.buffering = false;
        _attempt.error = kNotNetworkAddress;
        _updateWakeLock();
        emit changed();
        co_return;
    }

    // A given position, as from a retry, goes before the one in the request. A first opening with
    // resumeMs 90500 resumes at 90.5 seconds; a given 0 stays 0 and means no seek.
    std::optional<double> resume = resumeAt;
    if (!resume && !live() && _request.resumeMs >= 1)
        resume = double(_request.resumeMs) / 1000.0;
    _attempt.pendingResume = (!live() && resume && *resume > 0) ? resume : std::nullopt;
    // If the stream fails before it shows a position, the retry still has the resume point: a film
    // opened at 90.5 is retried at 90.5, not from the beginning.
    if (_attempt.pendingResume)
        _attempt.lastPosition = *_attempt.pendingResume;
    // The viewer's track choices hold for this item; otherwise the engine's pick, without subtitles
    // unless the viewer wants them at the start.
    _engine->setProperty(QStringLiteral("aid"), _aidChoice.value_or(QStringLiteral("auto")));
    _engine->setProperty(QStringLiteral("sid"), _sidChoice.value_or(QStringLiteral("no")));
    // The track list is not known yet, so the wish is only noted here and _onTracks() carries it
    // out.
    _attempt.pendingSubtitleChoice = !_sidChoice && _settings->subtitlesOn();
    _engine->setFlag(QStringLiteral("pause"), false);

    Log::write(QStringLiteral("play: ") + maskedAddress(address));
    const int error = co_await _engine->loadFile(address);
    if (!self)
        co_return;
    // A stream that ended paused itself there, possibly after the request above: the new one plays.
    if (error >= 0 && _engine && !_closing)
        _engine->setFlag(QStringLiteral("pause"), false);
    // A refusal is only logged. The attempt stays open, and if nothing starts to play the stall
    // watchdog armed by _begin() ends it with a message.
    if (error < 0 && error != MpvEngine::kCancelled)
        Log::write(QStringLiteral("engine refused to load ") + maskedAddress(address) + QStringLiteral(": ") +
                   QString::number(error));
}

bool PlaybackSession::playCatchup(const EpgItem& item) {
    const QString address = epg::catchupUrl(_current, item, QDateTime::currentSecsSinceEpoch());
    // The result tells only whether the programme has an address. A closing session therefore
    // still answers true, although it plays nothing.
    if (address.isEmpty())
        return false;
    if (_closing || !_engine)
        return true;
    Log::write(QStringLiteral("catch-up play: ") + maskedAddress(address));
    runDetached(_loadCatchup(address));
    return true;
}

QCoro::Task<void> PlaybackSession::_loadCatchup(QString address) {
    QPointer<PlaybackSession> self(this);
    // The replay has to show its own picture before it counts as started.
    _begin(Attempt{});
    _engine->setFlag(QStringLiteral("pause"), false);
    const int error = co_await _engine->loadFile(address);
    if (!self)
        co_return;
    if (error < 0 && error != MpvEngine::kCancelled)
        Log::write(QStringLiteral("engine refused to load ") + maskedAddress(address) + QStringLiteral(": ") +
                   QString::number(error));
}

void PlaybackSession::_onPosition(double seconds) {
    _attempt.position = seconds;
    // A report of 0 neither counts as a start nor overwrites the resume point.
    if (seconds > 0) {
        _attempt.lastPosition = seconds;
        _markStarted();
    }
    emit positionChanged();
}

void PlaybackSession::_onDuration(double seconds) {
    _attempt.duration = seconds;
    // The resume waits for the duration, which the engine reports once it has the file open. The
    // exchange empties the value, so a duration that changes later does not seek again. A target
    // of 90.5 is sent as "90.500".
    if (_attempt.pendingResume && _engine) {
        const double target = *std::exchange(_attempt.pendingResume, std::nullopt);
        _engine->command({QStringLiteral("seek"), QString::number(target, 'f', 3), QStringLiteral("absolute")});
    }
    emit changed();
}

void PlaybackSession::_onPaused(bool paused) {
    _playing = !paused;
    // A pause stops the count of steady play and resuming starts it from zero. Before the stream
    // has started the timer is left to _markStarted().
    if (_playing && _attempt.started)
        _steadyTimer.start(_timings.steadyPlayMs);
    else if (!_playing)
        _steadyTimer.stop();
    _updateBuffering();
    _updateWakeLock();
    emit changed();
}

void PlaybackSession::_markStarted() {
    // Called for each position above 0, so the timer may be started only on the first call;
    // restarting it every time would keep it from ever running out. The flag must be set after
    // this test.
    if (!_attempt.started && _playing)
        _steadyTimer.start(_timings.steadyPlayMs);
    _attempt.started = true;
    _stallTimer.stop();
}

void PlaybackSession::_updateBuffering() {
    // Idle while not paused: opening, or waiting for data. A viewer's pause is not buffering.
    const bool buffering = _attempt.pausedForCache || (_attempt.coreIdle && _playing);
    // The two inputs can change without altering the result, for example when the core goes idle
    // during a viewer's pause; the page is then not asked to redraw.
    if (buffering == _attempt.buffering)
        return;
    _attempt.buffering = buffering;
    emit changed();
}

void PlaybackSession::_onVideoHeight(int pixels) {
    if (pixels < 0)
        return;
    _attempt.videoHeight = pixels;
    // A height of 0 is stored but does not count as a picture, so the watchdog keeps running.
    if (pixels > 0)
        _markStarted();
    emit changed();
}

void PlaybackSession::_onEof(bool reached) {
    if (!reached || _closing)
        return;
    if (live()) {
        // A live channel has no end: its stream broke off, and it is reopened as after an error.
        if (!_attempt.failed) {
            // An ended stream writes no error line of its own that this code relies on, so the
            // retry is started from here. The test of the failed flag keeps the log to one line
            // per attempt.
            Log::write(QStringLiteral("live stream ended, reconnecting: ") + maskedAddress(_streamUrl()));
            runDetached(_onFailure());
        }
        return;
    }
    // A film, or the last episode, simply stays at its end.
    if (_request.entry.kind() != Kind::series || !hasNext())
        return;
    // The caller closes the page from there; leave the engine's event delivery first.
    QTimer::singleShot(0, this, [this]() {
        // The session may have begun to close before the timer fires. With this object as the
        // timer's context the call is dropped altogether once the session is destroyed.
        if (!_closing)
            next();
    });
}

void PlaybackSession::_onTracks(const QList<MpvTrack>& tracks) {
    // An empty list leaves the wish standing for the next one. The first list with tracks uses it
    // up, even if it has no subtitles, so later changes to the list do not override what is set.
    if (!_attempt.pendingSubtitleChoice || tracks.isEmpty() || !_engine)
        return;
    _attempt.pendingSubtitleChoice = false;
    for (const MpvTrack& track : tracks) {
        if (track.type == QStringLiteral("sub")) {
            _engine->setProperty(QStringLiteral("sid"), QString::number(track.id));
            return;
        }
    }
}

void PlaybackSession::_onLog(const QString& prefix, const QString& level, const QString& text) {
    // Until the new file starts, what the engine reports is about the one it replaces.
    if (!_engine || _engine->loadPending())
        return;
    if (isStreamError(prefix, level, text, _settings->hwdec() != QStringLiteral("no")))
        runDetached(_onFailure());
}

// One failure per attempt: the first error (or the end of a live stream) is handled, and what the
// same attempt reports afterwards is its echo. The reopen is a new attempt whose own failure counts,
// so a channel that answers at once with a refusal or "not found" fails after the three waits.
QCoro::Task<void> PlaybackSession::_onFailure() {
    if (_closing || _attempt.failed)
        co_return;
    _attempt.failed = true;
    // Stays true through the probe and the wait. The reopen replaces the whole attempt, which
    // clears it; every other way out has to clear it by hand.
    _attempt.retrying = true;
    const quint64 id = _attempt.id;
    QPointer<PlaybackSession> self(this);
    // The pointer is tested first because the other two tests read members. A different id means
    // that the viewer switched channels or tried again during the wait, and that this retry has
    // been overtaken.
    const auto gone = [&]() { return !self || _closing || _attempt.id != id; };

    // Only a stream that never started is probed before the first wait. One that has already
    // played goes straight to the retries.
    if (!_attempt.started && _attempt.error.isEmpty()) {
        const bool restricted = co_await _probeRestricted(_streamUrl());
        if (gone())
            co_return;
        if (restricted) {
            _attempt.retrying = false;
            if (_attempt.started) {
                // It came to life while the probe was out: a later error is a failure of its own.
                _attempt.failed = false;
            } else {
                _stallTimer.stop();
                _attempt.buffering = false;
                _attempt.restricted = true;
                _attempt.error = player::failureKey(player::Failure::restricted, _current.kind());
                _updateWakeLock();
            }
            emit changed();
            co_return;
        }
    }

    ++_attempt.retries;
    // Counted before the test: the values 1, 2 and 3 reopen the stream, 4 gives up.
    // _failPlayback() probes the address once more to choose the message.
    if (_attempt.retries > kMaxRetries) {
        _attempt.retrying = false;
        co_await _failPlayback(player::failureKey(player::Failure::notResponding, _current.kind()));
        co_return;
    }
    _attempt.buffering = true;
    _attempt.error.clear();
    emit changed();
    // The wait grows with the count: 1, 2 and 3 seconds with the default step of 1000 ms.
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(_attempt.retries) * _timings.retryWaitStepMs));
    if (gone())
        co_return;
    // A film goes on from the last position it showed; a live channel just joins the stream again.
    const std::optional<double> resumeAt =
        live() ? std::nullopt : std::optional<double>(_attempt.lastPosition);
    co_await _open(resumeAt, Attempt::retryOf(_attempt));
}

// Starting a running timer sets it back, so each attempt gets the full waiting time, retries
// included.
void PlaybackSession::_armStallWatchdog() { _stallTimer.start(_timings.stallMs); }

void PlaybackSession::_onStall() {
    // Any sign of life or an error already shown means there is nothing left to report.
    if (_closing || _attempt.position != 0 || _attempt.videoHeight != 0 || _attempt.started ||
        !_attempt.error.isEmpty())
        return;
    // Whatever the stalled stream reports from here belongs to this failure.
    _attempt.failed = true;
    runDetached(_failPlayback(player::failureKey(player::Failure::didNotStart, _current.kind())));
}

QString PlaybackSession::errorText() const {
    return _attempt.error.isEmpty() ? QString() : Strings::of().t(_attempt.error);
}

QCoro::Task<void> PlaybackSession::_failPlayback(QString messageKey) {
    QPointer<PlaybackSession> self(this);
    const quint64 id = _attempt.id;
    // The attempt may have played before it failed, so the started flag alone proves nothing after
    // the probe. Only a change from false to true in the meantime shows that the stream recovered.
    const bool startedBefore = _attempt.started;
    const bool restricted = co_await _probeRestricted(_streamUrl());
    if (!self || _closing || _attempt.id != id)
        co_return;
    // A stream that came to life while the probe was out is left to play.
    if (!startedBefore && _attempt.started) {
        // Clearing the flag lets the next error of the recovered stream be handled as a new
        // failure.
        _attempt.failed = false;
        co_return;
    }
    _stallTimer.stop();
    _steadyTimer.stop();
    _attempt.buffering = false;
    _attempt.restricted = restricted;
    // A restricted answer takes the place of the message that the caller chose.
    _attempt.error = restricted ? player::failureKey(player::Failure::restricted, _current.kind()) : messageKey;
    _updateWakeLock();
    emit changed();
}

QCoro::Task<std::optional<int>> PlaybackSession::_probeStatus(QString address) {
    // The manager stays alive while the probe is out, even if the session ends meanwhile.
    const std::shared_ptr<QNetworkAccessManager> network = _network;
    // Masked before the wait, because that needs the session and nothing after the wait may touch
    // a member.
    const QString masked = maskedAddress(address);
    const ProbeResult result = co_await probeStreamStatus(*network, address, _timings.probeTimeoutMs);
    if (result.status)
        Log::write(QStringLiteral("stream probe ") + masked + QStringLiteral(" -> HTTP ") +
                   QString::number(*result.status));
    else
        Log::write(QStringLiteral("stream probe failed: ") + result.failure);
    co_return result.status;
}

QCoro::Task<bool> PlaybackSession::_probeRestricted(QString address) {
    // Everything the report needs is taken now: the session may be gone when the answer comes.
    AppState* app = _app;
    const Kind kind = _current.kind();
    const QString name = _current.name();
    const QString masked = maskedAddress(address);
    const std::optional<int> status = co_await _probeStatus(address);
    // No HTTP answer at all, such as a timeout, does not count as restricted.
    if (!status || !player::isRestrictedStatus(*status))
        co_return false;
    const QString message = QStringLiteral("Stream restricted (HTTP %1): ").arg(*status) + name;
    const QString detail = QStringLiteral("kind=") + kindName(kind) + QStringLiteral(" country=") +
                           app->country().value_or(QStringLiteral("unknown")) + QStringLiteral(" url=") + masked;
    // Sent on its own, so the viewer's error message does not wait for the report. The pointer to
    // the application state is used here after the wait, so that object has to outlive a probe
    // still under way.
    runDetached(app->panel().reportError(QStringLiteral("warn"), message, detail));
    co_return true;
}

void PlaybackSession::_save() {
    if (live())
        return;
    // The engine counts in seconds, the saved progress in milliseconds: 90.5 becomes 90500. The
    // request's entry is the one playing here, since only zap() changes the current entry and it
    // works on live channels alone.
    runDetached(_app->saveProgress(_request.entry, qint64(_attempt.position * 1000.0),
                                   qint64(_attempt.duration * 1000.0)));
}

void PlaybackSession::togglePlay() {
    // _playing is not touched here; it follows when the engine reports the new pause state to
    // _onPaused().
    if (_engine && !_closing)
        _engine->command({QStringLiteral("cycle"), QStringLiteral("pause")});
}

void PlaybackSession::seekRel(double seconds) {
    if (live())
        return;
    seekTo(player::seekTarget(_attempt.position, seconds));
}

void PlaybackSession::seekTo(double seconds) {
    if (!_engine || _closing || live())
        return;
    _engine->command({QStringLiteral("seek"), QString::number(seconds, 'f', 3), QStringLiteral("absolute")});
}

void PlaybackSession::changeVolume(double delta) {
    if (!_engine || _closing)
        return;
    // Stored at once instead of waiting for the engine's report, so two quick steps add up rather
    // than both starting from the same value.
    _volume = player::stepVolume(_volume, delta);
    _engine->setDouble(QStringLiteral("volume"), _volume);
}

void PlaybackSession::toggleMute() {
    if (!_engine || _closing)
        return;
    // Muting works through the volume itself, not through a separate mute property of the engine.
    _volume = player::muteToggled(_volume);
    _engine->setDouble(QStringLiteral("volume"), _volume);
}

QCoro::Task<void> PlaybackSession::zap(int delta) {
    if (!canZap() || _closing)
        co_return;
    _chIndex = player::zapIndex(_chIndex, delta, channelCount());
    // The current entry has to change first: the favourite mark, the programme, the recent list
    // and the address to open are all read from it.
    _current = _request.channels[_chIndex];
    _fav = _app->isFav(_current.uid());
    // Track choices are ids within the old stream and mean nothing in the new one.
    _aidChoice.reset();
    _sidChoice.reset();
    _clearSubtitles();
    _loadEpg();
    _settings->pushRecentChannel(_current.uid());
    // The new channel starts from nothing: what the last one showed or suffered does not stand for it.
    co_await _open(std::nullopt, Attempt{});
}

void PlaybackSession::setSpeed(double speed) {
    if (!_engine || _closing)
        return;
    _speed = speed;
    _engine->setDouble(QStringLiteral("speed"), speed);
    emit changed();
}

void PlaybackSession::cycleFit() {
    if (!_engine || _closing)
        return;
    _fit = player::nextFit(_fit);
    // contain: whole picture with bars; cover: fill and crop; fill: stretch.
    _engine->setProperty(QStringLiteral("keepaspect"), _fit == player::Fit::fill ? QStringLiteral("no")
                                                                                 : QStringLiteral("yes"));
    _engine->setProperty(QStringLiteral("panscan"), _fit == player::Fit::cover ? QStringLiteral("1.0")
                                                                              : QStringLiteral("0.0"));
    emit changed();
}

QCoro::Task<void> PlaybackSession::toggleFav() {
    QPointer<PlaybackSession> self(this);
    // A copy, because a channel switch during the save changes _current.
    const Entry entry = _current;
    AppState* app = _app;
    // A QCoro task starts running when it is called, not when it is awaited, so the application
    // state can already hold the new mark when it is read below.
    QCoro::Task<void> toggle = app->toggleFav(entry);
    // The mark changes at once; the database follows.
    _fav = app->isFav(entry.uid());
    emit changed();
    bool saved = true;
    try {
        // An error inside the task is thrown again here. It is logged even if the session has gone
        // by then.
        co_await std::move(toggle);
    } catch (...) {
        saved = false;
        Log::write(QStringLiteral("favourite change failed: ") + crash::describe(std::current_exception()));
    }
    if (!self || _closing)
        co_return;
    // Read anew for the current entry, which may be another channel by now. After a failed save
    // this also brings back whatever mark the application state holds.
    _fav = _app->isFav(_current.uid());
    emit changed();
    if (!saved)
        emit favouriteNotSaved();
}

// The new attempt gets its own id, which also ends any retry still waiting, and a retry count of
// 0.
void PlaybackSession::tryAgain() { runDetached(_open(std::nullopt, Attempt{})); }

void PlaybackSession::next() {
    if (hasNext())
        _request.onNext();
}

void PlaybackSession::chooseAudio(qint64 id) {
    if (!_engine || _closing)
        return;
    // Kept as well as sent, because _open() sets the tracks again on every reopen and would
    // otherwise return to "auto".
    _aidChoice = QString::number(id);
    _engine->setProperty(QStringLiteral("aid"), *_aidChoice);
}

void PlaybackSession::chooseSubtitle(std::optional<qint64> id) {
    if (!_engine || _closing)
        return;
    // Switching subtitles off is stored as "no" rather than left empty: an empty choice would let
    // _open() turn on the automatic pick at the next reopen.
    _sidChoice = id ? QString::number(*id) : QStringLiteral("no");
    _attempt.pendingSubtitleChoice = false;
    _engine->setProperty(QStringLiteral("sid"), *_sidChoice);
    // The line on screen is removed at once, without waiting for the engine to report empty text.
    if (!id)
        _clearSubtitles();
}

void PlaybackSession::_clearSubtitles() {
    _primarySub.clear();
    _secondarySub.clear();
    emit subtitlesChanged();
}

void PlaybackSession::stop() {
    if (_closing)
        return;
    // Set before anything else, since the coroutines and timers that wake up later look at this
    // flag to give up.
    _closing = true;
    for (QTimer* timer : {&_saveTimer, &_stallTimer, &_steadyTimer, &_epgTimer})
        timer->stop();
    // From here no engine event reaches the session, so the position saved below is the last one
    // shown.
    if (_engine)
        _engine->disconnect(this);
    // A session that never started has no position of its own to save. _save() does not test the
    // closing flag, which is why it still works here.
    if (!live() && _begun)
        _save();
    _wakeLock->release();
}

// Resetting leaves a null pointer, which the playback actions test for before they use the engine.
void PlaybackSession::releaseEngine() { _engine.reset(); }
