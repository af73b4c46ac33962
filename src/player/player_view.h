#pragma once

#include "core/player_rules.h"
#include "core/xtream/models.h"
#include "widgets/navigator.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppState;
class MpvEngine;
class PlayerControls;
class PlayerErrorOverlay;
class QNetworkAccessManager;
class Settings;
class SubtitleLayer;
class VideoSurface;
class WindowManager;
class ZapBanner;
class CircularProgress;
class InfoDialog;
struct MpvTrack;
namespace platform {
class DisplayWakeLock;
class SleepWatcher;
} // namespace platform

// The player's waits; tests shorten them.
struct PlayerTimings {
    int hideControlsMs = 3500;
    int zapBannerMs = 3000;
    int stallMs = 25000;
    int saveEveryMs = 10000;
    int steadyPlayMs = 10000;
    int retrySpacingMs = 8000;
    int retryWaitStepMs = 1000;
    int probeTimeoutMs = 8000;
    int fadeMs = 200;
    // Programme information: redrawn on every tick, pulled again on every `epgPullEvery`-th.
    int epgTickMs = 30000;
    int epgPullEvery = 10;
};

// How the player draws its picture; tests and screenshots use the software surface.
struct PlayerSetup {
    PlayerTimings timings;
    // Forces software drawing whatever the `hwVideoOutput` preference says.
    bool softwareSurface = false;
};

// The full-window playback page: one media engine for its life, playing the entry it was opened with
// or the channels it zaps to, with automatic retries, a stall watchdog, a region-restriction probe,
// progress saving, and the controls, keys and window modes of a player. It closes itself through
// closeRequested; the shell then removes it.
class PlayerView : public QWidget {
    Q_OBJECT
public:
    PlayerView(PlayerRequest request, AppState* app, Settings* settings, WindowManager* windows,
               Navigator* navigator, PlayerSetup setup = {}, QWidget* parent = nullptr);
    ~PlayerView() override;

    // Leaves the player: saves the position, leaves full screen and picture-in-picture, frees the engine,
    // then asks the shell to remove the page. Later calls do nothing.
    void closePlayer();
    bool closing() const { return _closing; }

    const Entry& current() const { return _current; }
    int channelIndex() const { return _chIndex; }
    // The error overlay's message; empty while none shows.
    const QString& errorText() const { return _error; }
    bool restricted() const { return _restricted; }
    bool buffering() const { return _buffering; }
    bool controlsVisible() const { return _controlsVisible; }
    bool zapBannerVisible() const { return _zapVisible; }
    bool fullscreen() const { return _fullscreen; }
    bool pictureInPicture() const { return _pip; }
    double speed() const { return _speed; }
    player::Fit fit() const { return _fit; }
    VideoSurface* surface() const { return _surface; }
    PlayerControls* controls() const { return _controls; }
    PlayerErrorOverlay* errorOverlay() const { return _errorOverlay; }
    // The programme list of the live channel, in the order the provider sent it.
    const QList<EpgItem>& programme() const { return _epg; }

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct PlayerViewAccess;

    // --- lifecycle and opening ---
    void _createEngine();
    void _applyStartProperties();
    QString _streamUrl() const;
    QCoro::Task<void> _open(std::optional<double> resumeAt = std::nullopt);
    void _listen();
    void _armStallWatchdog();
    void _onStall();
    QCoro::Task<void> _failPlayback(QString message);
    QCoro::Task<std::optional<int>> _probeStatus(QString address);
    QCoro::Task<bool> _probeRestricted(QString address);
    void _save();
    void _teardown();

    // --- programme information and catch-up (player_epg.cpp) ---
    void _initProgramme();
    void _loadEpg();
    QCoro::Task<void> _pullEpg(quint64 generation);
    void _onEpgTick();
    std::optional<EpgItem> _epgNow() const;
    std::optional<EpgItem> _epgNext() const;
    double _epgProgress() const;
    void _showInfo();
    void _showCatchup();
    QCoro::Task<void> _showCatchupTask();
    QCoro::Task<void> _playCatchup(EpgItem item);
    QString _timeshiftUrl(const EpgItem& item) const;
    QCoro::Task<QString> _loadDescription();
    QCoro::Task<void> _fetchDescription();

