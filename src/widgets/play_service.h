#pragma once

#include "core/xtream/models.h"
#include "core/xtream/xtream_client.h"

#include <QList>

#include <qcoro/qcorotask.h>

class AppState;
class Navigator;
class QObject;

// How every screen starts playback, so that all of them behave alike: a series asks for its episode
// first; films and episodes resume where the viewer left them; an episode is followed by the next one
// of its list; a live channel zaps through the channels it was opened from. What runs when the player
// closes is the shell's business, not the caller's.
class PlayService {
public:
    // With an `owner` (the screen that asks), nothing opens once the owner is gone during a wait.
    PlayService(AppState* state, Navigator* navigator, QObject* owner = nullptr)
        : _state(state), _navigator(navigator), _owner(owner) {}

    // Plays `entry`; `channels` is the list a live channel was opened from (none: it cannot zap).
    // The task ends once the player was asked to open, or when the viewer picked no episode.
    QCoro::Task<void> play(Entry entry, QList<Entry> channels = {}) const;
    // Plays one episode of `series` (already chosen), followed by the rest of the series' list.
    QCoro::Task<void> playEpisode(Entry series, Episode episode) const;
    // Replays a past programme of a live channel from its archive; the live stream plays when the
    // channel gives no catch-up address for it.
    void replay(Entry channel, EpgItem programme, QList<Entry> channels = {}) const;

private:
    AppState* _state;
    Navigator* _navigator;
    QObject* _owner;
};
