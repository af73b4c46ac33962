// The player page's actions: keys, channel switching with its banner, full screen, picture-in-picture,
// the error overlay's buttons, the speed, audio and subtitle menus, and the programme and information
// dialogs.
#include "player/player_view.h"

#include "core/state/app_state.h"
#include "core/state/reminders.h"
#include "core/platform/async.h"
#include "core/platform/config.h"
#include "core/platform/crash.h"
#include "core/i18n/strings.h"
#include "core/i18n/lang.h"
#include "core/platform/log.h"
#include "core/platform/window_manager.h"
#include "player/mpv_engine.h"
#include "player/player_controls.h"
#include "player/player_layers.h"
#include "player/player_programme.h"
#include "widgets/context_menu.h"
#include "widgets/programme_info.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>

#include <memory>

namespace {

// Only web pages leave the program for the browser.
void openWebPage(const QString& address) {
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")))
        QDesktopServices::openUrl(url);
}

constexpr int kMenuGap = 8;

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
    PlaybackSession& s = *_session;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_K:
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        s.togglePlay();
        break;
    case Qt::Key_Left:
        s.seekRel(-10);
        break;
    case Qt::Key_Right:
        s.seekRel(10);
        break;
    case Qt::Key_Up:
        if (s.canZap())
            _zap(-1);
        else
            s.changeVolume(10);
        break;
    case Qt::Key_Down:
        if (s.canZap())
            _zap(1);
        else
            s.changeVolume(-10);
        break;
    case Qt::Key_PageUp:
    case Qt::Key_MediaPrevious:
        _zap(-1);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_MediaNext:
        _zap(1);
        break;
    case Qt::Key_F:
        _toggleFullscreen();
        break;
    case Qt::Key_M:
        s.toggleMute();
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

void PlayerView::_zap(int delta) {
    if (!_session->canZap() || _closing)
        return;
    runDetached(_zapTask(delta));
}

QCoro::Task<void> PlayerView::_zapTask(int delta) {
    QPointer<PlayerView> self(this);
    QCoro::Task<void> opening = _session->zap(delta);
    // The switch itself is done: the banner names the new channel while it opens.
    _zapVisible = true;
    _zapOverlay->present(_session->channelIndex() + 1, _session->channelCount(), _session->current().name());
    _redraw();
    co_await std::move(opening);
    if (!self || _closing)
        co_return;
    _zapTimer.start(_setup.timings.zapBannerMs);
    _resetHideTimer();
}

void PlayerView::_toggleFullscreen() {
    const bool on = !_fullscreen;
    try {
        _windows->setFullScreen(on);
        _fullscreen = on;
    } catch (...) {
        Log::write(QStringLiteral("full screen failed: ") + crash::describe(std::current_exception()));
    }
    if (!_closing)
        _redraw();
}

void PlayerView::_leavePip() {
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
        _leavePip();
    }
    if (!_closing)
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
    if (!_closing)
        _redraw();
}

void PlayerView::_openContactProvider() {
    const auto& device = _app->device();
    const QString address = device && !device->supportUrl.trimmed().isEmpty() ? device->supportUrl
                                                                              : Config::current().contactUrl;
    openWebPage(address);
}

void PlayerView::_tryAgain() {
    // The button goes with the overlay; the keys go back to the page, not to whatever is next.
    setFocus(Qt::OtherFocusReason);
    _session->tryAgain();
}

