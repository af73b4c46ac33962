// The player page: engine set-up, opening, engine events, retries, the stall watchdog, the region
// probe, progress saving and closing. Controls, keys and window modes are in player_view_actions.cpp.
#include "player/player_view.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/crash.h"
#include "core/log.h"
#include "core/power.h"
#include "core/settings.h"
#include "core/stream_probe.h"
#include "core/window_manager.h"
#include "player/mpv_engine.h"
#include "player/player_controls.h"
#include "player/player_layers.h"
#include "player/video_surface.h"
#include "widgets/context_menu.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QNetworkAccessManager>
#include <QPropertyAnimation>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {

// Engine log lines that mean the stream failed: errors of these modules, and connection errors.
// Two kinds the engine gets over by itself are not failures of the stream: a missing sound device
// (the picture plays on) and a hardware decoder that will not open while hardware decoding is
// tried (the engine falls back to software decoding).
bool isStreamError(const QString& prefix, const QString& level, const QString& text, bool hardwareDecoding) {
    if (level != QStringLiteral("error"))
        return false;
    if (prefix == QStringLiteral("ffmpeg"))
        return text.startsWith(QStringLiteral("tcp:"));
    static const QStringList modules{QStringLiteral("file"), QStringLiteral("stream"), QStringLiteral("cplayer"),
                                     QStringLiteral("vd"), QStringLiteral("ad")};
    if (!modules.contains(prefix))
        return false;
    if (prefix == QStringLiteral("cplayer") && text.startsWith(QStringLiteral("Could not open/initialize audio")))
        return false;
    return !(hardwareDecoding && prefix == QStringLiteral("vd") && text.startsWith(QStringLiteral("Could not open codec")));
}

const QString kNotNetworkAddress =
    QStringLiteral("This item can’t be played: its address is not a network stream.");

} // namespace

