// The timeline's keys, pointer, wheel and context menu.
#include "views/guide_timeline.h"

#include "core/i18n/strings.h"
#include "theme/icons.h"
#include "widgets/context_menu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Times here are Unix-style counts of seconds, so this is 30 minutes. It is also how far the focus
// moves where a row has no programme to step to.
constexpr qint64 kHalfHour = 1800;
// How far one wheel notch moves the time or the rows.
constexpr qint64 kWheelStep = kHalfHour;
constexpr int kWheelRows = 3;
// Jumps put the time asked for a little after the leading edge, so what runs up to it shows too.
constexpr qint64 kLeadIn = kHalfHour;

// The end is exclusive: when one programme ends at 20:00 and the next starts at 20:00, only the
// second counts as on air at 20:00.
bool airingAt(const EpgItem& item, qint64 now) { return item.start <= now && now < item.end; }

} // namespace

void GuideTimeline::keyPressEvent(QKeyEvent* event) {
    // The arrows follow what the viewer sees: right to left, the left arrow goes later in time.
    const int later = isRightToLeft() ? -1 : 1;
    // Each key only moves the focus or the view, or emits a signal; playing, replaying and
    // reminding are left to whoever is connected.
    switch (event->key()) {
    case Qt::Key_Left:
        _moveAcross(-later);
        break;
    case Qt::Key_Right:
        _moveAcross(later);
        break;
    case Qt::Key_Up:
        _moveDown(-1);
        break;
    case Qt::Key_Down:
        _moveDown(1);
        break;
    case Qt::Key_PageUp:
        _moveDown(-_visibleRowCount());
        break;
    case Qt::Key_PageDown:
        _moveDown(_visibleRowCount());
        break;
    case Qt::Key_Home:
        jumpToNow();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A row whose programmes are unknown at the focus still plays its channel. The check comes
        // first because channelAt() indexes _rows directly.
        if (!_rows.isEmpty()) {
            if (const std::optional<EpgItem> item = focused())
                _activate(_focusRow, *item);
            else
                emit playRequested(channelAt(_focusRow));
        }
        break;
    case Qt::Key_I:
        if (const std::optional<EpgItem> item = focused())
            emit infoRequested(channelAt(_focusRow), *item);
        break;
    case Qt::Key_R:
        // The comparison is strict, so a programme starting this very second no longer takes a
        // reminder.
        if (const std::optional<EpgItem> item = focused(); item && item->start > _clock())
            emit reminderRequested(channelAt(_focusRow), *item);
        break;
    // Other keys go to the base class, and the return skips accept() below so that the base
    // class's verdict on the event stands.
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Steps through the programmes already read for the focused row. Without any, or when stepFrom()
// gives a negative index, the focus moves by half an hour instead, say from 20:00 to 20:30, so the
// keys still work across gaps and rows not read yet.
void GuideTimeline::_moveAcross(int step) {
    if (_rows.isEmpty())
        return;
    const QList<EpgItem>* items = programmesOf(_focusRow);
    const int to = items ? timeline::stepFrom(*items, _focusAt, step) : -1;
    if (to >= 0) {
        // With the view starting at 20:00, a film from 19:30 to 21:00 puts the focus at 20:00 and
        // not 19:30, which _ensureFocusVisible() would answer by scrolling the view back.
        const EpgItem& item = (*items)[to];
        // A programme that began before the leading edge keeps the focus where it is seen.
        _focusAt = item.start < _viewStart && item.end > _viewStart ? _viewStart : item.start;
    } else {
        _focusAt += step * kHalfHour;
    }
    _ensureFocusVisible();
    viewport()->update();
}

// Changes only the row. _focusAt stays, so the focus lands on whatever runs at the same time on
// the other channel.
void GuideTimeline::_moveDown(int rows) {
    if (_rows.isEmpty())
        return;
    // Moves past either end stop at the first or last row. The clamp needs at least one row, or
    // its upper bound would be -1, below the lower one.
    _focusRow = std::clamp(_focusRow + rows, 0, int(_rows.size()) - 1);
    _ensureFocusVisible();
    viewport()->update();
}

// Scrolls down or up by the least that shows the whole focused row, and moves the time only if the
// focus has left the sight.
void GuideTimeline::_ensureFocusVisible() {
    const TimelineStyle& s = kTimelineStyle;
    QScrollBar* v = verticalScrollBar();
    // Position within the full list, not the viewport. Row 10 lies at 640; with a grid 500 high
    // and the bar at 0, its lower edge 704 is out of sight and the bar goes to 204.
    const int y = _focusRow * s.rowHeight;
    const int height = _gridRect().height();
    if (y < v->value())
        v->setValue(y);
    else if (y + s.rowHeight > v->value() + height)
        v->setValue(y + s.rowHeight - height);
    // viewEnd() is already outside the sight, hence the >= on that side.
    if (_focusAt < _viewStart || _focusAt >= viewEnd())
        _setViewStart(timeline::nextMark(_focusAt - kHalfHour + 1, kHalfHour));
}

// Moves the focus along with the view, so the arrow keys go on from the time jumped to. The
// focused row is left as it is.
void GuideTimeline::jumpTo(qint64 t) {
    _focusAt = t;
    _updateBars();
    _setViewStart(timeline::nextMark(t - kLeadIn - kHalfHour + 1, kHalfHour));
    viewport()->update();
}

void GuideTimeline::jumpToNow() { jumpTo(_clock()); }

void GuideTimeline::jumpToTonight() { jumpTo(timeline::tonight(_clock())); }

void GuideTimeline::jumpToDay(int days) {
    const qint64 now = _clock();
    // Today's page opens at now; another day at its morning.
    jumpTo(days == 0 ? now : timeline::dayStart(now, days) + 6 * 3600);
}

// The order of the tests decides: on air plays live, finished and replayable replays, and what
// remains, future programmes and past ones without a replay, shows its information. _canReplay may
// be unset, and calling an empty std::function throws, so it is tested first.
void GuideTimeline::_activate(int row, const EpgItem& item) {
    const Entry& channel = channelAt(row);
    const qint64 now = _clock();
    if (airingAt(item, now))
        emit playRequested(channel);
    else if (item.end <= now && _canReplay && _canReplay(channel, item))
        emit catchupRequested(channel, item);
    else
        emit infoRequested(channel, item);
}

// Turns a viewport position into a row and a programme index. A row of -1 means the ruler or the
// space below the last channel; a valid row with item -1 is a channel cell or a time without a
// known programme.
GuideTimeline::Hit GuideTimeline::_hitAt(const QPoint& pos) const {
    Hit hit;
    const QRect grid = _gridRect();
    const QRect channels = _channelRect();
    // Without this test, a position over the ruler would yield a row scrolled out of sight behind
    // it, or row 0 through division rounding towards zero.
    if (pos.y() < grid.top() || _rows.isEmpty())
        return hit;
    // With the grid's top at 36 and the bar at 128, y = 100 gives (100 - 36 + 128) / 64 = 3.
    const int row = (pos.y() - grid.top() + verticalScrollBar()->value()) / kTimelineStyle.rowHeight;
    if (row < 0 || row >= _rows.size())
        return hit;
    hit.row = row;
    if (channels.contains(pos)) {
        hit.channel = true;
        return hit;
    }
    if (const QList<EpgItem>* items = programmesOf(row)) {
        const qint64 t = axis().time(pos.x());
        // The index is valid only for the list as it is now, so callers use it at once. Where
        // programmes overlap, the last match in the list is kept.
        for (int i = 0; i < items->size(); ++i)
            if ((*items)[i].start <= t && t < (*items)[i].end)
                hit.item = i;
    }
    return hit;
}

void GuideTimeline::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    // An hour is 300 pixels wide, so one pixel stands for 12 seconds.
    const double secondsPerPixel = 3600.0 / kTimelineStyle.hourWidth;
    // The sign is the reverse of the one in keyPressEvent(): the content follows the fingers, so
    // left to right a positive delta goes back in time.
    const int later = isRightToLeft() ? 1 : -1;
    if (!pixels.isNull()) {
        // A touchpad scrolls both ways at once, by what the fingers moved.
        _setViewStart(_viewStart + later * qint64(pixels.x() * secondsPerPixel));
        verticalScrollBar()->setValue(verticalScrollBar()->value() - pixels.y());
    } else if ((event->modifiers() & Qt::ShiftModifier) || angle.x() != 0) {
        // Qt reports 120 units for a notch of a common wheel. A sideways delta wins over the
        // vertical one; left to right, 240 is two notches and moves the view an hour earlier.
        const int notches = (angle.x() != 0 ? angle.x() : angle.y()) / 120;
        _setViewStart(_viewStart + later * notches * kWheelStep);
    } else {
        // One notch of 120 moves three rows of 64, which is 192 pixels.
        verticalScrollBar()->setValue(verticalScrollBar()->value() -
                                      angle.y() / 120 * kWheelRows * kTimelineStyle.rowHeight);
    }
    event->accept();
}

// A press only notes where things stood; whether it is a click or a drag is settled by the moves
// and the release that follow.
void GuideTimeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    _pressed = true;
    _dragging = false;
    _pressAt = event->position().toPoint();
    _dragV = verticalScrollBar()->value();
    _dragStart = _viewStart;
    event->accept();
}

