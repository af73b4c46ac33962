/*
 * Draws channels as rows and programmes as blocks along a time axis, and reads the programmes as
 * they come into sight. Scrolling, resizing and showing start a zero-length timer, which runs
 * _want; that asks the loader for the missing rows and time slices, and _load merges the answers
 * into _cache and repaints if they are in sight. Painting takes programmes from the cache and
 * starts no reads. _viewStart, in epoch seconds, is the left-out half of the horizontal bar's
 * value, which counts minutes from the first day, so the two must be changed together.
 */
#include "views/guide_timeline.h"

#include "core/i18n/strings.h"
#include "core/platform/async.h"
#include "core/platform/crash.h"
#include "core/platform/log.h"
#include "core/rules/epg_rules.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "widgets/image_loader.h"
#include "widgets/poster_image.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

struct TimelineText {
    TextLook number{11, QFont::Bold, TextTone::muted};
    TextLook name{12.5, QFont::DemiBold};
    TextLook title{12, QFont::Medium};
    TextLook time{10.5, QFont::Normal, TextTone::muted};
    TextLook ruler{11, QFont::DemiBold, TextTone::muted};
};
constexpr TimelineText kText{};

constexpr qint64 kHalfHour = 1800;
// The current-time line moves on its own.
constexpr int kTickMs = 30 * 1000;

QFont fontOf(const TextLook& look) { return appFont(look.pointSize, look.weight); }

qint64 wallClock() { return QDateTime::currentSecsSinceEpoch(); }

// The end is exclusive, so at 21:00 sharp the programme ending then is over and the one starting
// then is on air.
bool airingAt(const EpgItem& item, qint64 now) { return item.start <= now && now < item.end; }

} // namespace

