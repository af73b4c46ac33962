/*
 * Keeps the titles of programmes now on air up to date for the visible channels of a live-style
 * grid. Scrolling, model resets, column changes, guide changes and a regular tick lead to
 * _schedule, whose short timer starts _read. _until keeps, per channel uid, the second at which an
 * answer runs out, so only those due are asked for again.
 */
#include "views/on_air_feed.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/crash.h"
#include "core/platform/log.h"
#include "widgets/card_grid_view.h"
#include "widgets/catalogue_model.h"

#include <QDateTime>
#include <QScrollBar>

namespace {

// A channel without a programme now is asked again after this long.
constexpr qint64 kRetryAfter = 5 * 60;

} // namespace

OnAirFeed::OnAirFeed(AppState* state, CardGridView* grid, QObject* parent)
    : QObject(parent), _state(state), _grid(grid) {
    _soon.setSingleShot(true);
    _soon.setInterval(kSettleMs);
    connect(&_soon, &QTimer::timeout, this, [this]() { runDetached(_read()); });
    _tick.setInterval(kTickMs);
    connect(&_tick, &QTimer::timeout, this, &OnAirFeed::_schedule);
    _tick.start();
    connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &OnAirFeed::_schedule);
    connect(grid->catalogue(), &QAbstractItemModel::modelReset, this, &OnAirFeed::_schedule);
    connect(grid, &CardGridView::columnsChanged, this, &OnAirFeed::_schedule);
    connect(state, &AppState::guideChanged, this, [this]() {
        if (_state->guideRefreshing())
            return;
        _until.clear();
        _schedule();
    });
}

void OnAirFeed::_schedule() {
    // A running timer is not restarted, so steady scrolling cannot keep putting the read off.
    if (!_soon.isActive())
        _soon.start();
}

QCoro::Task<void> OnAirFeed::_read() {
    // One read at a time: a call during the wait only sets _again, and the running read schedules
    // another at its end.
    if (_reading) {
        _again = true;
        co_return;
    }
    if (!_grid || !_grid->isVisible() || !_grid->catalogue()->liveStyle() || _state->guideSources().isEmpty())
        co_return;
    if (_state->profileId() != _profile) {
        _profile = _state->profileId();
        _until.clear();
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    CatalogueModel* model = _grid->catalogue();
    EntryList wanted;
    for (int row : _grid->visibleRows()) {
        const Entry& entry = model->entryAt(row);
        // An unknown uid counts as 0 and is due at once; a programme stopping at 1000 is due from
        // second 1000 on.
        if (_until.value(entry.uid(), 0) <= now)
            wanted.append(entry);
    }
    if (wanted.isEmpty())
        co_return;
    QPointer<OnAirFeed> self(this);
    const qint64 profile = _profile;
    _reading = true;
    QList<NowNext> found;
    try {
        found = co_await _state->guideNowNext(wanted, now);
    } catch (...) {
        Log::write(QStringLiteral("programmes on air unreadable: ") + crash::describe(std::current_exception()));
    }
    if (!self)
        co_return;
    _reading = false;
    // Answers are matched by position, so the sizes must agree; those for a profile left meanwhile
    // are dropped.
    if (_grid && profile == _state->profileId() && found.size() == wanted.size()) {
        QHash<QString, QString> titles;
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            const QString uid = wanted[i].uid();
            titles.insert(uid, found[i].now ? found[i].now->title : QString());
            _until.insert(uid, found[i].now ? found[i].now->stop : now + kRetryAfter);
        }
        _grid->catalogue()->setOnAir(titles);
    }
    if (_again) {
        _again = false;
        _schedule();
    }
}