void GuideTimeline::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed)
        return;
    const QPoint moved = event->position().toPoint() - _pressAt;
    // Less than 6 pixels of movement, across and down added up, still counts as a click. Once a
    // drag has begun, coming back near the start does not undo it.
    if (!_dragging && moved.manhattanLength() < kTimelineStyle.dragSlop)
        return;
    // Dragging pulls the guide along under the pointer.
    _dragging = true;
    // Both axes are worked out from the values noted at the press, not from the previous move, so
    // rounding does not add up during a long drag.
    verticalScrollBar()->setValue(_dragV - moved.y());
    const double secondsPerPixel = 3600.0 / kTimelineStyle.hourWidth;
    const int later = isRightToLeft() ? 1 : -1;
    // Left to right, pulling 50 pixels to the right shows a time 600 seconds earlier.
    _setViewStart(_dragStart + later * qint64(moved.x() * secondsPerPixel));
    event->accept();
}

void GuideTimeline::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressed || event->button() != Qt::LeftButton)
        return;
    _pressed = false;
    // The end of a drag must not play or open whatever lies under the pointer.
    if (_dragging) {
        _dragging = false;
        return;
    }
    const Hit hit = _hitAt(event->position().toPoint());
    if (hit.row < 0)
        return;
    _focusRow = hit.row;
    if (hit.channel) {
        viewport()->update();
        emit playRequested(channelAt(hit.row));
        return;
    }
    // The focus takes the time under the pointer even where no programme is known, so the arrows
    // continue from there.
    _focusAt = axis().time(event->position().x());
    viewport()->update();
    // An item index of 0 or more means _hitAt() found it in this row's list, so programmesOf() is
    // not null here.
    if (hit.item >= 0)
        _activate(hit.row, (*programmesOf(hit.row))[hit.item]);
    event->accept();
}