GuideTimeline::GuideTimeline(Loader loader, QWidget* parent)
    : QAbstractScrollArea(parent), _loader(std::move(loader)), _clock(wallClock) {
    setObjectName(QStringLiteral("guideTimeline"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Bars that came and went would change the size of the viewport, from which their own ranges
    // are worked out.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _tick.setInterval(kTickMs);
    // The tick only repaints; paintEvent asks the clock again and places the line anew. The view
    // itself does not scroll along.
    connect(&_tick, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    // With an interval of 0 the timer fires once control is back in the event loop, so a burst of
    // scroll steps ends in one round of requests.
    _soon.setSingleShot(true);
    _soon.setInterval(0);
    connect(&_soon, &QTimer::timeout, this, [this]() {
        _want();
        _wantLogos();
    });
    connect(&ImageLoader::instance(), &ImageLoader::imageReady, viewport(), qOverload<>(&QWidget::update));
    followLanguage(this, [this]() { _retranslate(); });
    followTheme(this, [this]() { viewport()->update(); });
    _retranslate();
    jumpToNow();
}

// The loader holds this widget as the key for its wanted pictures, so that entry is given up
// before the address becomes invalid.
GuideTimeline::~GuideTimeline() {
    _soon.stop();
    ImageLoader::instance().release(this);
}

// Lists that share the same storage are taken as equal, which avoids comparing every channel. The
// cache is kept on a change: it goes by programme key, not by row, so channels that return need no
// new read.
void GuideTimeline::setChannels(const EntryList& live, const QList<int>& rows) {
    if (rows == _rows && live.constData() == _live.constData() && live.size() == _live.size())
        return;
    _live = live;
    _rows = rows;
    // Shrinking from 5 rows to 3 moves a focus on row 4 to row 2; with no rows it rests at 0.
    _focusRow = std::clamp(_focusRow, 0, std::max(0, int(_rows.size()) - 1));
    _updateBars();
    viewport()->update();
    _soon.start();
}

void GuideTimeline::setClock(std::function<qint64()> clock) {
    _clock = std::move(clock);
    jumpToNow();
}

void GuideTimeline::setCanReplay(ProgrammeTest test) {
    _canReplay = std::move(test);
    viewport()->update();
}

void GuideTimeline::setReminded(ProgrammeTest test) {
    _reminded = std::move(test);
    viewport()->update();
}

void GuideTimeline::setDays(int back, int ahead) {
    // Taken before _updateBars, which can pull _viewStart into the new span. Asking for the old
    // moment afterwards keeps the view where it was, or at the nearest end if that day is no
    // longer covered.
    const qint64 keep = _viewStart;
    _daysBack = std::max(0, back);
    _daysAhead = std::max(0, ahead);
    _updateBars();
    _setViewStart(keep);
}

void GuideTimeline::reload() {
    // Reads under way finish but land nowhere: their generation is gone.
    ++_generation;
    _cache.clear();
    _pending.clear();
    // Older reads return before they reach the decrement, so the count has to restart from zero
    // here.
    _inFlight = 0;
    viewport()->update();
    _soon.start();
}

// The first second past the right amount of time for the grid's width. With an hourWidth of 300, a
// grid 900 wide covers 10800 seconds; a fraction is rounded up so the last pixel is covered.
qint64 GuideTimeline::viewEnd() const {
    const int width = _gridRect().width();
    return _viewStart + qint64(std::ceil(width * 3600.0 / kTimelineStyle.hourWidth));
}

timeline::Axis GuideTimeline::axis() const {
    const QRect grid = _gridRect();
    return timeline::Axis{_viewStart, kTimelineStyle.hourWidth / 3600.0, grid.left(), grid.width(), isRightToLeft()};
}

// What remains beside the channel column and below the ruler. Right to left the column takes the
// right side, so the grid starts at 0. A viewport smaller than those two gives an empty size, not
// a negative one.
QRect GuideTimeline::_gridRect() const {
    const QRect all = viewport()->rect();
    const TimelineStyle& s = kTimelineStyle;
    const int width = std::max(0, all.width() - s.channelWidth);
    return QRect(isRightToLeft() ? 0 : s.channelWidth, s.rulerHeight, width, std::max(0, all.height() - s.rulerHeight));
}

QRect GuideTimeline::_channelRect() const {
    const QRect all = viewport()->rect();
    const TimelineStyle& s = kTimelineStyle;
    return QRect(isRightToLeft() ? all.width() - s.channelWidth : 0, s.rulerHeight, s.channelWidth,
                 std::max(0, all.height() - s.rulerHeight));
}

QRect GuideTimeline::_rulerRect() const {
    const QRect grid = _gridRect();
    return QRect(grid.left(), 0, grid.width(), kTimelineStyle.rulerHeight);
}

// Counts whole rows, unlike visibleRows, which includes those cut off at the edges. It is at least
// 1, even when the grid is lower than one row.
int GuideTimeline::_visibleRowCount() const {
    return std::max(1, _gridRect().height() / kTimelineStyle.rowHeight);
}

// First and last row at least partly in sight, both included. With rows 60 high, a scroll of 90
// and a grid 200 high, this gives 90 / 60 = 1 and 289 / 60 = 4. Without rows or height it gives -1
// twice, which the loops over rows test for with row >= 0.
std::pair<int, int> GuideTimeline::visibleRows() const {
    const int count = int(_rows.size());
    if (count == 0 || _gridRect().height() <= 0)
        return {-1, -1};
    const int top = verticalScrollBar()->value();
    const int first = std::clamp(top / kTimelineStyle.rowHeight, 0, count - 1);
    const int last = std::clamp((top + _gridRect().height() - 1) / kTimelineStyle.rowHeight, 0, count - 1);
    return {first, last};
}

// Fits both bars to the size, the rows and the days. The horizontal one counts minutes: one day
// back and one ahead make three ordinary days, or 4320 minutes, and with 180 in sight its maximum
// is 4140.
void GuideTimeline::_updateBars() {
    const qint64 now = _clock();
    const qint64 spanStart = timeline::dayStart(now, -_daysBack);
    const qint64 spanEnd = timeline::dayStart(now, _daysAhead + 1);
    const int visibleMinutes = int((viewEnd() - _viewStart) / 60);
    QScrollBar* h = horizontalScrollBar();
    {
        // Without the block, a new range could call scrollContentsBy halfway through and overwrite
        // _viewStart before the value is worked out from it.
        const QSignalBlocker block(h);
        h->setRange(0, std::max(0, int((spanEnd - spanStart) / 60) - visibleMinutes));
        h->setPageStep(std::max(1, visibleMinutes));
        h->setSingleStep(int(kHalfHour / 60));
        h->setValue(int((_viewStart - spanStart) / 60));
    }
    // Read back from the bar, since it may have limited the value, and whole minutes drop any
    // seconds.
    _viewStart = spanStart + qint64(h->value()) * 60;
    QScrollBar* v = verticalScrollBar();
    const int height = _gridRect().height();
    // This bar counts pixels and is not blocked: if the new range cuts its value, scrollContentsBy
    // runs and repaints.
    v->setRange(0, std::max(0, int(_rows.size()) * kTimelineStyle.rowHeight - height));
    v->setPageStep(std::max(1, height));
    v->setSingleStep(kTimelineStyle.rowHeight);
}

void GuideTimeline::_setViewStart(qint64 t) {
    const qint64 spanStart = timeline::dayStart(_clock(), -_daysBack);
    QScrollBar* h = horizontalScrollBar();
    // A time outside the days covered ends up at the nearest end of the bar.
    const int value = std::clamp(int((t - spanStart) / 60), h->minimum(), h->maximum());
    if (value != h->value()) {
        h->setValue(value); // scrollContentsBy follows
    } else {
        // An unchanged value sends no signal, so scrollContentsBy would not run; _viewStart is
        // brought in line with the bar here.
        _viewStart = spanStart + qint64(value) * 60;
        viewport()->update();
    }
}

// The distances are ignored and the position is read from the bar. Everything is repainted instead
// of shifted, because the channel column and the ruler stay put while the grid moves.
void GuideTimeline::scrollContentsBy(int, int) {
    const qint64 spanStart = timeline::dayStart(_clock(), -_daysBack);
    _viewStart = spanStart + qint64(horizontalScrollBar()->value()) * 60;
    viewport()->update();
    _soon.start();
}

void GuideTimeline::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    _updateBars();
    _soon.start();
}

void GuideTimeline::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    _tick.start();
    _updateBars();
    // _want does nothing while the widget is hidden, so what was put off is asked for now.
    _soon.start();
}

void GuideTimeline::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    _tick.stop();
    ImageLoader::instance().release(this);
}

