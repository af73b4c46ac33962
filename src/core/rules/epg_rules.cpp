/*
 * Answers time questions about programme lists, builds replay addresses, filters the guide's
 * channels and schedules programme fetches. The lasting state sits in FetchQueue: ensure() either
 * starts a fetch or parks the id, answer() and abandon() free the slot, and _drain() then starts
 * parked ids. The owner must end each started fetch with one of those two calls, or its slot stays
 * taken.
 */
#include "core/rules/epg_rules.h"

#include "core/m3u/m3u_catchup.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace epg {

// A programme covers its start second but not its end: with 100–200 and 200–300, now 200 gives
// index 1.
int nowIndex(const QList<EpgItem>& items, qint64 now) {
    for (int i = 0; i < items.size(); ++i) {
        const EpgItem& item = items[i];
        if (item.start <= now && (item.end == 0 || item.end > now))
            return i;
    }
    return -1;
}

// Takes the first match in list order, which is the soonest programme only if the list is sorted
// by start.
int nextIndex(const QList<EpgItem>& items, qint64 now) {
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].start > now)
            return i;
    }
    return -1;
}

double progress(const EpgItem& item, qint64 now) {
    // This also keeps the division away from zero and covers open-ended items (end 0).
    if (item.end <= item.start)
        return 0.0;
    return std::clamp(double(now - item.start) / double(item.end - item.start), 0.0, 1.0);
}

Airing airing(const EpgItem& item, qint64 now) {
    if (item.start <= now && (item.end == 0 || item.end > now))
        return Airing::now;
    // Without the lower bound, an open-ended programme that has yet to start would count as past,
    // as its end is 0.
    if (item.end >= 1 && item.end < now)
        return Airing::past;
    return Airing::later;
}

QString clock(qint64 t) {
    if (t < 1)
        return QString();
    return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("HH:mm"));
}

QString timeRange(const EpgItem& item) {
    if (item.start >= item.end)
        return QString();
    return QStringLiteral("  ·  ") + clock(item.start) + QStringLiteral("–") + clock(item.end);
}

QString timeshiftUrl(const QString& liveUrl, const EpgItem& item) {
    // The digits and one extension must end the address; anything after them, such as a query
    // string, means no match.
    static const QRegularExpression pattern(QStringLiteral("^(.*)/live/([^/]+)/([^/]+)/(\\d+)\\.\\w+$"));
    const QRegularExpressionMatch match = pattern.match(liveUrl);
    if (!match.hasMatch())
        return QString();
    // 5400 seconds give 90; without a usable end, an hour is asked for.
    const qint64 minutes = item.start < item.end ? (item.end - item.start) / 60 : 60;
    // Providers read the stamp as the server's wall clock, which is the viewer's local time here.
    const QString stamp = QDateTime::fromSecsSinceEpoch(item.start).toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    return match.captured(1) + QStringLiteral("/timeshift/") + match.captured(2) + QLatin1Char('/') +
           match.captured(3) + QLatin1Char('/') + QString::number(minutes) + QLatin1Char('/') + stamp +
           QLatin1Char('/') + match.captured(4) + QStringLiteral(".ts");
}

QString catchupUrl(const Entry& channel, const EpgItem& item, qint64 now) {
    if (channel.catchup().isEmpty())
        return timeshiftUrl(channel.url(), item);
    const m3u::CatchupProgramme programme{item.start, item.end, item.catchupId};
    return m3u::catchupUrl(channel.url(), m3u::Catchup::unpack(channel.catchup()), programme, now).url;
}

QList<int> filterChannels(const QList<Entry>& live, const ChannelFilter& filter,
                          const std::function<const QList<EpgItem>*(const QString&)>& cached) {
    const QString q = filter.query.trimmed().toLower();
    QList<int> rows;
    rows.reserve(live.size());
    for (int i = 0; i < live.size(); ++i) {
        const Entry& entry = live[i];
        const QList<EpgItem>* programmes = cached(programmeKey(entry));
        // The name is tried first, so titles are lower-cased and searched only when it misses.
        if (!q.isEmpty() && !entry.nameLower().contains(q)) {
            const bool inProgrammes =
                filter.searchProgrammes && programmes &&
                std::any_of(programmes->begin(), programmes->end(),
                            [&q](const EpgItem& item) { return item.title.toLower().contains(q); });
            if (!inProgrammes)
                continue;
        }
        // Applies to name matches too; a list that is not cached (null) and an empty one count
        // alike.
        if (filter.hideNoEpg && (!programmes || programmes->isEmpty()))
            continue;
        rows.append(i);
    }
    return rows;
}

void FetchQueue::ensure(const QString& id) {
    if (id.isEmpty() || _cache.contains(id) || _inFlight.contains(id) || _waiting.contains(id))
        return;
    // _queue keeps the order of the waiting ids and _waiting answers lookups, so both must change
    // together.
    if (_inFlight.size() >= kMaxInFlight) {
        _queue.append(id);
        _waiting.insert(id);
        return;
    }
    _take(id);
}

void FetchQueue::put(const QString& id, const QList<EpgItem>& items) {
    // A refreshed id keeps its place in the eviction order.
    if (!_cache.contains(id))
        _order.push_back(id);
    _cache.insert(id, items);
    while (qsizetype(_order.size()) > _limit) {
        _cache.remove(_order.front());
        _order.pop_front();
    }
}

void FetchQueue::forget() {
    _cache.clear();
    _order.clear();
    _queue.clear();
    _waiting.clear();
}

void FetchQueue::_take(const QString& id) {
    // Marked before the call: should _start answer at once, answer() would ignore an id that is
    // not in flight.
    _inFlight.insert(id);
    _start(id);
}

void FetchQueue::answer(const QString& id, const QList<EpgItem>& items) {
    if (!_inFlight.remove(id))
        return;
    _cache.insert(id, items);
    _order.push_back(id);
    while (qsizetype(_order.size()) > _limit) {
        _cache.remove(_order.front());
        _order.pop_front();
    }
    _drain();
}

void FetchQueue::abandon(const QString& id) {
    if (_inFlight.remove(id))
        _drain();
}

void FetchQueue::_drain() {
    while (!_queue.isEmpty() && _inFlight.size() < kMaxInFlight) {
        const QString id = _queue.takeLast();
        // Must happen before ensure(), which returns early for a waiting id and would lose the
        // request.
        _waiting.remove(id);
        if (!_cache.contains(id) && !_inFlight.contains(id))
            ensure(id);
    }
}

// Trims nothing itself; a lowered limit takes effect at the next put() or answer().
void FetchQueue::setCacheLimit(int limit) { _limit = std::max(limit, kCacheLimit); }

// The pointer leads into the cache, so use it before the cache changes again. Null means not
// cached, whereas an empty list is a stored result.
const QList<EpgItem>* FetchQueue::cached(const QString& id) const {
    const auto it = _cache.constFind(id);
    return it == _cache.constEnd() ? nullptr : &*it;
}

} // namespace epg