void GuideTimeline::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint pos = event->pos();
    const Hit hit = _hitAt(pos);
    // The menu belongs to a programme, so the channel cell and empty stretches open none.
    if (hit.row < 0 || hit.item < 0)
        return;
    _focusRow = hit.row;
    _focusAt = axis().time(pos.x());
    viewport()->update();
    _showMenu(hit.row, (*programmesOf(hit.row))[hit.item], event->globalPos());
    event->accept();
}

void GuideTimeline::_showMenu(int row, const EpgItem& item, const QPoint& globalPos) {
    const Strings s = Strings::of();
    // The channel is copied, and the actions capture channel and item by value, because they may
    // run after the lists behind these references have changed.
    const Entry channel = channelAt(row);
    const qint64 now = _clock();
    QList<ContextMenuAction> actions;
    // The pointer turns null when the timeline is destroyed, so an action chosen after that does
    // nothing.
    QPointer<GuideTimeline> self(this);
    if (airingAt(item, now))
        actions.append({s.t(QStringLiteral("timeline.watch")), glyph::play, [self, channel]() {
                            if (self)
                                emit self->playRequested(channel);
                        }});
    else if (item.end <= now && _canReplay && _canReplay(channel, item))
        actions.append({s.t(QStringLiteral("timeline.replay")), glyph::history, [self, channel, item]() {
                            if (self)
                                emit self->catchupRequested(channel, item);
                        }});
    if (item.start > now)
        actions.append({s.t(QStringLiteral("timeline.remind")), glyph::alarm, [self, channel, item]() {
                            if (self)
                                emit self->reminderRequested(channel, item);
                        }});
    // Information is offered whatever the time, so the menu has at least one entry.
    actions.append({s.t(QStringLiteral("timeline.info")), glyph::info, [self, channel, item]() {
                        if (self)
                            emit self->infoRequested(channel, item);
                    }});
    showContextMenu(this, actions, globalPos);
}

