#include "widgets/play_service.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/crash.h"
#include "core/rules/library_rules.h"
#include "core/platform/log.h"
#include "widgets/navigator.h"

#include <QObject>
#include <QPointer>

#include <algorithm>

namespace {

// What a wait may outlive: the screen that asked, and the shell's navigator when it is a QObject.
class Guard {
public:
    Guard(Navigator* navigator, QObject* owner)
        : _navigator(dynamic_cast<QObject*>(navigator)), _owner(owner), _tracksNavigator(_navigator),
          _tracksOwner(owner) {}
    bool gone() const { return (_tracksNavigator && !_navigator) || (_tracksOwner && !_owner); }

private:
    QPointer<QObject> _navigator;
    QPointer<QObject> _owner;
    bool _tracksNavigator;
    bool _tracksOwner;
};

QCoro::Task<qint64> resumeMs(AppState* state, Entry entry) {
    try {
        const qint64 stored = co_await state->resumeMsFor(entry);
        co_return std::max<qint64>(0, stored);
    } catch (...) {
        // Playing from the start beats not playing at all.
        Log::write(QStringLiteral("resume position unreadable: ") + crash::describe(std::current_exception()));
        co_return 0;
    }
}

QCoro::Task<void> playAt(AppState* state, Navigator* navigator, QPointer<QObject> owner, Entry series, QList<Episode> episodes, int i) {
    if (i < 0 || i >= episodes.size())
        co_return;
    const Guard guard(navigator, owner);
    EntryFields fields;
    fields.url = episodes[i].url;
    const Entry episode(Kind::series, episodes[i].title, series.logo(), fields);
    const qint64 start = co_await resumeMs(state, episode);
    if (guard.gone())
        co_return;
    PlayerRequest request;
    request.entry = episode;
    request.resumeMs = start;
    request.channelIndex = 0;
    request.series = series.name();
    request.hasNext = i + 1 < episodes.size();
    if (request.hasNext) {
        // The player page closes itself before it runs this; the shell outlives every page.
        // The next episode follows whatever became of the screen that started the first.
        request.onNext = [state, navigator, series, episodes, i]() {
            runDetached(playAt(state, navigator, nullptr, series, episodes, i + 1));
        };
    }
    navigator->openPlayer(std::move(request));
}

QCoro::Task<void> playEpisodeOf(AppState* state, Navigator* navigator, QPointer<QObject> owner, Entry series, Episode chosen) {
    const Guard guard(navigator, owner);
    QList<Episode> episodes;
    // The handle outlives a logout during the wait and then ends with "session ended".
    if (const ProviderSession provider = state->provider(); provider.active() && !series.seriesId().isEmpty()) {
        try {
            QCoro::Task<QList<Episode>> asking = provider.episodes(series.seriesId());
            episodes = co_await std::move(asking);
        } catch (...) {
            Log::write(QStringLiteral("episodes unavailable: ") + crash::describe(std::current_exception()));
            episodes.clear();
        }
    }
    if (guard.gone())
        co_return;
    int at = -1;
    for (int i = 0; i < episodes.size() && at < 0; ++i) {
        if (episodes[i].url == chosen.url)
            at = i;
    }
    if (at < 0) {
        // Without its list the chosen episode plays alone.
        episodes = QList<Episode>{chosen};
        at = 0;
    }
    co_await playAt(state, navigator, owner, series, episodes, at);
}

QCoro::Task<void> playEntry(AppState* state, Navigator* navigator, QPointer<QObject> owner, Entry entry, QList<Entry> channels) {
    const Guard guard(navigator, owner);
    if (entry.kind() == Kind::series && !entry.seriesId().isEmpty()) {
        const std::optional<Episode> episode = co_await navigator->pickEpisode(entry);
        if (!episode || guard.gone())
            co_return;
        co_await playEpisodeOf(state, navigator, owner, entry, *episode);
        co_return;
    }
    if (entry.kind() == Kind::live) {
        // A channel kept elsewhere (favourites, recent channels) plays as the catalogue knows it: for an
        // account, its stream id decides the address the player builds.
        const EntryList& live = state->library().live();
        if (const int known = library::positionOfUrl(live, entry.url()); known >= 0)
            entry = live[known];
    }
    const qint64 start = entry.kind() == Kind::live ? 0 : co_await resumeMs(state, entry);
    if (guard.gone())
        co_return;
    PlayerRequest request;
    request.entry = entry;
    request.resumeMs = start;
    request.channelIndex = 0;
    if (entry.kind() == Kind::live) {
        const int position = library::positionOfUrl(channels, entry.url());
        if (position >= 0) {
            request.channels = std::move(channels);
            request.channelIndex = position;
        }
    }
    request.hasNext = false;
    navigator->openPlayer(std::move(request));
}

} // namespace

QCoro::Task<void> PlayService::play(Entry entry, QList<Entry> channels) const {
    // The task holds copies, never this object: callers make a service on the spot.
    return playEntry(_state, _navigator, _owner, std::move(entry), std::move(channels));
}

void PlayService::replay(Entry channel, EpgItem programme, QList<Entry> channels) const {
    const EntryList& live = _state->library().live();
    if (const int known = library::positionOfUrl(live, channel.url()); known >= 0)
        channel = live[known];
    PlayerRequest request;
    request.entry = channel;
    request.channelIndex = 0;
    if (const int position = library::positionOfUrl(channels, channel.url()); position >= 0) {
        request.channels = std::move(channels);
        request.channelIndex = position;
    }
    request.catchup = std::move(programme);
    _navigator->openPlayer(std::move(request));
}

QCoro::Task<void> PlayService::playEpisode(Entry series, Episode episode) const {
    return playEpisodeOf(_state, _navigator, _owner, std::move(series), std::move(episode));
}