PlayerView::PlayerView(PlayerRequest request, AppState* app, Settings* settings, WindowManager* windows,
                       Navigator* navigator, PlayerSetup setup, QWidget* parent)
    : QWidget(parent), _request(std::move(request)), _app(app), _settings(settings), _windows(windows),
      _navigator(navigator), _setup(setup), _network(std::make_shared<QNetworkAccessManager>()),
      _wakeLock(std::make_unique<platform::DisplayWakeLock>()) {
    setObjectName(QStringLiteral("playerView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    _current = _request.entry;
    const int channelCount = int(_request.channels.size());
    _chIndex = channelCount > 0 ? std::clamp(_request.channelIndex, 0, channelCount - 1) : 0;
    _fav = _app->isFav(_current.uid());
    if (_live())
        _settings->pushRecentChannel(_current.uid());

    _createEngine();
    const bool hardware = _settings->hwVideoOutput() && !_setup.softwareSurface;
    _setSurface(createVideoSurface(_player.get(), hardware, this));

    _subtitles = new SubtitleLayer(this);
    _subtitles->setLook(_settings->subScale(), _settings->subColor(), _settings->subBackOpacity());
    _spinner = new CircularProgress(kPlayerStyle.spinner, 4.0, this);
    _spinner->setObjectName(QStringLiteral("playerSpinner"));
    _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    _errorOverlay = new PlayerErrorOverlay(this);
    _errorOverlay->hide();
    _zapOverlay = new ZapBanner(this);
    _zapOverlay->hide();
    _controls = new PlayerControls(this);
    auto* fade = new QGraphicsOpacityEffect(_controls);
    fade->setOpacity(1.0);
    fade->setEnabled(false);
    _controls->setGraphicsEffect(fade);

    // Layers over the picture, on purpose.
    for (QWidget* layer : {static_cast<QWidget*>(_subtitles), static_cast<QWidget*>(_spinner),
                           static_cast<QWidget*>(_errorOverlay), static_cast<QWidget*>(_zapOverlay),
                           static_cast<QWidget*>(_controls)})
        layer->setProperty("layoutOverlay", true);
    connect(_errorOverlay, &PlayerErrorOverlay::tryAgain, this, &PlayerView::_tryAgain);
    connect(_errorOverlay, &PlayerErrorOverlay::contactProvider, this, &PlayerView::_openContactProvider);
    connect(_controls, &PlayerControls::playPause, this, &PlayerView::_togglePlay);
    connect(_controls, &PlayerControls::previousChannel, this, [this]() { runDetached(_zap(-1)); });
    connect(_controls, &PlayerControls::nextChannel, this, [this]() { runDetached(_zap(1)); });
    connect(_controls, &PlayerControls::nextEpisode, this, &PlayerView::_next);
    connect(_controls, &PlayerControls::favorite, this, [this]() { runDetached(_toggleFav()); });
    connect(_controls, &PlayerControls::close, this, &PlayerView::closePlayer);
    connect(_controls, &PlayerControls::speed, this, &PlayerView::_openSpeedMenu);
    connect(_controls, &PlayerControls::audio, this, &PlayerView::_openAudioMenu);
    connect(_controls, &PlayerControls::subtitles, this, &PlayerView::_openSubtitleMenu);
    connect(_controls, &PlayerControls::fit, this, &PlayerView::_cycleFit);
    connect(_controls, &PlayerControls::pip, this, &PlayerView::_togglePip);
    connect(_controls, &PlayerControls::pipSize, this, &PlayerView::_cyclePipSize);
    connect(_controls, &PlayerControls::fullscreen, this, &PlayerView::_toggleFullscreen);
    connect(_controls, &PlayerControls::seek, this, &PlayerView::_seekTo);

    const PlayerTimings& t = _setup.timings;
    _hideTimer.setSingleShot(true);
    connect(&_hideTimer, &QTimer::timeout, this, [this]() {
        if (_mounted() && _playing)
            _setControlsVisible(false);
    });
    _zapTimer.setSingleShot(true);
    connect(&_zapTimer, &QTimer::timeout, this, [this]() {
        if (!_mounted())
            return;
        _zapVisible = false;
        _redraw();
    });
    _stallTimer.setSingleShot(true);
    connect(&_stallTimer, &QTimer::timeout, this, &PlayerView::_onStall);
    _steadyTimer.setSingleShot(true);
    connect(&_steadyTimer, &QTimer::timeout, this, [this]() {
        if (_mounted() && _playing && !_retrying)
            _retries = 0;
    });
    _saveTimer.setInterval(t.saveEveryMs);
    connect(&_saveTimer, &QTimer::timeout, this, &PlayerView::_save);
    _clickTimer.setSingleShot(true);
    connect(&_clickTimer, &QTimer::timeout, this, [this]() {
        _setControlsVisible(!_controlsVisible);
        if (_controlsVisible)
            _hideTimer.start(_setup.timings.hideControlsMs);
    });

    // Pausing when the system sleeps or the application is suspended.
    _sleepWatcher = new platform::SleepWatcher(this);
    connect(_sleepWatcher, &platform::SleepWatcher::aboutToSleep, this, [this]() {
        if (_player && _playing)
            _player->setFlag(QStringLiteral("pause"), true);
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationSuspended && _player && _playing)
            _player->setFlag(QStringLiteral("pause"), true);
    });

    // Any mouse movement over the screen, whichever layer it crosses, shows the controls.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    _listen();
    runDetached(_open());
    _initProgramme();
    _resetHideTimer();
    _redraw();
}

PlayerView::~PlayerView() {
    _teardown();
    // An open menu goes while the page is whole: its end touches the page's timers.
    qDeleteAll(findChildren<PopupMenu*>());
}

void PlayerView::_createEngine() {
    const bool live = _live();
    _player = std::make_unique<MpvEngine>();
    for (const auto& [name, value] : player::engineOptions(live, QDir::tempPath()))
        _player->setOption(name, value);
    _player->requestLogMessages(QStringLiteral("error"));
    if (!_player->start())
        return;
    _applyStartProperties();
}

void PlayerView::_applyStartProperties() {
    player::PlaybackPreferences preferences;
    preferences.hwdec = _settings->hwdec();
    preferences.subScale = _settings->subScale();
    preferences.subColor = _settings->subColor();
    preferences.subBackOpacity = _settings->subBackOpacity();
    preferences.audioLang = _settings->audioLang();
    for (const auto& [name, value] : player::engineProperties(preferences, _live()))
        _player->setProperty(name, value);
}

QString PlayerView::_streamUrl() const { return player::streamUrl(_current, _settings->streamFormat()); }

QString PlayerView::_maskedAddress(const QString& address) const {
    const auto client = _app->client();
    return client ? player::maskAccount(address, client->username(), client->password())
                  : player::maskAccount(address, QString(), QString());
}

QCoro::Task<void> PlayerView::_open(std::optional<double> resumeAt) {
    QPointer<PlayerView> self(this);
    if (_mounted()) {
        _error.clear();
        _buffering = true;
        _restricted = false;
        // What the stream shows from here decides whether it started; an earlier run does not count.
        _started = false;
        _videoHeight = 0;
        _redraw();
    }
    _armStallWatchdog();

    const QString address = _streamUrl();
    if (!player::isPlayableAddress(address)) {
        _stallTimer.stop();
        Log::write(QStringLiteral("play refused, not a network address: ") + _maskedAddress(address));
        if (_mounted()) {
            _buffering = false;
            _error = kNotNetworkAddress;
            _redraw();
        }
        co_return;
    }

    std::optional<double> resume = resumeAt;
    if (!resume && !_live() && _request.resumeMs >= 1)
        resume = double(_request.resumeMs) / 1000.0;
    _pendingResume = (!_live() && resume && *resume > 0) ? resume : std::nullopt;
    // The viewer's track choices hold for this item; otherwise the engine's pick, without subtitles
    // unless the viewer wants them at the start.
    _player->setProperty(QStringLiteral("aid"), _aidChoice.value_or(QStringLiteral("auto")));
    _player->setProperty(QStringLiteral("sid"), _sidChoice.value_or(QStringLiteral("no")));
    _pendingSubtitleChoice = !_sidChoice && _settings->subtitlesOn();
    _player->setFlag(QStringLiteral("pause"), false);

    Log::write(QStringLiteral("play: ") + _maskedAddress(address));
    const int error = co_await _player->loadFile(address);
    if (!self)
        co_return;
    if (error < 0 && error != MpvEngine::kCancelled)
        Log::write(QStringLiteral("engine refused to load ") + _maskedAddress(address) + QStringLiteral(": ") +
                   QString::number(error));
}

void PlayerView::_listen() {
    MpvEngine* e = _player.get();
    connect(e, &MpvEngine::positionChanged, this, &PlayerView::_onPosition);
    connect(e, &MpvEngine::durationChanged, this, &PlayerView::_onDuration);
    connect(e, &MpvEngine::pausedChanged, this, &PlayerView::_onPaused);
    connect(e, &MpvEngine::pausedForCacheChanged, this, [this](bool waiting) {
        _pausedForCache = waiting;
        _updateBuffering();
    });
    connect(e, &MpvEngine::coreIdleChanged, this, [this](bool idle) {
        _coreIdle = idle;
        _updateBuffering();
    });
    connect(e, &MpvEngine::fileStarted, this, [this]() {
        _buffering = true;
        _redraw();
    });
    connect(e, &MpvEngine::videoHeightChanged, this, &PlayerView::_onVideoHeight);
    connect(e, &MpvEngine::eofReachedChanged, this, &PlayerView::_onEof);
    connect(e, &MpvEngine::trackListChanged, this, &PlayerView::_onTracks);
    connect(e, &MpvEngine::volumeChanged, this, [this](double volume) { _volume = volume; });
    connect(e, &MpvEngine::speedChanged, this, [this](double speed) {
        _speed = speed;
        _redraw();
    });
    connect(e, &MpvEngine::subTextChanged, _subtitles, &SubtitleLayer::setPrimary);
    connect(e, &MpvEngine::secondarySubTextChanged, _subtitles, &SubtitleLayer::setSecondary);
    connect(e, &MpvEngine::logMessage, this, &PlayerView::_onLog);
    if (!_live())
        _saveTimer.start();
}

void PlayerView::_onPosition(double seconds) {
    _position = seconds;
    if (seconds > 0) {
        _lastPosition = seconds;
        _markStarted();
    }
    if (_mounted() && _controlsVisible && !_live())
        _redraw();
}

void PlayerView::_onDuration(double seconds) {
    _duration = seconds;
    if (_pendingResume) {
        const double target = *std::exchange(_pendingResume, std::nullopt);
        _player->command({QStringLiteral("seek"), QString::number(target, 'f', 3), QStringLiteral("absolute")});
    }
    _redraw();
}

void PlayerView::_onPaused(bool paused) {
    _playing = !paused;
    if (_playing)
        _steadyTimer.start(_setup.timings.steadyPlayMs);
    else
        _steadyTimer.stop();
    _updateBuffering();
    _redraw();
}

void PlayerView::_markStarted() {
    // A reopened stream plays on without a pause in between: its start counts as playing anew.
    if (!_started && _playing)
        _steadyTimer.start(_setup.timings.steadyPlayMs);
    _started = true;
    _stallTimer.stop();
}

void PlayerView::_updateBuffering() {
    // Idle while not paused: opening, or waiting for data. A viewer's pause is not buffering.
    const bool buffering = _pausedForCache || (_coreIdle && _playing);
    if (buffering == _buffering)
        return;
    _buffering = buffering;
    _redraw();
}

void PlayerView::_onVideoHeight(int pixels) {
    if (pixels < 0)
        return;
    _videoHeight = pixels;
    if (pixels > 0)
        _markStarted();
    _redraw();
}

void PlayerView::_onEof(bool reached) {
    if (!reached || _request.entry.kind() != Kind::series || !_request.hasNext || !_request.onNext)
        return;
    // The caller closes this page from there; leave the engine's event delivery first.
    QTimer::singleShot(0, this, [this]() {
        if (_mounted())
            _next();
    });
}

void PlayerView::_onTracks(const QList<MpvTrack>& tracks) {
    if (!_pendingSubtitleChoice || tracks.isEmpty())
        return;
    _pendingSubtitleChoice = false;
    for (const MpvTrack& track : tracks) {
        if (track.type == QStringLiteral("sub")) {
            _player->setProperty(QStringLiteral("sid"), QString::number(track.id));
            return;
        }
    }
}

void PlayerView::_onLog(const QString& prefix, const QString& level, const QString& text) {
    if (isStreamError(prefix, level, text, _settings->hwdec() != QStringLiteral("no")))
        runDetached(_onEngineError());
}

QCoro::Task<void> PlayerView::_onEngineError() {
    if (!_mounted() || _retrying)
        co_return;
    if (_lastRetryAt.isValid() && _lastRetryAt.elapsed() < _setup.timings.retrySpacingMs)
        co_return;
    _retrying = true;
    QPointer<PlayerView> self(this);

    if (!_started && _error.isEmpty()) {
        const bool restricted = co_await _probeRestricted(_streamUrl());
        if (!self)
            co_return;
        if (restricted) {
            if (_mounted() && !_started) {
                _buffering = false;
                _restricted = true;
                _error = player::failureMessage(player::Failure::restricted, _current.kind());
                _redraw();
            }
            _retrying = false;
            co_return;
        }
    }

    _lastRetryAt.start();
    ++_retries;
    if (_retries > 3) {
        _retrying = false;
        if (_mounted())
            co_await _failPlayback(player::failureMessage(player::Failure::notResponding, _current.kind()));
        co_return;
    }
    if (_mounted()) {
        _buffering = true;
        _error.clear();
        _redraw();
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(_retries) * _setup.timings.retryWaitStepMs));
    if (!self)
        co_return;
    if (_mounted()) {
        co_await _open(_live() ? std::nullopt : std::optional<double>(_lastPosition));
        if (!self)
            co_return;
    }
    _retrying = false;
}

