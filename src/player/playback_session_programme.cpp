// The session's programme information: the live channel's programme with its periodic pulls, now and
// next, and the plot of a film or episode.
#include "player/playback_session.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/crash.h"
#include "core/rules/epg_rules.h"
#include "core/platform/log.h"

#include <QDateTime>
#include <QPointer>

namespace {

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// How far back the catch-up list reaches and how far ahead the programme is read from a stored guide.
constexpr qint64 kCatchupReach = 7 * 86400;
constexpr qint64 kProgrammeAhead = 86400;

} // namespace

void PlaybackSession::_loadEpg() {
    // Whatever was pulled for an earlier channel is out of date from here.
    ++_epgGeneration;
    _epgTimer.stop();
    _epgTicks = 0;
    if (!_epg.isEmpty()) {
        _epg.clear();
        emit changed();
    }
    if (!live() || _closing)
        return;
    runDetached(_pullEpg(_epgGeneration));
    _epgTimer.start();
}

void PlaybackSession::_onEpgTick() {
    if (_closing)
        return;
    ++_epgTicks;
    if (_timings.epgPullEvery > 0 && _epgTicks % _timings.epgPullEvery == 0)
        runDetached(_pullEpg(_epgGeneration));
    else
        emit clockTicked();
}

QCoro::Task<void> PlaybackSession::_pullEpg(quint64 generation) {
    QPointer<PlaybackSession> self(this);
    const QString uid = _current.uid();
    const qint64 now = nowSeconds();
    QList<EpgItem> items;
    try {
        items = co_await _app->channelProgramme(_current, now - kCatchupReach, now + kProgrammeAhead);
    } catch (const SessionEnded&) {
        co_return;
    } catch (...) {
        Log::write(QStringLiteral("programme pull failed: ") + crash::describe(std::current_exception()));
    }
    // A late answer for a channel the viewer has already left must not show on the new one.
    if (!self || _closing || generation != _epgGeneration || _current.uid() != uid)
        co_return;
    _epg = items;
    emit changed();
}

std::optional<EpgItem> PlaybackSession::epgNow() const {
    const int i = epg::nowIndex(_epg, nowSeconds());
    return i < 0 ? std::nullopt : std::optional<EpgItem>(_epg[i]);
}

std::optional<EpgItem> PlaybackSession::epgNext() const {
    const int i = epg::nextIndex(_epg, nowSeconds());
    return i < 0 ? std::nullopt : std::optional<EpgItem>(_epg[i]);
}

double PlaybackSession::epgProgress() const {
    const std::optional<EpgItem> now = epgNow();
    return now ? epg::progress(*now, nowSeconds()) : 0.0;
}

QCoro::Task<QString> PlaybackSession::_loadDescription() {
    const ProviderSession provider = _app->provider();
    if (!provider.active())
        co_return QString();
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
        co_return QString();
    }
}

QCoro::Task<void> PlaybackSession::_fetchDescription() {
    QPointer<PlaybackSession> self(this);
    _descriptionState = Description::pending;
    const QString text = co_await _loadDescription();
    if (!self)
        co_return;
    _description = text;
    _descriptionState = Description::ready;
    emit changed();
}