void PlayerView::_openSpeedMenu() {
    const Strings strings = Strings::of();
    QList<PopupMenuItem> items;
    for (double speed : player::kSpeeds) {
        PopupMenuItem item;
        item.label = player::speedLabel(speed, strings);
        item.highlighted = speed == _session->speed();
        item.run = [self = QPointer<PlayerView>(this), speed]() {
            if (self && !self->_closing)
                self->_session->setSpeed(speed);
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
    if (!_session->engine())
        return;
    const Strings strings = Strings::of();
    QList<PopupMenuItem> items{heading(strings.t(QStringLiteral("player.audio")))};
    int index = 0;
    for (const MpvTrack& track : _session->engine()->tracks()) {
        if (track.type != QStringLiteral("audio"))
            continue;
        PopupMenuItem item;
        item.label = trackLabel(index++, track.language, track.title, strings.t(QStringLiteral("player.audioN")),
                                strings);
        item.checked = track.selected;
        item.run = [self = QPointer<PlayerView>(this), id = track.id]() {
            if (self && !self->_closing)
                self->_session->chooseAudio(id);
        };
        items.append(item);
    }
    if (index == 0)
        items.append(heading(strings.t(QStringLiteral("player.noAudioTracks"))));
    _hideTimer.stop();
    PopupMenu* menu = openAbove(_controls->audioButton(), items, this);
    menu->setObjectName(QStringLiteral("playerAudioMenu"));
    connect(menu, &QObject::destroyed, this, [this]() {
        if (!_closing)
            _resetHideTimer();
    });
}

void PlayerView::_openSubtitleMenu() {
    if (!_session->engine())
        return;
    const Strings strings = Strings::of();
    QList<PopupMenuItem> items{heading(strings.t(QStringLiteral("player.subtitles")))};
    PopupMenuItem off;
    off.label = strings.t(QStringLiteral("player.subtitlesOff"));
    off.checked = true;
    off.run = [self = QPointer<PlayerView>(this)]() {
        if (self && !self->_closing)
            self->_session->chooseSubtitle(std::nullopt);
    };
    items.append(off);
    int index = 0;
    for (const MpvTrack& track : _session->engine()->tracks()) {
        if (track.type != QStringLiteral("sub"))
            continue;
        PopupMenuItem item;
        item.label = trackLabel(index++, track.language, track.title, strings.t(QStringLiteral("player.subtitleN")),
                                strings);
        item.checked = track.selected;
        if (track.selected)
            items[1].checked = false;
        item.run = [self = QPointer<PlayerView>(this), id = track.id]() {
            if (self && !self->_closing)
                self->_session->chooseSubtitle(id);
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

void PlayerView::_showCatchup() {
    if (_session->live() && _navigator)
        runDetached(_showCatchupTask());
}

QCoro::Task<void> PlayerView::_showCatchupTask() {
    QPointer<PlayerView> self(this);
    auto* dialog = new CatchupDialog(_session->current().name(), _session->programme(),
                                     QDateTime::currentSecsSinceEpoch());
    auto chosen = std::make_shared<std::optional<EpgItem>>();
    connect(dialog, &CatchupDialog::chose, dialog, [chosen](const EpgItem& item) { *chosen = item; });
    auto asked = std::make_shared<std::optional<EpgItem>>();
    connect(dialog, &CatchupDialog::informationAsked, dialog, [asked](const EpgItem& item) { *asked = item; });
    // A channel with a stored guide may have its times corrected here; the top bar follows at once.
    const Entry channel = _session->current();
    if (_app->guideKey(channel)) {
        dialog->offerShift(_app->guideChannelOffset(channel));
        connect(dialog, &CatchupDialog::shiftChosen, this, [this, channel](std::optional<double> hours) {
            _app->setGuideChannelOffset(channel, hours);
        });
    }
    _hideTimer.stop();
    const int result = co_await _navigator->showDialog(dialog);
    if (!self || _closing)
        co_return;
    _resetHideTimer();
    if (result == QDialog::Accepted && *asked) {
        _hideTimer.stop();
        auto* info = new ProgrammeInfoDialog(channel, **asked, &_app->reminders());
        co_await _navigator->showDialog(info);
        if (self && !_closing)
            _resetHideTimer();
        co_return;
    }
    if (result == QDialog::Accepted && *chosen && !_session->playCatchup(**chosen))
        _navigator->showSnack(Strings::of().t(QStringLiteral("player.noCatchup")));
}

void PlayerView::_showInfo() {
    if (_session->live() || !_navigator)
        return;
    const PlaybackSession& s = *_session;
    auto* dialog = new InfoDialog(s.current().name(), s.videoHeight(), s.duration(),
                                  s.descriptionState() != PlaybackSession::Description::none);
    if (s.descriptionState() == PlaybackSession::Description::ready)
        dialog->setDescription(s.description());
    _infoDialog = dialog;
    _hideTimer.stop();
    auto show = [](QPointer<PlayerView> self, Navigator* navigator, InfoDialog* shown) -> QCoro::Task<void> {
        co_await navigator->showDialog(shown);
        if (self && !self->_closing)
            self->_resetHideTimer();
    };
    runDetached(show(QPointer<PlayerView>(this), _navigator, dialog));
}
