/*
 * Arithmetic on epoch seconds for the guide: seconds to pixels and back, finding and merging
 * programmes in a row, and local calendar marks. Nothing here keeps state, and only merge changes
 * the row it is given. Rows must be in start order; a programme's end second already lies outside
 * it.
 */
#include "core/rules/timeline_rules.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace timeline {

// Integer division truncates toward zero, so negative times are rounded down by hand: -1 and
// -21600 give slice -1, -21601 gives -2.
qint64 sliceOf(qint64 t) { return t >= 0 ? t / kSlice : -((-t + kSlice - 1) / kSlice); }

double Axis::x(qint64 t) const {
    const double d = double(t - origin) * pxPerSecond;
    return rtl ? left + width - d : left + d;
}

qint64 Axis::time(double at) const {
    const double d = rtl ? left + width - at : at - left;
    return origin + qint64(std::floor(d / pxPerSecond));
}

std::pair<double, double> Axis::span(qint64 from, qint64 to) const { return {x(from), x(to)}; }

int blockAt(const QList<EpgItem>& items, qint64 at) {
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < items.size(); ++i) {
        const EpgItem& item = items[i];
        if (item.start <= at && at < item.end)
            return i;
        // The +1 follows from the exclusive end: at 100, a programme that ended at 100 is 1 away.
        // On a tie the earlier one stays.
        const qint64 distance = at < item.start ? item.start - at : at - item.end + 1;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

int stepFrom(const QList<EpgItem>& items, qint64 at, int step) {
    if (items.isEmpty() || step == 0)
        return -1;
    int running = -1;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].start <= at && at < items[i].end)
            running = i;
    if (running >= 0) {
        const int to = running + step;
        return to >= 0 && to < items.size() ? to : -1;
    }
    // In a gap: the first step goes to the programme on that side of it.
    if (step > 0) {
        // The first programme after the gap already uses up one step, hence step - 1.
        for (int i = 0; i < items.size(); ++i)
            if (items[i].start > at)
                return i + step - 1 < items.size() ? i + step - 1 : -1;
        return -1;
    }
    for (int i = int(items.size()) - 1; i >= 0; --i)
        if (items[i].end <= at)
            return i + step + 1 >= 0 ? i + step + 1 : -1;
    return -1;
}

void merge(QList<EpgItem>& row, const QList<EpgItem>& more) {
    if (more.isEmpty())
        return;
    for (const EpgItem& item : more) {
        const auto at = std::lower_bound(row.begin(), row.end(), item.start,
                                         [](const EpgItem& a, qint64 start) { return a.start < start; });
        if (at != row.end() && at->start == item.start)
            continue;
        row.insert(at, item);
    }
}

qint64 dayStart(qint64 now, int days) {
    // Days are added to the date, not as 86400 seconds, so a change of clocks still gives
    // midnight.
    const QDate day = QDateTime::fromSecsSinceEpoch(now).date().addDays(days);
    return QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
}

qint64 tonight(qint64 now) {
    return QDateTime(QDateTime::fromSecsSinceEpoch(now).date(), QTime(20, 0)).toSecsSinceEpoch();
}

qint64 nextMark(qint64 t, qint64 step) {
    // Counted on the wall clock, so zones half an hour off the hour still mark :00 and :30.
    const qint64 offset = QDateTime::fromSecsSinceEpoch(t).offsetFromUtc();
    const qint64 wall = t + offset;
    // % keeps the sign of its left side: for wall -100 and step 1800, rest becomes 1700 and the
    // mark 0.
    const qint64 rest = ((wall % step) + step) % step;
    return (rest == 0 ? wall : wall + step - rest) - offset;
}

} // namespace timeline
