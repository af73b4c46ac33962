// The player page's controls: keys, mouse, zapping, speed, fit, tracks, full screen,
// picture-in-picture, favourites, the error overlay's actions, and drawing the layers.
#include "player/player_view.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/config.h"
#include "core/crash.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/power.h"
#include "core/settings.h"
#include "core/window_manager.h"
#include "player/mpv_engine.h"
#include "player/player_controls.h"
#include "player/player_layers.h"
#include "player/video_surface.h"
#include "theme/app_theme.h"
#include "theme/tokens.h"
#include "widgets/context_menu.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QUrl>

namespace {

// Only web pages leave the program for the browser.
void openWebPage(const QString& address) {
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")))
        QDesktopServices::openUrl(url);
}

constexpr int kMenuGap = 8;
// Below this width (picture-in-picture) the bottom bar keeps only its main buttons.
constexpr int kCompactWidth = 640;

} // namespace

void PlayerView::keyPressEvent(QKeyEvent* event) {
    _onKey(event);
    if (!event->isAccepted())
        QWidget::keyPressEvent(event);
}

void PlayerView::_onKey(QKeyEvent* event) {
    event->accept();
    if (event->isAutoRepeat())
        return;
    _resetHideTimer();
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_K:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        _togglePlay();
        break;
    case Qt::Key_Left:
        _seekRel(-10);
        break;
    case Qt::Key_Right:
        _seekRel(10);
        break;
    case Qt::Key_Up:
        if (_canZap())
            runDetached(_zap(-1));
        else
            _changeVolume(10);
        break;
    case Qt::Key_Down:
        if (_canZap())
            runDetached(_zap(1));
        else
            _changeVolume(-10);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_MediaPrevious:
        runDetached(_zap(-1));
        break;
    case Qt::Key_PageDown:
    case Qt::Key_MediaNext:
        runDetached(_zap(1));
        break;
    case Qt::Key_F:
        _toggleFullscreen();
        break;
    case Qt::Key_M:
        _toggleMute();
        break;
    case Qt::Key_Escape:
    case Qt::Key_MediaStop:
        if (_fullscreen)
            _toggleFullscreen();
        else
            closePlayer();
        break;
    default:
        event->ignore();
        break;
    }
}

void PlayerView::_togglePlay() {
    if (_player)
        _player->command({QStringLiteral("cycle"), QStringLiteral("pause")});
}

void PlayerView::_seekRel(double seconds) {
    if (_live())
        return;
    _seekTo(player::seekTarget(_position, seconds));
}

void PlayerView::_seekTo(double seconds) {
    if (!_player || _live())
        return;
    _player->command({QStringLiteral("seek"), QString::number(seconds, 'f', 3), QStringLiteral("absolute")});
}

void PlayerView::_changeVolume(double delta) {
    _volume = player::stepVolume(_volume, delta);
    _player->setDouble(QStringLiteral("volume"), _volume);
}

void PlayerView::_toggleMute() {
    _volume = player::muteToggled(_volume);
    _player->setDouble(QStringLiteral("volume"), _volume);
}

bool PlayerView::_canZap() const { return _live() && _request.channels.size() > 1; }

QCoro::Task<void> PlayerView::_zap(int delta) {
    if (!_canZap() || !_mounted())
        co_return;
    const int count = int(_request.channels.size());
    _chIndex = player::zapIndex(_chIndex, delta, count);
    _current = _request.channels[_chIndex];
    _fav = _app->isFav(_current.uid());
    _retries = 0;
    _zapVisible = true;
    // The new channel starts from nothing: what the last one showed must not stand for it.
    _started = false;
    _position = 0;
    _duration = 0;
    _lastPosition = 0;
    _videoHeight = 0;
    _error.clear();
    _restricted = false;
    _aidChoice.reset();
    _sidChoice.reset();
    _subtitles->setPrimary(QString());
    _subtitles->setSecondary(QString());
    _zapOverlay->present(_chIndex + 1, count, _current.name());
    _redraw();
    _loadEpg();
    _settings->pushRecentChannel(_current.uid());

    QPointer<PlayerView> self(this);
    co_await _open();
    if (!self || !_mounted())
        co_return;
    _zapTimer.start(_setup.timings.zapBannerMs);
    _resetHideTimer();
}

void PlayerView::_setSpeed(double speed) {
    _speed = speed;
    _player->setDouble(QStringLiteral("speed"), speed);
    _redraw();
}

void PlayerView::_cycleFit() {
    _fit = player::nextFit(_fit);
    _applyFit();
    _redraw();
}

void PlayerView::_applyFit() {
    // contain: whole picture with bars; cover: fill and crop; fill: stretch.
    _player->setProperty(QStringLiteral("keepaspect"), _fit == player::Fit::fill ? QStringLiteral("no")
                                                                                 : QStringLiteral("yes"));
    _player->setProperty(QStringLiteral("panscan"), _fit == player::Fit::cover ? QStringLiteral("1.0")
                                                                              : QStringLiteral("0.0"));
}