void GuideTimeline::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Every rectangle is worked out from the direction when it is needed, so a repaint is enough
    // to mirror the view.
    if (event->type() == QEvent::LayoutDirectionChange)
        viewport()->update();
}

void GuideTimeline::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The focus frame is drawn only while the widget has the focus, so gaining it has to repaint,
    // and so does losing it.
    viewport()->update();
}

void GuideTimeline::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Null means an unknown row or one not read yet, while an empty list means read with nothing
// found. The pointer leads into _cache and holds only until the cache is next changed.
const QList<EpgItem>* GuideTimeline::programmesOf(int row) const {
    if (row < 0 || row >= _rows.size())
        return nullptr;
    const auto it = _cache.constFind(epg::programmeKey(channelAt(row)));
    return it == _cache.constEnd() ? nullptr : &it->items;
}

// The focus is a row and a moment, not a programme, so it outlasts a merge or a cleared cache. In
// a gap between programmes, or before the row is read, there is nothing to return.
std::optional<EpgItem> GuideTimeline::focused() const {
    const QList<EpgItem>* items = programmesOf(_focusRow);
    if (!items)
        return std::nullopt;
    for (const EpgItem& item : *items)
        if (item.start <= _focusAt && _focusAt < item.end)
            return item;
    return std::nullopt;
}

