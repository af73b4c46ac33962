// The player page's programme information: the live channel's programme with its periodic pulls,
// now and next, the catch-up list and replay, and the information dialog of films and episodes.
#include "player/player_view.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/crash.h"
#include "core/epg_rules.h"
#include "core/i18n/strings.h"
#include "core/log.h"
#include "player/mpv_engine.h"
#include "player/player_controls.h"
#include "player/player_programme.h"

#include <QDateTime>

#include <memory>

namespace {

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

} // namespace

// Expects _current to be set already, since the first load starts here. A live channel gets
// repeated pulls; a film or episode has its description fetched once.
void PlayerView::_initProgramme() {
    connect(_controls, &PlayerControls::guide, this, &PlayerView::_showCatchup);
    connect(_controls, &PlayerControls::info, this, &PlayerView::_showInfo);
    _epgTimer.setInterval(_setup.timings.epgTickMs);
    connect(&_epgTimer, &QTimer::timeout, this, &PlayerView::_onEpgTick);
    _loadEpg();
    if (!_live())
        runDetached(_fetchDescription());
}

void PlayerView::_loadEpg() {
    // Whatever was pulled for an earlier channel is out of date from here.
    ++_epgGeneration;
    _epgTimer.stop();
    _epgTicks = 0;
    // Redraws only if there was something to remove, so the old programme does not linger while
    // the new one is on its way.
    if (!_epg.isEmpty()) {
        _epg.clear();
        if (_mounted())
            _redraw();
    }
    if (!_live() || _current.streamId().isEmpty())
        return;
    // The first pull starts at once rather than after a full round of ticks. Both returns above
    // leave the timer stopped.
    runDetached(_pullEpg(_epgGeneration));
    _epgTimer.start();
}

void PlayerView::_onEpgTick() {
    if (!_mounted())
        return;
    ++_epgTicks;
    // With epgPullEvery at 4, ticks 1 to 3 only redraw, which moves the progress on, and tick 4
    // pulls. Zero turns the periodic pulls off and keeps the remainder from dividing by zero.
    if (_setup.timings.epgPullEvery > 0 && _epgTicks % _setup.timings.epgPullEvery == 0)
        runDetached(_pullEpg(_epgGeneration));
    else
        _redraw();
}

// The page may be destroyed or change channel while the request is under way, so the guard and the
// uid are taken before the first suspension and checked afterwards.
QCoro::Task<void> PlayerView::_pullEpg(quint64 generation) {
    QPointer<PlayerView> self(this);
    const ProviderSession provider = _app->provider();
    const QString uid = _current.uid();
    QList<EpgItem> items;
    if (provider.active()) {
        try {
            items = co_await provider.shortEpg(_current.streamId());
        } catch (const SessionEnded&) {
            // Leaves the programme already shown untouched.
            co_return;
        } catch (...) {
            Log::write(QStringLiteral("programme pull failed: ") + crash::describe(std::current_exception()));
        }
    }
    // A late answer for a channel the viewer has already left must not show on the new one.
    if (!self || !_mounted() || generation != _epgGeneration || _current.uid() != uid)
        co_return;
    _epg = items;
    _redraw();
}

// A negative index means that no programme matches, and becomes an empty optional.
std::optional<EpgItem> PlayerView::_epgNow() const {
    const int i = epg::nowIndex(_epg, nowSeconds());
    return i < 0 ? std::nullopt : std::optional<EpgItem>(_epg[i]);
}

std::optional<EpgItem> PlayerView::_epgNext() const {
    const int i = epg::nextIndex(_epg, nowSeconds());
    return i < 0 ? std::nullopt : std::optional<EpgItem>(_epg[i]);
}

// Stays at 0.0 when nothing is on air.
double PlayerView::_epgProgress() const {
    const std::optional<EpgItem> now = _epgNow();
    return now ? epg::progress(*now, nowSeconds()) : 0.0;
}

QString PlayerView::_timeshiftUrl(const EpgItem& item) const { return epg::timeshiftUrl(_current.url(), item); }

void PlayerView::_showCatchup() {
    if (_live() && _navigator)
        runDetached(_showCatchupTask());
}