void PlayerView::_toggleFullscreen() {
    const bool on = !_fullscreen;
    try {
        _windows->setFullScreen(on);
        _fullscreen = on;
    } catch (...) {
        Log::write(QStringLiteral("full screen failed: ") + crash::describe(std::current_exception()));
    }
    if (_mounted())
        _redraw();
}

void PlayerView::_togglePip() {
    if (!_pip) {
        try {
            _boundsBeforePip = _windows->getBounds();
            if (_fullscreen) {
                _fullscreen = false;
                _windows->setFullScreen(false);
            }
            _windows->setAlwaysOnTop(true);
            _windows->setMinimumSize(player::kPipMinimum);
            _windows->setSize(player::pipSize(_pipSize).size);
            _windows->alignBottomRight();
            _pip = true;
        } catch (...) {
            Log::write(QStringLiteral("pip on failed: ") + crash::describe(std::current_exception()));
        }
    } else {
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
    if (_mounted())
        _redraw();
}

void PlayerView::_cyclePipSize() {
    _pipSize = (_pipSize + 1) % player::kPipSizeCount;
    if (_pip) {
        try {
            _windows->setSize(player::pipSize(_pipSize).size);
            _windows->alignBottomRight();
        } catch (...) {
            Log::write(QStringLiteral("pip resize failed: ") + crash::describe(std::current_exception()));
        }
    }
    if (_mounted())
        _redraw();
}

QCoro::Task<void> PlayerView::_toggleFav() {
    QPointer<PlayerView> self(this);
    const Entry entry = _current;
    AppState* app = _app;
    QCoro::Task<void> toggle = app->toggleFav(entry);
    // The mark changes at once; the database follows.
    _fav = app->isFav(entry.uid());
    _redraw();
    try {
        co_await std::move(toggle);
    } catch (...) {
        Log::write(QStringLiteral("favourite change failed: ") + crash::describe(std::current_exception()));
    }
    if (!self || !_mounted())
        co_return;
    _fav = _app->isFav(_current.uid());
    _redraw();
}

void PlayerView::_openContactProvider() {
    const auto& device = _app->device();
    const QString address = device && !device->supportUrl.trimmed().isEmpty() ? device->supportUrl
                                                                              : Config::current().contactUrl;
    openWebPage(address);
}

void PlayerView::_tryAgain() {
    _retries = 0;
    runDetached(_open());
}

void PlayerView::_next() {
    if (_request.hasNext && _request.onNext)
        _request.onNext();
}

void PlayerView::_chooseAudio(qint64 id) {
    _aidChoice = QString::number(id);
    _player->setProperty(QStringLiteral("aid"), *_aidChoice);
}

void PlayerView::_chooseSubtitle(std::optional<qint64> id) {
    _sidChoice = id ? QString::number(*id) : QStringLiteral("no");
    _pendingSubtitleChoice = false;
    _player->setProperty(QStringLiteral("sid"), *_sidChoice);
    if (!id) {
        _subtitles->setPrimary(QString());
        _subtitles->setSecondary(QString());
    }
}

namespace {

// Opens a menu just above a button of the bottom bar; the controls stay while it is open.
PopupMenu* openAbove(QWidget* anchor, const QList<PopupMenuItem>& items, QWidget* owner) {
    auto* menu = new PopupMenu(items, owner);
    menu->adjustSize();
    const QPoint corner = anchor->mapToGlobal(QPoint(0, 0));
    const int x = anchor->layoutDirection() == Qt::RightToLeft ? corner.x() + anchor->width() - menu->width()
                                                               : corner.x();
    menu->popupAt(QPoint(x, corner.y() - menu->height() - kMenuGap));
    return menu;
}

PopupMenuItem heading(const QString& text) {
    PopupMenuItem item;
    item.label = text;
    item.enabled = false;
    return item;
}

} // namespace

void PlayerView::_openSpeedMenu() {
    QList<PopupMenuItem> items;
    for (double speed : player::kSpeeds) {
        PopupMenuItem item;
        item.label = player::speedLabel(speed);
        item.highlighted = speed == _speed;
        item.run = [self = QPointer<PlayerView>(this), speed]() {
            if (self && self->_mounted())
                self->_setSpeed(speed);
        };
        items.append(item);
    }
    _hideTimer.stop();
    PopupMenu* menu = openAbove(_controls->speedButton(), items, this);
    menu->setObjectName(QStringLiteral("playerSpeedMenu"));
    connect(menu, &QObject::destroyed, this, [this]() {
        if (!_closing)
            _resetHideTimer();
    });
}

void PlayerView::_openAudioMenu() {
    QList<PopupMenuItem> items{heading(QStringLiteral("Audio"))};
    int index = 0;
    for (const MpvTrack& track : _player->tracks()) {
        if (track.type != QStringLiteral("audio"))
            continue;
        PopupMenuItem item;
        item.label = trackLabel(index++, track.language, track.title, QStringLiteral("Audio"));
        item.checked = track.selected;
        item.run = [self = QPointer<PlayerView>(this), id = track.id]() {
            if (self && self->_mounted())
                self->_chooseAudio(id);
        };
        items.append(item);
    }
    if (index == 0)
        items.append(heading(QStringLiteral("No audio tracks")));
    _hideTimer.stop();
    PopupMenu* menu = openAbove(_controls->audioButton(), items, this);
    menu->setObjectName(QStringLiteral("playerAudioMenu"));
    connect(menu, &QObject::destroyed, this, [this]() {
        if (!_closing)
            _resetHideTimer();
    });
}

void PlayerView::_openSubtitleMenu() {
    QList<PopupMenuItem> items{heading(QStringLiteral("Subtitles"))};
    PopupMenuItem off;
    off.label = QStringLiteral("Off");
    off.checked = true;
    off.run = [self = QPointer<PlayerView>(this)]() {
        if (self && self->_mounted())
            self->_chooseSubtitle(std::nullopt);
    };
    items.append(off);
    int index = 0;
    for (const MpvTrack& track : _player->tracks()) {
        if (track.type != QStringLiteral("sub"))
            continue;
        PopupMenuItem item;
        item.label = trackLabel(index++, track.language, track.title, QStringLiteral("Subtitle"));
        item.checked = track.selected;
        if (track.selected)
            items[1].checked = false;
        item.run = [self = QPointer<PlayerView>(this), id = track.id]() {
            if (self && self->_mounted())
                self->_chooseSubtitle(id);
        };
        items.append(item);
    }
    _hideTimer.stop();
    PopupMenu* menu = openAbove(_controls->subtitleButton(), items, this);
    menu->setObjectName(QStringLiteral("playerSubtitleMenu"));
    connect(menu, &QObject::destroyed, this, [this]() {
        if (!_closing)
            _resetHideTimer();
    });
}

void PlayerView::_resetHideTimer() {
    if (!_mounted())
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
    if (_controlsVisible || !_error.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
}

void PlayerView::_redraw() {
    if (!_controls)
        return;
    PlayerStatus status;
    status.title = _current.name();
    status.live = _live();
    status.canZap = _canZap();
    status.hasNext = _request.hasNext && bool(_request.onNext);
    status.fav = _fav;
    status.playing = _playing;
    status.pip = _pip;
    status.fullscreen = _fullscreen;
    status.position = _position;
    status.duration = _duration;
    status.speed = _speed;
    status.fit = _fit;
    status.pipSize = _pipSize;
    status.videoHeight = _videoHeight;
    status.compact = width() < kCompactWidth;
    if (_live()) {
        status.epgNow = _epgNow();
        status.epgProgress = _epgProgress();
        status.epgNext = _epgNext();
    }
    _controls->render(status);
    _zapOverlay->setProgramme(status.epgNow ? status.epgNow->title : QString());

    _spinner->setVisible(_buffering && _error.isEmpty());
    if (_error.isEmpty()) {
        _errorOverlay->hide();
    } else {
        const FailureLook look = _restricted ? FailureLook::restricted
                                 : player::connectionLimitReached(_current, _app->authInfo())
                                     ? FailureLook::connectionLimit
                                     : FailureLook::general;
        _errorOverlay->present(look, _error,
                               player::failureHint(_restricted, _current, _app->authInfo(), _app->country()));
        _errorOverlay->show();
        // The controls stay above, so the viewer can still close or switch.
        _errorOverlay->raise();
        _zapOverlay->raise();
        _controls->raise();
    }
    _zapOverlay->setVisible(_canZap() && _zapVisible);
    if (_zapOverlay->isVisible())
        _layoutLayers();
    _subtitles->setBottomInset(_controlsVisible ? _controls->bottomBarHeight() : 0);
    _updatePointer();
    if (_playing && _error.isEmpty() && !_closing)
        _wakeLock->acquire();
    else
        _wakeLock->release();
}

void PlayerView::_setSurface(VideoSurface* surface) {
    _surface = surface;
    QWidget* widget = surface->widget();
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Under every layer of the player.
    widget->lower();
    if (auto* gl = qobject_cast<OpenGlVideoSurface*>(widget)) {
        connect(gl, &OpenGlVideoSurface::unavailable, this, [this, gl]() {
            if (_surface != gl || !_player)
                return;
            delete gl;
            _setSurface(new SoftwareVideoSurface(_player.get(), this));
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

void PlayerView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _layoutLayers();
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