void GuideTimeline::setFocusRow(int row) {
    if (_rows.isEmpty())
        return;
    // Only the row changes; _focusAt stays, so the focus moves to whatever runs at the same moment
    // on the other channel.
    _focusRow = std::clamp(row, 0, int(_rows.size()) - 1);
    _ensureFocusVisible();
    viewport()->update();
}

// --- reading ---

void GuideTimeline::_want() {
    // Asks for each missing pair of row and slice once. It can be called at any time: what is
    // cached or under way is left out.
    if (!isVisible() || _rows.isEmpty() || !_loader)
        return;
    const TimelineStyle& s = kTimelineStyle;
    auto [first, last] = visibleRows();
    if (first < 0)
        return;
    first = std::max(0, first - s.rowsAhead);
    last = std::min(int(_rows.size()) - 1, last + s.rowsAhead);
    // _pending is left alone, so reads under way are not repeated and still fill the emptied cache
    // when they end.
    if (_cache.size() > s.rowsKept) {
        // Forgetting everything is cheaper than tracking use; the rows in sight come back in one read.
        _cache.clear();
    }
    // The slices in sight first, then those a few steps across would need.
    const qint64 from = timeline::sliceOf(_viewStart);
    // The view's end is exclusive, hence the -1: a view ending exactly where a slice ends does not
    // ask for the next one. The maximum covers a grid without width.
    const qint64 to = timeline::sliceOf(std::max(_viewStart, viewEnd() - 1));
    QList<qint64> slices;
    for (qint64 slice = from; slice <= to; ++slice)
        slices.append(slice);
    // The later side comes before the earlier one. A step that stays within a slice already listed
    // adds nothing.
    for (const qint64 slice : {timeline::sliceOf(viewEnd() + s.timeAhead), timeline::sliceOf(_viewStart - s.timeAhead)})
        if (!slices.contains(slice))
            slices.append(slice);
    for (const qint64 slice : slices) {
        QSet<QString>& pending = _pending[slice];
        EntryList batch;
        QStringList keys;
        // _load takes its lists by value, so they can be emptied as soon as it has been started.
        const auto send = [&]() {
            if (batch.isEmpty())
                return;
            runDetached(_load(batch, keys, slice));
            batch.clear();
            keys.clear();
        };
        for (int row = first; row <= last; ++row) {
            const Entry& channel = channelAt(row);
            const QString key = epg::programmeKey(channel);
            const auto known = _cache.constFind(key);
            if ((known != _cache.constEnd() && known->slices.contains(slice)) || pending.contains(key))
                continue;
            // Marked before the read starts, so that the next scroll does not ask for the same row
            // again.
            pending.insert(key);
            batch.append(channel);
            keys.append(key);
            // With a batch of 10, 24 missing rows go out as 10, 10 and, after the loop, 4.
            if (batch.size() >= s.batch)
                send();
        }
        send();
    }
}

// Reads one slice for one batch of channels. Each key belongs to the channel at the same position,
// and the loader's answer is matched in that order too.
QCoro::Task<void> GuideTimeline::_load(EntryList channels, QStringList keys, qint64 slice) {
    QPointer<GuideTimeline> self(this);
    const quint64 generation = _generation;
    ++_inFlight;
    ++_started;
    QList<QList<EpgItem>> got;
    try {
        got = co_await _loader(channels, slice * timeline::kSlice, (slice + 1) * timeline::kSlice);
    } catch (...) {
        // The rows show "no guide" rather than asking again at every scroll.
        Log::write(QStringLiteral("timeline read failed: ") + crash::describe(std::current_exception()));
    }
    // The widget may be gone, or reload may have run during the wait. The pointer is tested first,
    // because _generation is a member; in either case nothing of this object is touched.
    if (!self || generation != _generation)
        co_return;
    --_inFlight;
    QSet<QString>& pending = _pending[slice];
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Makes the row if it is new or the cache was cleared meanwhile.
        Row& row = _cache[keys[i]];
        if (i < got.size())
            timeline::merge(row.items, got[i]);
        // Marked as read even when the answer is short or the read failed with none at all. This
        // is what stops _want from asking again, until the cache is cleared.
        row.slices.insert(slice);
        pending.remove(keys[i]);
    }
    // What was read ahead of the viewer waits unseen; only rows in sight paint again.
    if (slice < timeline::sliceOf(_viewStart) || slice > timeline::sliceOf(std::max(_viewStart, viewEnd() - 1)))
        co_return;
    // Compared by key, since the rows may have been reordered or replaced during the wait.
    const QSet<QString> read(keys.begin(), keys.end());
    const auto [first, last] = visibleRows();
    for (int row = first; row >= 0 && row <= last; ++row) {
        if (read.contains(epg::programmeKey(channelAt(row)))) {
            viewport()->update();
            break;
        }
    }
}