void PlayerView::_armStallWatchdog() { _stallTimer.start(_setup.timings.stallMs); }

void PlayerView::_onStall() {
    if (!_mounted() || _position != 0 || _videoHeight != 0 || _started || !_error.isEmpty())
        return;
    runDetached(_failPlayback(player::failureMessage(player::Failure::didNotStart, _current.kind())));
}

QCoro::Task<void> PlayerView::_failPlayback(QString message) {
    QPointer<PlayerView> self(this);
    const bool restricted = co_await _probeRestricted(_streamUrl());
    if (!self || !_mounted() || _started)
        co_return;
    _buffering = false;
    _restricted = restricted;
    _error = restricted ? player::failureMessage(player::Failure::restricted, _current.kind()) : message;
    _redraw();
}

QCoro::Task<std::optional<int>> PlayerView::_probeStatus(QString address) {
    // The manager stays alive while the probe is out, even if the page closes meanwhile.
    const std::shared_ptr<QNetworkAccessManager> network = _network;
    const QString masked = _maskedAddress(address);
    const ProbeResult result = co_await probeStreamStatus(*network, address, _setup.timings.probeTimeoutMs);
    if (result.status)
        Log::write(QStringLiteral("stream probe ") + masked + QStringLiteral(" -> HTTP ") +
                   QString::number(*result.status));
    else
        Log::write(QStringLiteral("stream probe failed: ") + result.failure);
    co_return result.status;
}