QCoro::Task<void> PlayerView::_showCatchupTask() {
    QPointer<PlayerView> self(this);
    auto* dialog = new CatchupDialog(_current.name(), _epg, nowSeconds());
    // Shared by the handler and this coroutine, so the choice can still be read whatever has
    // become of the dialog.
    auto chosen = std::make_shared<std::optional<EpgItem>>();
    connect(dialog, &CatchupDialog::chose, dialog, [chosen](const EpgItem& item) { *chosen = item; });
    // Keeps the timer from firing while the dialog is open; it is started afresh after the dialog
    // closes.
    _hideTimer.stop();
    const int result = co_await _navigator->showDialog(dialog);
    if (!self || !_mounted())
        co_return;
    _resetHideTimer();
    // Needs both an accepted dialog and a choice, since *chosen would otherwise be an empty
    // optional.
    if (result == QDialog::Accepted && *chosen)
        co_await _playCatchup(**chosen);
}

// The item is taken by value, so the coroutine owns its copy across suspensions. The playback
// state is reset before the load begins.
QCoro::Task<void> PlayerView::_playCatchup(EpgItem item) {
    const QString address = _timeshiftUrl(item);
    if (address.isEmpty()) {
        if (_mounted() && _navigator)
            _navigator->showSnack(Strings::of().t(QStringLiteral("player.noCatchup")));
        co_return;
    }
    Log::write(QStringLiteral("catch-up play: ") + _maskedAddress(address));
    if (_mounted()) {
        _error.clear();
        _buffering = true;
        _restricted = false;
        // The replay has to show its own picture before it counts as started.
        _started = false;
        _videoHeight = 0;
        _redraw();
    }
    _armStallWatchdog();
    if (!_player)
        co_return;
    QPointer<PlayerView> self(this);
    _player->setFlag(QStringLiteral("pause"), false);
    const int error = co_await _player->loadFile(address);
    if (!self)
        co_return;
    // A cancelled load is not logged as a refusal; other negative results are.
    if (error < 0 && error != MpvEngine::kCancelled)
        Log::write(QStringLiteral("engine refused to load ") + _maskedAddress(address) + QStringLiteral(": ") +
                   QString::number(error));
}

QCoro::Task<QString> PlayerView::_loadDescription() {
    const ProviderSession provider = _app->provider();
    if (!provider.active())
        co_return QString();
    // Copied because _current may change during the request. A series entry without a series id
    // falls through to the lookup by stream id.
    const Entry entry = _current;
    try {
        QMap<QString, QString> info;
        if (entry.kind() == Kind::series && !entry.seriesId().isEmpty())
            info = co_await provider.seriesInfo(entry.seriesId());
        else if (!entry.streamId().isEmpty())
            info = co_await provider.vodInfo(entry.streamId());
        else
            co_return QString();
        co_return info.value(QStringLiteral("plot"));
    } catch (...) {
        // Errors end as an empty text, so _fetchDescription() still reaches the ready state.
        co_return QString();
    }
}

QCoro::Task<void> PlayerView::_fetchDescription() {
    QPointer<PlayerView> self(this);
    _descriptionState = Description::pending;
    const QString text = co_await _loadDescription();
    if (!self)
        co_return;
    _description = text;
    _descriptionState = Description::ready;
    // The dialog may have been opened while the text was pending; it is filled in now.
    if (_infoDialog)
        _infoDialog->setDescription(text);
}

void PlayerView::_showInfo() {
    if (_live() || !_navigator)
        return;
    // The last argument tells the dialog whether a description is ready or pending. Ready text is
    // set right away, pending text arrives through _fetchDescription().
    auto* dialog = new InfoDialog(_current.name(), _videoHeight, _duration, _descriptionState != Description::none);
    if (_descriptionState == Description::ready)
        dialog->setDescription(_description);
    _infoDialog = dialog;
    _hideTimer.stop();
    // Everything is passed as a parameter, because parameters are copied into the coroutine's
    // frame. Captures would live in the lambda object, which is gone once this method returns.
    auto show = [](QPointer<PlayerView> self, Navigator* navigator, InfoDialog* shown) -> QCoro::Task<void> {
        co_await navigator->showDialog(shown);
        if (self && self->_mounted())
            self->_resetHideTimer();
    };
    runDetached(show(QPointer<PlayerView>(this), _navigator, dialog));
}