// Whether each row in sight has all the slices in sight, by the same bounds as _want. A failed
// read counts as read, and with no rows the answer is true.
bool GuideTimeline::sightComplete() const {
    const auto [first, last] = visibleRows();
    const qint64 from = timeline::sliceOf(_viewStart);
    const qint64 to = timeline::sliceOf(std::max(_viewStart, viewEnd() - 1));
    for (int row = first; row >= 0 && row <= last; ++row) {
        const auto it = _cache.constFind(epg::programmeKey(channelAt(row)));
        if (it == _cache.constEnd())
            return false;
        for (qint64 slice = from; slice <= to; ++slice)
            if (!it->slices.contains(slice))
                return false;
    }
    return true;
}

void GuideTimeline::_wantLogos() {
    QHash<QString, int> wanted;
    const auto [first, last] = visibleRows();
    // Pictures are asked for in device pixels: a logo 40 wide at a ratio of 1.5 needs 60.
    const int width = int(std::ceil(kTimelineStyle.logo.width() * devicePixelRatioF()));
    // Channels sharing a logo make one entry, and those without one are left out.
    for (int row = first; row >= 0 && row <= last; ++row)
        if (!channelAt(row).logo().isEmpty())
            wanted.insert(channelAt(row).logo(), width);
    ImageLoader::instance().setWanted(this, wanted);
}

// --- painting ---

