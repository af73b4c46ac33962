#pragma once

#include "core/rules/timeline_rules.h"
#include "core/xtream/models.h"
#include "core/xtream/xtream_client.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>

// Geometry of the timeline, in logical pixels.
struct TimelineStyle {
    int rowHeight = 64;
    int channelWidth = 220;
    int rulerHeight = 36;
    int hourWidth = 300;
    int numberWidth = 40;
    QSize logo{48, 36};
    int blockGap = 2;
    int blockPadding = 8;
    int nowLine = 2;
    int markIcon = 14;
    int minTitleWidth = 24;
    int dragSlop = 6;
    // Rows read beyond those in sight, above and below, so a short scroll finds them there.
    int rowsAhead = 12;
    // Time read beyond what is in sight, before and after, in seconds.
    int timeAhead = 3 * 3600;
    // Rows read in one trip to the store at most.
    int batch = 120;
    // Rows kept in memory before the ones out of sight are forgotten.
    int rowsKept = 3000;
};
inline constexpr TimelineStyle kTimelineStyle{};

// The TV guide as a timeline: channels down, time across, every programme a painted block. The
// channel column stays at the leading edge and the ruler at the top; a line marks the current time
// and the programme on air is highlighted. Only the rows and slices of time in sight are read, in
// batches through the loader (the store's own thread). Right to left, time runs from right to left.
// Keys: arrows move from programme to programme, Page Up/Down a screen, Home to now, Enter plays the
// programme on air (or replays a past one), I asks for its information, R for a reminder.
class GuideTimeline : public QAbstractScrollArea {
    Q_OBJECT
public:
    // For each channel, in order, its programmes overlapping [from, to); an empty list: no guide.
    using Loader = std::function<QCoro::Task<QList<QList<EpgItem>>>(EntryList channels, qint64 from, qint64 to)>;
    using ProgrammeTest = std::function<bool(const Entry& channel, const EpgItem& programme)>;

    explicit GuideTimeline(Loader loader, QWidget* parent = nullptr);
    ~GuideTimeline() override;

    // The catalogue's live list and the positions in it to show, in order (numbers are positions + 1).
    void setChannels(const EntryList& live, const QList<int>& rows);
    // The current time; the wall clock unless a test or benchmark sets another.
    void setClock(std::function<qint64()> clock);
    // Which past programmes can be replayed, and which are marked for a reminder.
    void setCanReplay(ProgrammeTest test);
    void setReminded(ProgrammeTest test);
    // The days reachable: `back` days before today, `ahead` after it.
    void setDays(int back, int ahead);
    // The guide behind the programmes changed: everything is read again.
    void reload();

    void jumpTo(qint64 t);
    void jumpToNow();
    void jumpToTonight();
    // Midnight of the day `days` from today (negative: back).
    void jumpToDay(int days);

    qint64 now() const { return _clock(); }
    // The time at the leading edge of the programme area.
    qint64 viewStart() const { return _viewStart; }
    qint64 viewEnd() const;
    std::pair<int, int> visibleRows() const;
    int rowCount() const { return int(_rows.size()); }
    int focusRow() const { return _focusRow; }
    void setFocusRow(int row);
    const Entry& channelAt(int row) const { return _live[_rows[row]]; }
    // The programmes known for a row (those read so far), or nullptr before any were read.
    const QList<EpgItem>* programmesOf(int row) const;
    // The focused programme, if any is known at the focus.
    std::optional<EpgItem> focused() const;
    // Reads under way; 0 once everything in sight has arrived.
    int loadsInFlight() const { return _inFlight; }
    int loadsStarted() const { return _started; }
    // Whether every row in sight has its programmes for all the time in sight.
    bool sightComplete() const;
    // Where a programme's block is painted (viewport coordinates), for tests and menus.
    QRect blockRect(int row, const EpgItem& programme) const;
    // The time axis of the programme area as painted now.
    timeline::Axis axis() const;
    // The ruler's corner: today, yesterday, tomorrow, or the weekday and date `day` days from now.
    static QString dayName(int day, qint64 now);

signals:
    void playRequested(const Entry& channel);
    void catchupRequested(const Entry& channel, const EpgItem& programme);
    void infoRequested(const Entry& channel, const EpgItem& programme);
    void reminderRequested(const Entry& channel, const EpgItem& programme);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Row {
        QList<EpgItem> items;
        QSet<qint64> slices;
    };
    struct Hit {
        int row = -1;
        int item = -1;      // -1: the channel cell or no programme
        bool channel = false;
    };

    void _updateBars();
    void _setViewStart(qint64 t);
    int _visibleRowCount() const;
    QRect _gridRect() const;
    QRect _channelRect() const;
    QRect _rulerRect() const;
    void _want();
    QCoro::Task<void> _load(EntryList channels, QStringList keys, qint64 slice);
    void _wantLogos();
    Hit _hitAt(const QPoint& pos) const;
    void _moveAcross(int step);
    void _moveDown(int rows);
    void _ensureFocusVisible();
    void _activate(int row, const EpgItem& item);
    void _showMenu(int row, const EpgItem& item, const QPoint& globalPos);
    void _retranslate();

    Loader _loader;
    std::function<qint64()> _clock;
    ProgrammeTest _canReplay;
    ProgrammeTest _reminded;
    EntryList _live;
    QList<int> _rows;
    QHash<QString, Row> _cache;
    // The keys read for each slice now, so nothing is asked twice.
    QHash<qint64, QSet<QString>> _pending;
    int _inFlight = 0;
    int _started = 0;
    quint64 _generation = 0;
    int _daysBack = 0;
    int _daysAhead = 7;
    qint64 _viewStart = 0;
    int _focusRow = 0;
    // The time the focus sits at in its row: the focused programme is the one running then.
    qint64 _focusAt = 0;
    QPoint _pressAt;
    QPoint _dragFrom;
    int _dragV = 0;
    qint64 _dragStart = 0;
    bool _dragging = false;
    bool _pressed = false;
    QTimer _tick;
    QTimer _soon;
};
