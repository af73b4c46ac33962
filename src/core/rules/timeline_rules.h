#pragma once

#include "core/xtream/xtream_client.h"

#include <QList>
#include <QtGlobal>

// Pure rules of the guide's timeline: where a time lies on the time axis (either direction), which
// programme a move lands on, the day marks, and the slices of time the store is read in.
namespace timeline {

// The store is read per channel in slices of this length, aligned to the epoch.
constexpr qint64 kSlice = 6 * 3600;

// The slice a second lies in (slices before 1970 included).
qint64 sliceOf(qint64 t);

// Time across: `origin` sits at the leading edge of [left, left + width); later times lie further
// from it, to the right, or to the left when `rtl`.
struct Axis {
    qint64 origin = 0;
    double pxPerSecond = 0;
    int left = 0;
    int width = 0;
    bool rtl = false;

    double x(qint64 t) const;
    qint64 time(double x) const;
    // The horizontal extent of [from, to) on the axis, leading side first in time.
    std::pair<double, double> span(qint64 from, qint64 to) const;
};

// The programme a vertical move lands on: the one running at `at`, else the nearest by time; -1 for
// an empty row. `items` are in start order.
int blockAt(const QList<EpgItem>& items, qint64 at);
// The programme `step` places after (or before, negative) the one running at `at`; when none runs
// there, the first to start after it (or the last to end before it). -1 when there is none.
int stepFrom(const QList<EpgItem>& items, qint64 at, int step);

// Adds programmes read for another slice to a row, in start order; a programme already there (same
// start) is kept once.
void merge(QList<EpgItem>& row, const QList<EpgItem>& more);

// Local midnight of the day `days` after the local day of `now`.
qint64 dayStart(qint64 now, int days);
// 20:00 local time of the local day of `now`.
qint64 tonight(qint64 now);
// The first local half or full hour (`step` seconds) at or after `t`, as a wall clock counts them.
qint64 nextMark(qint64 t, qint64 step);

} // namespace timeline