    // --- engine events ---
    void _onPosition(double seconds);
    void _onDuration(double seconds);
    void _onPaused(bool paused);
    void _onVideoHeight(int pixels);
    void _onEof(bool reached);
    void _onTracks(const QList<MpvTrack>& tracks);
    void _onLog(const QString& prefix, const QString& level, const QString& text);
    void _updateBuffering();
    void _markStarted();
    QCoro::Task<void> _onEngineError();

    // --- controls ---
    void _onKey(QKeyEvent* event);
    void _togglePlay();
    void _seekRel(double seconds);
    void _seekTo(double seconds);
    void _changeVolume(double delta);
    void _toggleMute();
    bool _canZap() const;
    bool _live() const { return _current.kind() == Kind::live; }
    QCoro::Task<void> _zap(int delta);
    void _setSpeed(double speed);
    void _cycleFit();
    void _applyFit();
    void _toggleFullscreen();
    void _togglePip();
    void _cyclePipSize();
    QCoro::Task<void> _toggleFav();
    void _resetHideTimer();
    void _setControlsVisible(bool visible);
    void _openContactProvider();
    void _tryAgain();
    void _next();
    void _chooseAudio(qint64 id);
    void _chooseSubtitle(std::optional<qint64> id);
    void _openSpeedMenu();
    void _openAudioMenu();
    void _openSubtitleMenu();

    // --- drawing ---
    void _redraw();
    void _layoutLayers();
    // Puts the picture under the layers; an OpenGL surface that cannot draw gives way to software.
    void _setSurface(VideoSurface* surface);
    void _updatePointer();
    bool _mounted() const { return !_closing; }
    QString _maskedAddress(const QString& address) const;

    // What the screen was opened with; never changes.
    const PlayerRequest _request;
    AppState* _app;
    Settings* _settings;
    WindowManager* _windows;
    Navigator* _navigator;
    const PlayerSetup _setup;

    std::unique_ptr<MpvEngine> _player;
    VideoSurface* _surface = nullptr;
    SubtitleLayer* _subtitles = nullptr;
    CircularProgress* _spinner = nullptr;
    PlayerErrorOverlay* _errorOverlay = nullptr;
    ZapBanner* _zapOverlay = nullptr;
    PlayerControls* _controls = nullptr;
    std::shared_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<platform::DisplayWakeLock> _wakeLock;
    platform::SleepWatcher* _sleepWatcher = nullptr;

    Entry _current;
    int _chIndex = 0;
    bool _fav = false;
    bool _controlsVisible = true;
    QTimer _hideTimer;
    QTimer _saveTimer;
    QTimer _zapTimer;
    QTimer _stallTimer;
    QTimer _steadyTimer;
    QTimer _clickTimer;
    double _position = 0;
    double _duration = 0;
    bool _playing = true;
    bool _buffering = true;
    bool _pausedForCache = false;
    bool _coreIdle = true;
    bool _fullscreen = false;
    double _speed = 1.0;
    player::Fit _fit = player::Fit::contain;
    QString _error;
    int _retries = 0;
    int _videoHeight = 0;
    bool _zapVisible = false;
    bool _retrying = false;
    bool _closing = false;
    QElapsedTimer _lastRetryAt;
    double _lastPosition = 0;
    bool _started = false;
    bool _restricted = false;
    bool _pip = false;
    std::optional<QRect> _boundsBeforePip;
    int _pipSize = 1;
    // Set by an open: the seek that waits for the new file's first duration, the subtitle choice that
    // waits for its track list.
    std::optional<double> _pendingResume;
    bool _pendingSubtitleChoice = false;
    // The viewer's own audio and subtitle choice ("no" or a track id) for the item that plays.
    std::optional<QString> _aidChoice;
    std::optional<QString> _sidChoice;
    double _volume = 100.0;
    // Programme of the live channel; a pull whose generation is no longer current is dropped.
    QList<EpgItem> _epg;
    QTimer _epgTimer;
    int _epgTicks = 0;
    quint64 _epgGeneration = 0;
    // The plot of a film or episode: absent for a live channel, pending until it arrives.
    enum class Description { none, pending, ready };
    Description _descriptionState = Description::none;
    QString _description;
    QPointer<InfoDialog> _infoDialog;
    QPoint _pressPos;
    bool _dragging = false;
};
