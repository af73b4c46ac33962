#pragma once

#include "core/xtream/xtream_client.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>

// Pure rules of programme information: now and next, progress, clock texts, catch-up addresses, and
// the guide's channel list. The player and the guide share them; times are Unix seconds.
namespace epg {

// The index of the first item that has started by `now` and has not ended (end 0: open-ended); -1 when none.
int nowIndex(const QList<EpgItem>& items, qint64 now);
// The index of the first item that starts after `now`; -1 when none.
int nextIndex(const QList<EpgItem>& items, qint64 now);
// How far a programme has run, within 0..1; 0 when its end is not after its start.
double progress(const EpgItem& item, qint64 now);

enum class Airing { now, past, later };
// Airing now (started, end 0 or later), past (ended: end at least 1 and before now) or later.
Airing airing(const EpgItem& item, qint64 now);

// "HH:mm" of a Unix second in local time; "" below 1.
QString clock(qint64 t);
// "  ·  HH:mm–HH:mm" when the programme's start is before its end, else "".
QString timeRange(const EpgItem& item);

// The catch-up address of a programme on a live channel address of the form
// <base>/live/<user>/<password>/<digits>.<ext>; "" when the address has another form.
// The stamp is the programme's start in local time.
QString timeshiftUrl(const QString& liveUrl, const EpgItem& item);

// The address that replays a programme of a live channel at `now`: by the playlist's catch-up
// statement when the channel carries one, else by the account's timeshift form; "" when neither
// gives one.
QString catchupUrl(const Entry& channel, const EpgItem& item, qint64 now);

// The key the guide keeps a channel's programme under: every channel has one, with or without a
// provider stream id (playlist channels have none).
inline QString programmeKey(const Entry& channel) { return channel.uid(); }

// The guide's channel list: indexes into `live` of the channels that match the query (trimmed,
// lower-cased, in the name or, with `searchProgrammes`, in any cached programme title) and, with
// `hideNoEpg`, that have a cached non-empty programme list.
struct ChannelFilter {
    QString query;
    bool searchProgrammes = false;
    bool hideNoEpg = false;
};
QList<int> filterChannels(const QList<Entry>& live, const ChannelFilter& filter,
                          const std::function<const QList<EpgItem>*(const QString& streamId)>& cached);

// The guide's programme cache: at most 4 fetches at a time, the newest waiting request first, at most
// `cacheLimit` channels kept (the earliest filled goes first). Fetching itself is the owner's: `start`
// is called for each request that takes a slot, and the owner reports every answer with `answer`.
class FetchQueue {
public:
    static constexpr int kMaxInFlight = 4;
    static constexpr int kCacheLimit = 400;

    explicit FetchQueue(std::function<void(const QString& id)> start) : _start(std::move(start)) {}

    // Makes sure the programme of a channel is cached or on its way; nothing for an empty id.
    void ensure(const QString& id);
    // Caches a programme read some other way (a stored guide); a fetch under way for it still ends.
    void put(const QString& id, const QList<EpgItem>& items);
    // Forgets every cached programme and every waiting request (the guide behind them changed);
    // fetches under way still end with answer() or abandon().
    void forget();
    // Stores an answer (an empty list when the fetch failed), drops the oldest entries over the limit,
    // then hands free slots to waiting requests, newest first.
    void answer(const QString& id, const QList<EpgItem>& items);
    // A fetch that ended without an answer to keep (the session moved on): frees its slot only.
    void abandon(const QString& id);

    // The limit rises while a whole-list filter needs every channel cached; it never falls below 400.
    void setCacheLimit(int limit);
    int cacheLimit() const { return _limit; }

    const QList<EpgItem>* cached(const QString& id) const;
    bool isCached(const QString& id) const { return _cache.contains(id); }
    bool isPending(const QString& id) const { return _inFlight.contains(id) || _waiting.contains(id); }
    int inFlight() const { return int(_inFlight.size()); }
    int waiting() const { return int(_queue.size()); }
    int cachedCount() const { return int(_cache.size()); }

private:
    void _take(const QString& id);
    void _drain();

    std::function<void(const QString&)> _start;
    QHash<QString, QList<EpgItem>> _cache;
    QSet<QString> _inFlight;
    QList<QString> _queue;
    QSet<QString> _waiting;
    std::deque<QString> _order;
    int _limit = kCacheLimit;
};

} // namespace epg
