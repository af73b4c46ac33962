#pragma once

#include "player/playback_session.h"
#include "widgets/navigator.h"

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class PlayerControls;
class PlayerErrorOverlay;
class Settings;
class SubtitleLayer;
class VideoSurface;
class WindowManager;
class ZapBanner;
class CircularProgress;
class InfoDialog;

// How the player draws its picture; tests and screenshots use the software surface.
struct PlayerSetup {
    PlayerTimings timings;
    // Forces software drawing whatever the `hwVideoOutput` preference says.
    bool softwareSurface = false;
};

// The full-window playback page: shows a playback session (the picture, subtitles, spinner, error
// overlay, channel banner and controls) and turns keys, clicks and the window modes (full screen,
// picture-in-picture) into its calls. It closes itself through closeRequested; the shell then removes it.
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

    PlaybackSession* session() const { return _session; }
    bool controlsVisible() const { return _controlsVisible; }
    // The controls are due to hide once the viewer leaves them alone.
    bool controlsHideScheduled() const { return _hideTimer.isActive(); }
    bool zapBannerVisible() const { return _zapVisible; }
    bool fullscreen() const { return _fullscreen; }
    bool pictureInPicture() const { return _pip; }
    VideoSurface* surface() const { return _surface; }
    PlayerControls* controls() const { return _controls; }
    PlayerErrorOverlay* errorOverlay() const { return _errorOverlay; }
    ZapBanner* zapBanner() const { return _zapOverlay; }
    SubtitleLayer* subtitles() const { return _subtitles; }

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _teardown();
    void _onKey(QKeyEvent* event);
    void _zap(int delta);
    QCoro::Task<void> _zapTask(int delta);
    void _toggleFullscreen();
    void _togglePip();
    // Back to the window the viewer had before picture-in-picture.
    void _leavePip();
    void _cyclePipSize();
    void _resetHideTimer();
    void _setControlsVisible(bool visible);
    void _openContactProvider();
    void _tryAgain();
    void _openSpeedMenu();
    void _openAudioMenu();
    void _openSubtitleMenu();
    void _showInfo();
    void _showCatchup();
    QCoro::Task<void> _showCatchupTask();

    void _redraw();
    void _onPosition();
    void _layoutLayers();
    // Puts the picture under the layers; an OpenGL surface that cannot draw gives way to software.
    void _setSurface(VideoSurface* surface);
    void _updatePointer();
    // Every layer passes the pointer's movements on, so any of them brings the controls back.
    void _followPointer(QWidget* widget);

    AppState* _app;
    Settings* _settings;
    WindowManager* _windows;
    Navigator* _navigator;
    const PlayerSetup _setup;
    PlaybackSession* _session = nullptr;

    VideoSurface* _surface = nullptr;
    SubtitleLayer* _subtitles = nullptr;
    CircularProgress* _spinner = nullptr;
    PlayerErrorOverlay* _errorOverlay = nullptr;
    ZapBanner* _zapOverlay = nullptr;
    PlayerControls* _controls = nullptr;

    bool _closing = false;
    bool _controlsVisible = true;
    bool _zapVisible = false;
    bool _fullscreen = false;
    bool _pip = false;
    std::optional<QRect> _boundsBeforePip;
    int _pipSize = 1;
    QTimer _hideTimer;
    QTimer _zapTimer;
    QTimer _clickTimer;
    QPointer<InfoDialog> _infoDialog;
    QPoint _pressPos;
    bool _dragging = false;
};
