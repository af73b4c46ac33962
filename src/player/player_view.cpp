// The player page: its layers over the session's picture, drawing them from the session's state,
// the mouse, and closing. Keys, window modes, menus and dialogs are in player_view_actions.cpp.
#include "player/player_view.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/crash.h"
#include "core/i18n/strings.h"
#include "core/platform/log.h"
#include "core/platform/settings.h"
#include "core/platform/window_manager.h"
#include "player/mpv_engine.h"
#include "player/player_controls.h"
#include "player/player_layers.h"
#include "player/player_programme.h"
#include "player/video_surface.h"
#include "theme/tokens.h"
#include "widgets/context_menu.h"
#include "widgets/ui_kit.h"
#include "theme/appearance.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>

namespace {

// Below this width (picture-in-picture) the bottom bar keeps only its main buttons.
constexpr int kCompactWidth = 640;

} // namespace

PlayerView::PlayerView(PlayerRequest request, AppState* app, Settings* settings, WindowManager* windows,
                       Navigator* navigator, PlayerSetup setup, QWidget* parent)
    : QWidget(parent), _app(app), _settings(settings), _windows(windows), _navigator(navigator), _setup(setup) {
    setObjectName(QStringLiteral("playerView"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    _session = new PlaybackSession(std::move(request), app, settings, setup.timings, this);
    const bool hardware = _settings->hwVideoOutput() && !_setup.softwareSurface;
    _setSurface(createVideoSurface(_session->engine(), hardware, this));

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

    PlaybackSession* s = _session;
    connect(s, &PlaybackSession::changed, this, &PlayerView::_redraw);
    connect(s, &PlaybackSession::clockTicked, this, &PlayerView::_redraw);
    connect(s, &PlaybackSession::positionChanged, this, &PlayerView::_onPosition);
    connect(s, &PlaybackSession::subtitlesChanged, this, [this]() {
        _subtitles->setPrimary(_session->primarySubtitle());
        _subtitles->setSecondary(_session->secondarySubtitle());
    });
    connect(_errorOverlay, &PlayerErrorOverlay::tryAgain, this, &PlayerView::_tryAgain);
    connect(_errorOverlay, &PlayerErrorOverlay::contactProvider, this, &PlayerView::_openContactProvider);
    connect(_controls, &PlayerControls::playPause, s, &PlaybackSession::togglePlay);
    connect(_controls, &PlayerControls::previousChannel, this, [this]() { _zap(-1); });
    connect(_controls, &PlayerControls::nextChannel, this, [this]() { _zap(1); });
    connect(_controls, &PlayerControls::nextEpisode, s, &PlaybackSession::next);
    connect(_controls, &PlayerControls::favorite, this, [this]() { runDetached(_session->toggleFav()); });
    connect(_session, &PlaybackSession::favouriteNotSaved, this, [this]() {
        if (_navigator)
            _navigator->showSnack(Strings::of().t(QStringLiteral("lib.favoriteNotSaved")));
    });
    connect(_controls, &PlayerControls::close, this, &PlayerView::closePlayer);
    connect(_controls, &PlayerControls::speed, this, &PlayerView::_openSpeedMenu);
    connect(_controls, &PlayerControls::audio, this, &PlayerView::_openAudioMenu);
    connect(_controls, &PlayerControls::subtitles, this, &PlayerView::_openSubtitleMenu);
    connect(_controls, &PlayerControls::fit, s, &PlaybackSession::cycleFit);
    connect(_controls, &PlayerControls::pip, this, &PlayerView::_togglePip);
    connect(_controls, &PlayerControls::pipSize, this, &PlayerView::_cyclePipSize);
    connect(_controls, &PlayerControls::fullscreen, this, &PlayerView::_toggleFullscreen);
    connect(_controls, &PlayerControls::seek, s, &PlaybackSession::seekTo);
    connect(_controls, &PlayerControls::guide, this, &PlayerView::_showCatchup);
    connect(_controls, &PlayerControls::info, this, &PlayerView::_showInfo);

    _hideTimer.setSingleShot(true);
    connect(&_hideTimer, &QTimer::timeout, this, [this]() {
        if (!_closing && _session->playing())
            _setControlsVisible(false);
    });
    _zapTimer.setSingleShot(true);
    connect(&_zapTimer, &QTimer::timeout, this, [this]() {
        if (_closing)
            return;
        _zapVisible = false;
        _redraw();
    });
    _clickTimer.setSingleShot(true);
    connect(&_clickTimer, &QTimer::timeout, this, [this]() {
        _setControlsVisible(!_controlsVisible);
        if (_controlsVisible)
            _hideTimer.start(_setup.timings.hideControlsMs);
    });

    _followPointer(this);
    // The layers are placed by the layout direction, which comes with the language; their texts too.
    followLanguage(this, [this]() {
        _layoutLayers();
        _redraw();
    });
    _session->start();
    _resetHideTimer();
    _redraw();
}

PlayerView::~PlayerView() {
    _teardown();
    // An open menu goes while the page is whole: its end touches the page's timers.
    qDeleteAll(findChildren<PopupMenu*>());
}

void PlayerView::_followPointer(QWidget* widget) {
    // A widget without mouse tracking swallows the moves that cross it.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->isWindow())
            continue;
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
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
    for (QTimer* timer : {&_hideTimer, &_zapTimer, &_clickTimer})
        timer->stop();
    _session->stop();
    try {
        if (_fullscreen) {
            _fullscreen = false;
            _windows->setFullScreen(false);
        }
    } catch (...) {
        Log::write(QStringLiteral("leaving full screen failed: ") + crash::describe(std::current_exception()));
    }
    if (_pip)
        _leavePip();
    // The surface frees its render context while the engine still exists.
    if (_surface) {
        delete _surface->widget();
        _surface = nullptr;
    }
    _session->releaseEngine();
    clearFocus();
}

void PlayerView::_onPosition() {
    // The time line moves only while it shows.
    if (!_closing && _controlsVisible && !_session->live())
        _redraw();
}

void PlayerView::_redraw() {
    if (!_controls)
        return;
    const PlaybackSession& s = *_session;
    const Entry& current = s.current();
    PlayerStatus status;
    const QString& series = s.request().series;
    status.title = series.isEmpty() || current.name().contains(series)
                       ? current.name()
                       : series + QStringLiteral(" · ") + current.name();
    status.live = s.live();
    status.canZap = s.canZap();
    status.hasNext = s.hasNext();
    status.fav = s.favourite();
    status.playing = s.playing();
    status.pip = _pip;
    status.fullscreen = _fullscreen;
    status.position = s.position();
    status.duration = s.duration();
    status.speed = s.speed();
    status.fit = s.fit();
    status.pipSize = _pipSize;
    status.videoHeight = s.videoHeight();
    status.compact = width() < kCompactWidth;
    if (s.live()) {
        status.epgNow = s.epgNow();
        status.epgProgress = s.epgProgress();
        status.epgNext = s.epgNext();
    }
    _controls->render(status);
    _zapOverlay->setProgramme(status.epgNow ? status.epgNow->title : QString());
    if (_infoDialog && s.descriptionState() == PlaybackSession::Description::ready)
        _infoDialog->setDescription(s.description());

    const QString& error = s.errorText();
    _spinner->setVisible(s.buffering() && error.isEmpty());
    if (error.isEmpty()) {
        _errorOverlay->hide();
    } else {
        const FailureLook look = s.restricted() ? FailureLook::restricted
                                 : player::connectionLimitReached(current, _app->authInfo())
                                     ? FailureLook::connectionLimit
                                     : FailureLook::general;
        _errorOverlay->present(look, error,
                               player::failureHint(s.restricted(), current, _app->authInfo(), _app->country(),
                                                   Strings::of()));
        _errorOverlay->show();
        // The controls stay above, so the viewer can still close or switch; only their bars take
        // clicks, the overlay's buttons between them answer.
        _errorOverlay->raise();
        _zapOverlay->raise();
        _controls->raise();
    }
    _zapOverlay->setVisible(s.canZap() && _zapVisible);
    if (_zapOverlay->isVisible())
        _layoutLayers();
    _subtitles->setBottomInset(_controlsVisible ? _controls->bottomBarHeight() : 0);
    _updatePointer();
}

void PlayerView::_resetHideTimer() {
    if (_closing)
        return;
    if (!_controlsVisible)
        _setControlsVisible(true);
    _hideTimer.start(_setup.timings.hideControlsMs);
}

void PlayerView::_setControlsVisible(bool visible) {
    if (visible == _controlsVisible && _controls->isVisible() == visible)
        return;
    _controlsVisible = visible;
    auto* fade = static_cast<QGraphicsOpacityEffect*>(_controls->graphicsEffect());
    const bool instant = _settings->reduceMotion() || _setup.timings.fadeMs <= 0;
    if (visible) {
        _redraw();
        _controls->show();
        _controls->raise();
    }
    if (instant) {
        fade->setEnabled(false);
        fade->setOpacity(1.0);
        _controls->setVisible(visible);
    } else {
        fade->setEnabled(true);
        auto* animation = new QPropertyAnimation(fade, "opacity", _controls);
        animation->setDuration(_setup.timings.fadeMs);
        animation->setStartValue(fade->opacity());
        animation->setEndValue(visible ? 1.0 : 0.0);
        connect(animation, &QPropertyAnimation::finished, this, [this, fade]() {
            // At rest the overlay draws directly; hidden it takes no clicks.
            if (_controlsVisible) {
                fade->setEnabled(false);
            } else {
                _controls->hide();
            }
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    _updatePointer();
    _subtitles->setBottomInset(visible ? _controls->bottomBarHeight() : 0);
}

void PlayerView::_updatePointer() {
    if (_controlsVisible || !_session->errorText().isEmpty())
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
}

void PlayerView::_setSurface(VideoSurface* surface) {
    _surface = surface;
    QWidget* widget = surface->widget();
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Under every layer of the player.
    widget->lower();
    if (auto* gl = qobject_cast<OpenGlVideoSurface*>(widget)) {
        connect(gl, &OpenGlVideoSurface::unavailable, this, [this, gl]() {
            if (_surface != gl || !_session->engine())
                return;
            delete gl;
            _setSurface(new SoftwareVideoSurface(_session->engine(), this));
            _layoutLayers();
            _surface->widget()->show();
        });
    }
}

void PlayerView::_layoutLayers() {
    const QRect area = rect();
    if (_surface)
        _surface->widget()->setGeometry(area);
    _subtitles->setGeometry(area);
    _errorOverlay->setGeometry(area);
    _controls->setGeometry(area);
    const QSize spinner = _spinner->sizeHint();
    _spinner->setGeometry(QRect(QPoint((width() - spinner.width()) / 2, (height() - spinner.height()) / 2), spinner));
    const QSize banner = _zapOverlay->sizeHint().boundedTo(QSize(std::max(0, width() - 2 * tokens::kSpace.lg), 200));
    _zapOverlay->setGeometry(QRect(QPoint((width() - banner.width()) / 2, kPlayerStyle.bannerTop), banner));
}

void PlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutLayers();
    _redraw();
}

bool PlayerView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove && watched != this)
        _resetHideTimer();
    return QWidget::eventFilter(watched, event);
}

void PlayerView::mouseMoveEvent(QMouseEvent* event) {
    _resetHideTimer();
    // In picture-in-picture there is no title bar: the picture itself moves the window.
    if (_pip && (event->buttons() & Qt::LeftButton) && !_dragging &&
        (event->position().toPoint() - _pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        _dragging = true;
        _clickTimer.stop();
        try {
            _windows->startDragging();
        } catch (...) {
            Log::write(QStringLiteral("window drag failed: ") + crash::describe(std::current_exception()));
        }
    }
    event->accept();
}

void PlayerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressPos = event->position().toPoint();
        _dragging = false;
    }
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void PlayerView::mouseReleaseEvent(QMouseEvent* event) {
    // A single click waits out the double-click time, so a double click does not flash the controls.
    if (event->button() == Qt::LeftButton && !_dragging)
        _clickTimer.start(QApplication::doubleClickInterval());
    _dragging = false;
    event->accept();
}

void PlayerView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _clickTimer.stop();
        _toggleFullscreen();
    }
    event->accept();
}