QCoro::Task<bool> PlayerView::_probeRestricted(QString address) {
    // Everything the report needs is taken now: the page may be gone when the answer comes.
    AppState* app = _app;
    const Kind kind = _current.kind();
    const QString name = _current.name();
    const QString masked = _maskedAddress(address);
    const std::optional<int> status = co_await _probeStatus(address);
    if (!status || !player::isRestrictedStatus(*status))
        co_return false;
    const QString message = QStringLiteral("Stream restricted (HTTP %1): ").arg(*status) + name;
    const QString detail = QStringLiteral("kind=") + kindName(kind) + QStringLiteral(" country=") +
                           app->country().value_or(QStringLiteral("unknown")) + QStringLiteral(" url=") + masked;
    runDetached(app->panel().reportError(QStringLiteral("warn"), message, detail));
    co_return true;
}

void PlayerView::_save() {
    if (_live())
        return;
    runDetached(_app->saveProgress(_request.entry, qint64(_position * 1000.0), qint64(_duration * 1000.0)));
}

void PlayerView::closePlayer() {
    if (_closing)
        return;
    _teardown();
    emit closeRequested();
}

void PlayerView::_teardown() {
    if (_closing)
        return;
    _closing = true;
    for (QTimer* timer : {&_hideTimer, &_saveTimer, &_zapTimer, &_stallTimer, &_steadyTimer, &_clickTimer, &_epgTimer})
        timer->stop();
    if (_player)
        _player->disconnect(this);
    if (!_live())
        _save();
    try {
        if (_fullscreen) {
            _fullscreen = false;
            _windows->setFullScreen(false);
        }
    } catch (...) {
        Log::write(QStringLiteral("leaving full screen failed: ") + crash::describe(std::current_exception()));
    }
    if (_pip) {
        try {
            _windows->setAlwaysOnTop(false);
            _windows->setMinimumSize(player::kWindowMinimum);
            if (_boundsBeforePip)
                _windows->setBounds(*_boundsBeforePip);
            _pip = false;
        } catch (...) {
            Log::write(QStringLiteral("pip off failed: ") + crash::describe(std::current_exception()));
        }
    }
    _wakeLock->release();
    // The surface frees its render context while the engine still exists.
    if (_surface) {
        delete _surface->widget();
        _surface = nullptr;
    }
    _player.reset();
    clearFocus();
}