//  ┌────────────────────┬── ruler: 20:00 ──── 20:30 ──── 21:00 ──┐
//  │ (corner: the day)  │    |         |         |                │
//  ├────────────────────┼───────────────────────────────────────┤
//  │ 12  [logo]  Name   │ [Title 20:00 ][Title 20:45      ][...] │   rowHeight each
//  └────────────────────┴───────────────────────────────────────┘
//  Right to left the channel column is on the right and later times lie further left.
void GuideTimeline::paintEvent(QPaintEvent*) {
    // Later steps cover earlier ones: background, ruler marks, rows, the corner, and last the line
    // for the current time.
    const TimelineStyle& s = kTimelineStyle;
    const AppPalette& p = currentPalette();
    QPainter painter(viewport());
    // Names and titles from data run in their own script's direction, whatever the interface's.
    painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    painter.fillRect(viewport()->rect(), p.background);
    const bool rtl = isRightToLeft();
    const qreal ratio = devicePixelRatioF();
    const qint64 now = _clock();
    const QRect grid = _gridRect();
    const QRect channels = _channelRect();
    const QRect ruler = _rulerRect();
    const timeline::Axis a = axis();
    const qint64 end = viewEnd();
    const int top = verticalScrollBar()->value();
    const auto [first, last] = visibleRows();
    const Strings strings = Strings::of();
    // The side is chosen here by the interface's direction. AlignAbsolute keeps Qt from swapping
    // it again for a text that runs the other way.
    const int align = int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | (rtl ? int(Qt::AlignRight) : int(Qt::AlignLeft));
    // Made once per paint: a font per block would cost more than the block.
    const QFont titleFont = fontOf(kText.title);
    const QFont timeFont = fontOf(kText.time);
    const QFont nameFont = fontOf(kText.name);
    const QFont numberFont = fontOf(kText.number);
    const QFont rulerFont = fontOf(kText.ruler);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics timeMetrics(timeFont);
    const QFontMetrics nameMetrics(nameFont);

    // Ruler marks every half hour, labelled on the half and full hours.
    painter.setFont(rulerFont);
    // Ruler and grid together, so that a label near the edge does not run into the channel column.
    painter.setClipRect(ruler.united(QRect(grid.left(), grid.top(), grid.width(), grid.height())));
    for (qint64 t = timeline::nextMark(_viewStart, kHalfHour); t <= end; t += kHalfHour) {
        const int x = int(std::lround(a.x(t)));
        painter.setPen(withOpacity(p.outline, 0.9));
        painter.drawLine(x, grid.top(), x, grid.bottom());
        painter.setPen(textColor(p, kText.ruler));
        const QString label = epg::clock(t);
        const int w = painter.fontMetrics().horizontalAdvance(label) + s.blockPadding;
        // The label stands on the later side of its mark: to the right, or to the left when the
        // view runs right to left.
        const QRect box(rtl ? x - w : x + s.blockGap * 2, ruler.top(), w, ruler.height());
        painter.drawText(box, align, label);
    }
    painter.setClipping(false);

    // Rows: the channel cell, then the programme blocks within the grid.
    for (int row = first; row >= 0 && row <= last; ++row) {
        // The first row may start above the grid and is cut by the clip: with rows 60 high and a
        // scroll of 90, row 1 starts 30 above it.
        const int y = grid.top() + row * s.rowHeight - top;
        const Entry& channel = channelAt(row);
        const bool focusRow = row == _focusRow;

        // Channel cell.
        const QRect cell(channels.left(), y, channels.width(), s.rowHeight);
        painter.setClipRect(channels);
        painter.fillRect(cell.adjusted(0, 0, 0, -1), p.sidebar);
        painter.setPen(p.outline);
        painter.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
        // Places a part by its distance from the column's leading edge. The + 1 is needed because
        // QRect::right() is the last pixel inside: in a cell from 0 to 199, a part 30 wide at
        // offset 0 starts at 170 right to left.
        const auto leading = [&](int offset, int width) {
            return QRect(rtl ? cell.right() + 1 - offset - width : cell.left() + offset, cell.top(), width, cell.height());
        };
        painter.setFont(numberFont);
        painter.setPen(textColor(p, kText.number));
        // The number comes from the stored value, not from the place on screen: rows holding 4 and
        // 9 show 5 and 10.
        painter.drawText(leading(0, s.numberWidth), int(Qt::AlignCenter), QString::number(_rows[row] + 1));
        const QRect logoArea = leading(s.numberWidth, s.logo.width());
        const QRect logoBox(logoArea.left(), cell.top() + (cell.height() - s.logo.height()) / 2, s.logo.width(),
                            s.logo.height());
        {
            // Saved and restored so that the rounded clip and the smoothing end with the logo.
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(logoBox), tokens::kRadius.small, tokens::kRadius.small);
            painter.setClipPath(clip, Qt::IntersectClip);
            const ImageLoader& loader = ImageLoader::instance();
            paintPoster(painter, QRectF(logoBox), loader.peek(channel.logo()), PosterFit::contain, glyph::tv, ratio,
                        loader.nowMs());
            painter.restore();
        }
        const int nameOffset = s.numberWidth + s.logo.width() + s.blockPadding;
        const QRect nameBox = leading(nameOffset, std::max(0, s.channelWidth - nameOffset - s.blockPadding));
        painter.setFont(nameFont);
        painter.setPen(textColor(p, kText.name));
        painter.drawText(nameBox, align, nameMetrics.elidedText(channel.name(), Qt::ElideRight, nameBox.width()));

        // Programme blocks.
        painter.setClipRect(grid);
        const QRect lane(grid.left(), y, grid.width(), s.rowHeight);
        painter.setPen(withOpacity(p.outline, 0.6));
        painter.drawLine(lane.left(), lane.bottom(), lane.right(), lane.bottom());
        const QList<EpgItem>* items = programmesOf(row);
        // True once all slices in sight are read. Only then may an empty lane say that there is no
        // guide; before that it stays blank.
        bool complete = items != nullptr;
        if (items) {
            const auto it = _cache.constFind(epg::programmeKey(channel));
            for (qint64 slice = timeline::sliceOf(_viewStart); slice <= timeline::sliceOf(end - 1); ++slice)
                complete = complete && it->slices.contains(slice);
        }
        bool anyInSight = false;
        const std::optional<EpgItem> focusItem = focusRow ? focused() : std::nullopt;
        if (items) {
            for (const EpgItem& item : *items) {
                // A programme that merely touches an edge of the view is out of sight.
                if (item.end <= _viewStart || item.start >= end)
                    continue;
                anyInSight = true;
                const QRect block = blockRect(row, item);
                const bool onAir = airingAt(item, now);
                const bool past = item.end <= now;
                // focused() returns a copy, so the programme is recognised by its start within
                // this row.
                const bool isFocus = focusItem && focusItem->start == item.start && hasFocus();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(isFocus ? QPen(p.accent, 2) : QPen(onAir ? p.accent : p.outline, 1));
                painter.setBrush(onAir ? withOpacity(p.accent, 0.22) : past ? p.surface : p.surfaceRaised);
                // Half a pixel inwards puts the middle of a one-pixel line on the middle of the
                // pixels, which keeps it sharp.
                painter.drawRoundedRect(QRectF(block).adjusted(0.5, 0.5, -0.5, -0.5), tokens::kRadius.small,
                                        tokens::kRadius.small);
                painter.setRenderHint(QPainter::Antialiasing, false);
                // The texts stay in sight while the block runs past the leading edge.
                QRect text = block.intersected(grid).adjusted(s.blockPadding, 0, -s.blockPadding, 0);
                // The test may not be set, and it is asked only about programmes still to start.
                const bool reminded = _reminded && item.start > now && _reminded(channel, item);
                if (reminded) {
                    const QRect mark(rtl ? text.left() : text.right() - s.markIcon,
                                     block.top() + s.blockPadding, s.markIcon, s.markIcon);
                    painter.drawPixmap(mark, cachedIconPixmap(glyph::alarm, p.accent, s.markIcon, ratio));
                    // The text gives up the room of the icon at its trailing end, so the title is
                    // shortened before reaching it.
                    text.adjust(rtl ? s.markIcon + s.blockGap : 0, 0, rtl ? 0 : -s.markIcon - s.blockGap, 0);
                }
                // The block stays, but without text, when too little of it is in sight.
                if (text.width() < s.minTitleWidth)
                    continue;
                const int lines = titleMetrics.height() + timeMetrics.height();
                // Title and times are centred as one: 30 pixels of text in a block 48 high start 9
                // below its top.
                const int ty = block.top() + (block.height() - lines) / 2;
                painter.setFont(titleFont);
                painter.setPen(past && !onAir ? p.textMuted : p.text);
                painter.drawText(QRect(text.left(), ty, text.width(), titleMetrics.height()), align,
                                 titleMetrics.elidedText(item.title, Qt::ElideRight, text.width()));
                painter.setFont(timeFont);
                painter.setPen(textColor(p, kText.time));
                // Isolated left to right: a time range reads from start to end in every language.
                const QString times = QChar(0x2066) + epg::clock(item.start) + QStringLiteral("–") +
                                      epg::clock(item.end) + QChar(0x2069);
                painter.drawText(QRect(text.left(), ty + titleMetrics.height(), text.width(), timeMetrics.height()),
                                 align, timeMetrics.elidedText(times, Qt::ElideRight, text.width()));
            }
        }
        if (complete && !anyInSight) {
            // Nothing stored for what is in sight: one block across says so.
            const QRect block = lane.adjusted(s.blockGap, s.blockGap, -s.blockGap, -s.blockGap - 1);
            const bool isFocus = focusRow && hasFocus();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(isFocus ? QPen(p.accent, 2) : QPen(p.outline, 1));
            painter.setBrush(p.surface);
            painter.drawRoundedRect(QRectF(block).adjusted(0.5, 0.5, -0.5, -0.5), tokens::kRadius.small,
                                    tokens::kRadius.small);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setFont(timeFont);
            painter.setPen(p.textMuted);
            painter.drawText(block.adjusted(s.blockPadding, 0, -s.blockPadding, 0), align,
                             strings.t(QStringLiteral("timeline.noGuide")));
        } else if (focusRow && hasFocus() && !focusItem) {
            // The focus sits in a gap or on rows still being read: the lane shows it.
            painter.setPen(QPen(p.accent, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(lane.adjusted(1, 1, -1, -2));
        }
        painter.setClipping(false);
    }

    // Corner over the channel column: the day in sight.
    const QRect corner(channels.left(), 0, channels.width(), s.rulerHeight);
    painter.fillRect(corner, p.sidebar);
    painter.setFont(rulerFont);
    painter.setPen(textColor(p, kText.ruler));
    // Goes by the date at the view's start: a view from 23:30 to 02:00 still names the day that is
    // ending.
    const int day = int(QDateTime::fromSecsSinceEpoch(now).date().daysTo(QDateTime::fromSecsSinceEpoch(_viewStart).date()));
    painter.drawText(corner.adjusted(s.blockPadding, 0, -s.blockPadding, 0), align, dayName(day, now));
    painter.setPen(p.outline);
    painter.drawLine(viewport()->rect().left(), s.rulerHeight - 1, viewport()->rect().right(), s.rulerHeight - 1);

    // The current time, across ruler and rows.
    if (now >= _viewStart && now < end) {
        const int x = int(std::lround(a.x(now)));
        // Centred on the moment, and tall enough from 0 to cross both the ruler and the grid.
        painter.fillRect(QRect(x - s.nowLine / 2, 0, s.nowLine, grid.bottom() + 1), p.accent);
    }
}

// A block's place in the viewport at the present scroll. Both edges are rounded from the axis, so
// programmes that follow each other meet at one pixel before the gap is taken off: edges 100 and
// 250 with a gap of 2 give a left of 102 and a width of 146.
QRect GuideTimeline::blockRect(int row, const EpgItem& item) const {
    const TimelineStyle& s = kTimelineStyle;
    const timeline::Axis a = axis();
    const auto [x1, x2] = a.span(item.start, item.end);
    // Right to left the start has the larger x, so the edges are put in order first.
    const int left = int(std::lround(std::min(x1, x2)));
    const int right = int(std::lround(std::max(x1, x2)));
    const int y = _gridRect().top() + row * s.rowHeight - verticalScrollBar()->value();
    // A very short programme gets a width of 0 rather than a negative one. The extra pixel in
    // height leaves the line under the lane free.
    return QRect(left + s.blockGap, y + s.blockGap, std::max(0, right - left - 2 * s.blockGap),
                 s.rowHeight - 2 * s.blockGap - 1);
}

void GuideTimeline::_retranslate() {
    setAccessibleName(Strings::of().t(QStringLiteral("timeline.name")));
    viewport()->update();
}

// day is counted from the date of now, so -1 is yesterday. Both are needed, because other days are
// named by their actual date.
QString GuideTimeline::dayName(int day, qint64 now) {
    const Strings s = Strings::of();
    if (day == 0)
        return s.t(QStringLiteral("timeline.today"));
    if (day == -1)
        return s.t(QStringLiteral("timeline.yesterday"));
    if (day == 1)
        return s.t(QStringLiteral("timeline.tomorrow"));
    // Other days by the language's own names and order of weekday, day and month.
    const QDate date = QDateTime::fromSecsSinceEpoch(now).date().addDays(day);
    return QLocale().toString(date, QStringLiteral("ddd d MMM"));
}
