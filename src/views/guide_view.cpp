/*
 * Shows the live channels with their programmes, as a list of rows or as a timeline, and handles
 * search, filters, recent channels, reminders and replays. Typing, the chips and changes to the
 * library or guide lead to _refresh(), which filters the channels and feeds the models. Programmes
 * for the list come through _queue, which starts one _fetch() per key, with _asked holding the
 * channel meanwhile; the timeline reads its own through the loader. _guideGeneration rises when
 * the guide changes, and a read begun under an older number is dropped when it returns.
 */
#include "views/guide_view.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/crash.h"
#include "core/i18n/strings.h"
#include "core/platform/log.h"
#include "core/platform/settings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "core/rules/timeline_rules.h"
#include "views/guide_list.h"
#include "views/guide_timeline.h"
#include "core/state/reminders.h"
#include "views/guide_programme_dialog.h"
#include "widgets/navigator.h"
#include "widgets/play_service.h"
#include "widgets/screen_header.h"
#include "widgets/ui_kit.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rows line up with the header's title.
struct GuideMargins {
    int side = tokens::kSpace.xl;
    QMargins recent{tokens::kSpace.xl, 0, tokens::kSpace.xl, tokens::kSpace.lg};
};
constexpr GuideMargins kMargins{};

// A row shows the programme on air and the next one: what a stored guide is read for around now.
constexpr qint64 kRowBehind = 12 * 3600;
// Together the two bounds ask for 24 hours around now, 43200 seconds each way.
constexpr qint64 kRowAhead = 12 * 3600;

// Stored guides keep a week behind now; the timeline offers as much ahead.
constexpr int kDaysBack = 7;
// Used both for the timeline's reach and for the entries of the day box, which have to agree.
// kDaysBack also limits how old a programme may be and still be replayed.
constexpr int kDaysAhead = 7;

} // namespace

// C++ initialises members in the order the class declares them, whatever the order here, and
// several read earlier ones: _title needs _header, the pages need _content, the buttons need
// _timelinePage. The body ends with _retranslate(), which runs the first _refresh(), so everything
// that touches must be set up before it.
GuideView::GuideView(AppState* state, Settings* settings, Navigator* navigator, QWidget* parent)
    : QWidget(parent), _state(state), _settings(settings), _navigator(navigator),
      _queue([this](const QString& key) {
          // The queue knows only keys; the channel comes from _asked, which _ensureEpg() fills
          // before asking. A key missing there would give a default Entry.
          ++_started;
          runDetached(_fetch(_asked.value(key)));
      }),
      _header(new ScreenHeader(this)), _title(_header->title()),
      _hideChip(_header->addChip(glyph::visibility, glyph::visibilityOff)),
      _searchChip(_header->addChip(glyph::search, glyph::search)),
      _timelineChip(_header->addChip(glyph::guide, glyph::guide)),
      _search(_header->addSearch(kGuideStyle.searchWidth)), _recentLabel(new QLabel(this)),
      _recentStrip(new GuideListView(this)), _recentModel(new RecentChannelModel(this)),
      _content(new QStackedWidget(this)), _list(new GuideListView(_content)),
      _model(new GuideChannelModel([this](const QString& id) { return _queue.cached(id); }, this)),
      _empty(new BrandedState(glyph::tv, QString(), QString(), nullptr, _content)),
      _timelinePage(new QWidget(_content)), _nowButton(new QPushButton(_timelinePage)),
      _tonightButton(new QPushButton(_timelinePage)), _dayBox(new QComboBox(_timelinePage)),
      _timeline(new GuideTimeline(
          [state](EntryList channels, qint64 from, qint64 to) { return state->guideWindow(std::move(channels), from, to); },
          _timelinePage)) {
    setObjectName(QStringLiteral("guideView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title, the two filter chips, the search field.
    _title->setObjectName(QStringLiteral("guideTitle"));
    _hideChip->setObjectName(QStringLiteral("guideHideNoEpg"));
    _searchChip->setObjectName(QStringLiteral("guideSearchEpg"));
    _search->setObjectName(QStringLiteral("guideSearch"));
    _search->setClearButtonEnabled(true);
    column->addWidget(_header);

    auto* recent = new QVBoxLayout();
    recent->setContentsMargins(kMargins.recent);
    recent->setSpacing(tokens::kSpace.md);
    _recentLabel->setObjectName(QStringLiteral("guideRecentLabel"));
    setTextStyle(_recentLabel, TextStyle::labelLarge);
    recent->addWidget(_recentLabel);
    _recentStrip->setObjectName(QStringLiteral("guideRecent"));
    _recentStrip->setFlow(QListView::LeftToRight);
    _recentStrip->setWrapping(false);
    _recentStrip->setFixedHeight(kGuideStyle.recentHeight);
    _recentStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _recentStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _recentStrip->setModel(_recentModel);
    // The view does not take ownership of its delegate, so the parent passed here is what frees
    // it.
    _recentStrip->setItemDelegate(new RecentCardDelegate(_recentStrip));
    recent->addWidget(_recentStrip);
    column->addLayout(recent);

    _list->setObjectName(QStringLiteral("guideList"));
    _list->setModel(_model);
    _list->setItemDelegate(new GuideRowDelegate(_list));
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setSideMargins(kMargins.side, kMargins.side);
    // _content holds three pages, the list, the empty state and the timeline, and _refresh() picks
    // the one to show.
    _content->addWidget(_list);
    _empty->setObjectName(QStringLiteral("guideEmpty"));
    _content->addWidget(_empty);

    // The timeline with its jumps: now, tonight, a day.
    _timelineChip->setObjectName(QStringLiteral("guideTimelineSwitch"));
    _nowButton->setObjectName(QStringLiteral("timelineNow"));
    _tonightButton->setObjectName(QStringLiteral("timelineTonight"));
    _dayBox->setObjectName(QStringLiteral("timelineDay"));
    auto* page = new QVBoxLayout(_timelinePage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(tokens::kSpace.md);
    auto* jumps = new QHBoxLayout();
    jumps->setContentsMargins(kMargins.side, 0, kMargins.side, 0);
    jumps->setSpacing(tokens::kSpace.md);
    jumps->addWidget(_nowButton);
    jumps->addWidget(_tonightButton);
    jumps->addWidget(_dayBox);
    jumps->addStretch(1);
    page->addLayout(jumps);
    page->addWidget(_timeline, 1);
    _content->addWidget(_timelinePage);
    _timeline->setCanReplay([this](const Entry& channel, const EpgItem& item) { return _canReplay(channel, item); });
    // The focus goes to the timeline after each jump, so the arrow keys work there at once and not
    // on the button.
    connect(_nowButton, &QPushButton::clicked, this, [this]() {
        _timeline->jumpToNow();
        _timeline->setFocus(Qt::OtherFocusReason);
    });
    connect(_tonightButton, &QPushButton::clicked, this, [this]() {
        _timeline->jumpToTonight();
        _timeline->setFocus(Qt::OtherFocusReason);
    });
    // activated comes only from the viewer's choice, so filling the box in code causes no jump.
    // The item's data holds the day's offset: with seven days back, index 0 is day -7 and index 7
    // is today.
    connect(_dayBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        _timeline->jumpToDay(_dayBox->itemData(index).toInt());
        _timeline->setFocus(Qt::OtherFocusReason);
    });
    connect(_timeline, &GuideTimeline::playRequested, this, [this](const Entry& channel) { _play(channel); });
    connect(_timeline, &GuideTimeline::catchupRequested, this, [this](const Entry& channel, const EpgItem& item) {
        PlayService(_state, _navigator, this).replay(channel, item);
    });
    connect(_timeline, &GuideTimeline::infoRequested, this,
            [this](const Entry& channel, const EpgItem& item) { runDetached(_showInfo(channel, item)); });
    // Requests from the timeline pass through this view's own signal, which the information
    // dialog's result emits too, so both end in _toggleReminder().
    connect(_timeline, &GuideTimeline::reminderRequested, this, &GuideView::reminderRequested);
    connect(this, &GuideView::reminderRequested, this, &GuideView::_toggleReminder);
    Reminders& reminders = _state->reminders();
    // A reminder is recognised by channel uid and start time. The list is captured by reference,
    // so it has to outlive the timeline.
    setReminded([&reminders](const Entry& channel, const EpgItem& programme) {
        return reminders.isSet(channel.uid(), programme.start);
    });
    // Only the marks differ, so a repaint is enough and nothing is read again.
    connect(&reminders, &Reminders::changed, _timeline, [this]() { _timeline->viewport()->update(); });
    connect(_timelineChip, &QPushButton::toggled, this, [this](bool on) {
        _settings->setGuideTimeline(on);
        _showTimeline(on);
    });
    column->addWidget(_content, 1);

    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        _query = text;
        _refresh();
    });
    connect(_hideChip, &QPushButton::toggled, this, [this](bool on) {
        _hideNoEpg = on;
        _refresh();
    });
    connect(_searchChip, &QPushButton::toggled, this, [this](bool on) {
        _searchEpg = on;
        _refresh();
    });
    connect(_list, &GuideListView::rowsShown, this, &GuideView::_requestShownRows);
    // The row is looked up in the model at the moment of the choice, since filtering changes which
    // channel a row stands for.
    connect(_list, &GuideListView::chosen, this,
            [this](const QModelIndex& index) { _play(_model->entryAt(index.row())); });
    connect(_recentStrip, &GuideListView::chosen, this,
            [this](const QModelIndex& index) { _play(_recentModel->entryAt(index.row())); });
    connect(_state, &AppState::changed, this, &GuideView::_refresh);
    // A guide stored, refreshed or shifted: every programme is read again, from where it now comes.
    connect(_state, &AppState::guideChanged, this, [this]() {
        // A refresh announces each step; the programmes are read again once it is over.
        if (_state->guideRefreshing())
            return;
        // The number goes up before anything is asked again, so reads still under way are
        // recognised as stale and the new ones are not.
        ++_guideGeneration;
        _timeline->reload();
        _queue.forget();
        _filterAnswered.clear();
        _refresh();
        // _refresh() asks for programmes only under a whole-list filter; the plain list needs its
        // rows in sight asked for here.
        _requestShownRows();
    });
    // The channel the player opens leads the recent strip, back from the player or not.
    connect(_settings, &Settings::recentChannelsChanged, this, &GuideView::_refresh);

    // With an interval of 0 the timer fires when control returns to the event loop, so a burst of
    // answers costs one _refresh() and not one each.
    _redrawSoon.setSingleShot(true);
    _redrawSoon.setInterval(0);
    connect(&_redrawSoon, &QTimer::timeout, this, &GuideView::_refresh);

    followLanguage(this, [this]() { _retranslate(); });
    _timelineOn = _settings->guideTimeline();
    {
        // Unblocked, setChecked() would emit toggled, which writes the setting back and refreshes
        // the view before its texts are set.
        const QSignalBlocker quiet(_timelineChip);
        _timelineChip->setChecked(_timelineOn);
    }
    _retranslate();
}

GuideView::~GuideView() { _redrawSoon.stop(); }

BrandedState* GuideView::emptyState() const { return _content->currentWidget() == _empty ? _empty : nullptr; }

// True when the rows to show depend on the programmes of channels out of sight. The search chip
// alone does not count: with an empty or blank query there is nothing to look for.
bool GuideView::_wholeListFilter() const {
    return _hideNoEpg || (_searchEpg && !_query.trimmed().isEmpty());
}

// Recomputes the rows from the query, the chips and the programmes cached so far, then updates
// models, pages and recent strip. It can run often, so it has to give the same result when nothing
// changed.
void GuideView::_refresh() {
    // This run covers whatever a pending redraw was meant to show.
    _redrawSoon.stop();
    const EntryList& live = _state->library().live();
    const bool whole = _wholeListFilter();
    // A whole-list filter needs every channel at once: evicting some to fetch others would never end.
    _queue.setCacheLimit(whole ? int(live.size()) : epg::FetchQueue::kCacheLimit);
    // Forgotten once no whole-list filter is on, so turning one on later may ask again for
    // channels whose answers have left the cache.
    if (!whole)
        _filterAnswered.clear();
    const epg::ChannelFilter filter{_query, _searchEpg, _hideNoEpg};
    // Channels are judged by what is cached now; those still unanswered are judged again when
    // their answer starts another refresh.
    const QList<int> rows =
        epg::filterChannels(live, filter, [this](const QString& key) { return _queue.cached(key); });
    _model->setNow(QDateTime::currentSecsSinceEpoch());
    _model->setChannels(live, rows);
    QWidget* shown = _timelineOn ? _timelinePage : static_cast<QWidget*>(_list);
    // No rows means the empty state in either mode, even with the timeline switched on.
    _content->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget*>(_empty) : shown);
    if (_timelineOn) {
        _timeline->setChannels(live, rows);
        // The address of the list's shared data stands for its identity and is only compared.
        // While it is the same, the scan of all channels is skipped and the day box keeps the
        // viewer's choice.
        if (live.constData() != _daysFor) {
            _daysFor = live.constData();
            // One channel with a replay address is enough to offer the past days. If none has one,
            // _daysBack is 0 and the timeline starts at today.
            const bool replays = std::any_of(live.begin(), live.end(), [](const Entry& channel) {
                return !epg::timeshiftUrl(channel.url(), EpgItem{}).isEmpty();
            });
            _daysBack = replays ? kDaysBack : 0;
            _timeline->setDays(_daysBack, kDaysAhead);
            _fillDays();
        }
    }

    // The strip is for the plain list only: typing a query or switching to the timeline empties
    // and hides it.
    const EntryList recent = _query.isEmpty() && !_timelineOn ? _recentChannels() : EntryList();
    _recentModel->setChannels(recent);
    _recentLabel->setVisible(!recent.isEmpty());
    _recentStrip->setVisible(!recent.isEmpty());

    if (whole)
        _requestWholeList(live);
}

// Asks for every programme the current filter needs. It runs again on each refresh while such a
// filter is on, so it must pass over what is already there or answered.
void GuideView::_requestWholeList(const EntryList& live) {
    // With a stored guide, the matched channels' now and next come in one read first; only the
    // others are then asked for one by one.
    if (!_state->guideSources().isEmpty() && _storedRead != _guideGeneration) {
        // Noted before the read starts, so there is one stored read per guide generation even if
        // it fails. _readStored() ends by starting a redraw, which comes back here and goes on to
        // the channels it did not cover.
        _storedRead = _guideGeneration;
        runDetached(_readStored(live));
        return;
    }
    // The cache alone is not enough: each answer triggers a refresh, and a channel answered but no
    // longer cached would be asked for again and again.
    const auto wanted = [this](const Entry& entry) {
        const QString key = epg::programmeKey(entry);
        return !_queue.isCached(key) && !_filterAnswered.contains(key);
    };
    // Any channel may carry a matching title, so all of them are needed, not just those whose
    // names match.
    if (_searchEpg && !_query.trimmed().isEmpty()) {
        for (const Entry& entry : live) {
            if (wanted(entry))
                _ensureEpg(entry);
        }
    }
    // With both filters on, the loop above has already asked for everything wanted, and
    // _ensureEpg() turns away keys that are cached or pending.
    if (_hideNoEpg) {
        // The channels the query lets through, before hiding those without a programme.
        const epg::ChannelFilter filter{_query, _searchEpg, false};
        for (int i : epg::filterChannels(live, filter, [this](const QString& key) { return _queue.cached(key); })) {
            if (wanted(live[i]))
                _ensureEpg(live[i]);
        }
    }
}

// Fills the queue's cache from the stored guide in one read. The list is taken by value because
// the coroutine may go on after the caller's reference is gone.
QCoro::Task<void> GuideView::_readStored(EntryList live) {
    QPointer<GuideView> self(this);
    const quint64 generation = _guideGeneration;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<NowNext> found;
    try {
        // If this throws, found stays empty and the redraw at the end still runs, so the channels
        // are then asked for one by one.
        found = co_await _state->guideNowNext(live, now);
    } catch (...) {
        Log::write(QStringLiteral("stored guide unreadable: ") + crash::describe(std::current_exception()));
    }
    // Either the view is gone, or the guide changed during the read and these programmes belong to
    // the old one.
    if (!self || generation != _guideGeneration)
        co_return;
    // Answers match channels by position: found[i] belongs to live[i]. The double bound keeps the
    // loop within the shorter list.
    for (qsizetype i = 0; i < found.size() && i < live.size(); ++i) {
        QList<EpgItem> items;
        // Now comes before next, so the items stay in order of time. Either may be missing.
        for (const std::optional<GuideProgramme>& p : {found[i].now, found[i].next}) {
            if (!p)
                continue;
            EpgItem item;
            item.title = p->title;
            item.start = p->start;
            item.end = p->stop;
            items.append(item);
        }
        // A channel without a stored programme is not marked as answered, which leaves it to be
        // asked for on its own after the redraw.
        if (items.isEmpty())
            continue;
        const QString key = epg::programmeKey(live[i]);
        _queue.put(key, items);
        _filterAnswered.insert(key);
    }
    _redrawSoon.start();
}

// Both ends of the range are included, and a negative first row means that none is in sight.
void GuideView::_requestShownRows() {
    const auto [first, last] = _list->visibleRows();
    if (first < 0)
        return;
    for (int row = first; row <= last; ++row)
        _ensureEpg(_model->entryAt(row));
}

void GuideView::_ensureEpg(const Entry& channel) {
    const QString key = epg::programmeKey(channel);
    if (_queue.isCached(key) || _queue.isPending(key))
        return;
    // Must come before ensure(), since the queue's callback takes the channel from _asked when it
    // starts the fetch.
    _asked.insert(key, channel);
    _queue.ensure(key);
}

// Reads one channel's programmes for the queue. Once the read is over and the view still exists,
// it ends in either answer() or abandon(), so the key does not stay pending.
QCoro::Task<void> GuideView::_fetch(Entry channel) {
    QPointer<GuideView> self(this);
    const QString key = epg::programmeKey(channel);
    // Taken before the wait, so that it can be compared with the current number afterwards.
    const quint64 generation = _guideGeneration;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<EpgItem> items;
    bool answered = true;
    try {
        // An error page or a body that is not a guide comes back as an empty list: "no guide".
        items = co_await _state->channelProgramme(channel, now - kRowBehind, now + kRowAhead);
    } catch (const SessionEnded&) {
        // The viewer moved to another playlist: this answer belongs to none of its channels.
        answered = false;
    } catch (...) {
        // answered stays true here, so a failed read is passed on as an empty list, just like a
        // channel without a guide.
        Log::write(QStringLiteral("guide fetch failed: ") + crash::describe(std::current_exception()));
    }
    // The view may have been destroyed during the wait; no member may be touched before this test.
    if (!self)
        co_return;
    _asked.remove(key);
    // Read before the guide changed: the slot goes, and the row asks again if it is still in sight.
    if (generation != _guideGeneration)
        answered = false;
    if (answered) {
        _queue.answer(key, items);
        _onAnswer(key);
    } else {
        _queue.abandon(key);
        // Only a changed guide asks again. After a SessionEnded alone, the channel belongs to a
        // playlist the viewer has left.
        if (generation != _guideGeneration)
            _requestShownRows();
    }
}

// Under a whole-list filter an answer can add or remove rows, so the list is filtered anew, once
// for a burst of answers. Otherwise the rows stay as they are and only those with this key are
// updated.
void GuideView::_onAnswer(const QString& key) {
    if (_wholeListFilter()) {
        _filterAnswered.insert(key);
        _redrawSoon.start();
        return;
    }
    _model->setNow(QDateTime::currentSecsSinceEpoch());
    _model->programmeChanged(key);
}

// Gives the recent channels found in the live list, in the order of the settings. The result is
// kept until the uids or the live list change, since _refresh() asks for it often and each search
// may go through the whole list.
EntryList GuideView::_recentChannels() {
    const QStringList uids = _settings->recentChannels();
    const EntryList& live = _state->library().live();
    if (uids == _recentUids && live.constData() == _recentFor)
        return _recent;
    _recentUids = uids;
    _recentFor = live.constData();
    _recent.clear();
    if (uids.isEmpty())
        return _recent;
    QHash<QString, int> wanted;
    // Maps each uid to its place, so a single pass over the channels finds them all.
    for (int i = 0; i < uids.size(); ++i)
        wanted.insert(uids[i], i);
    QList<std::pair<int, Entry>> found;
    for (const Entry& entry : live) {
        const auto it = wanted.constFind(entry.uid());
        if (it != wanted.constEnd()) {
            found.append({*it, entry});
            // Erasing takes the first channel with a uid and ignores later ones, and lets the loop
            // stop once all are found. A uid no longer in the list simply gives no card.
            wanted.erase(it);
            if (wanted.isEmpty())
                break;
        }
    }
    // The pass found them in playlist order. For uids b, a and channels a, b it collects (1, a)
    // and (0, b), and sorting puts b first again.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, entry] : found)
        _recent.append(entry);
    return _recent;
}

void GuideView::_play(const Entry& entry) {
    runDetached(PlayService(_state, _navigator, this).play(entry));
}

void GuideView::setReminded(std::function<bool(const Entry&, const EpgItem&)> test) {
    _timeline->setReminded(std::move(test));
}

// The refresh comes first because it picks the page. The timeline takes the focus only if it is
// really shown, not when the empty state stands in its place.
void GuideView::_showTimeline(bool on) {
    _timelineOn = on;
    _refresh();
    if (on && _content->currentWidget() == _timelinePage)
        _timeline->setFocus(Qt::OtherFocusReason);
}

void GuideView::_toggleReminder(const Entry& channel, const EpgItem& programme) {
    Reminders& reminders = _state->reminders();
    const bool set = reminders.isSet(channel.uid(), programme.start);
    // Only a new reminder has to pass canRemind(); one already set can be removed whatever the
    // time.
    if (!set && !reminders.canRemind(programme.start)) {
        _navigator->showSnack(Strings::of().t(QStringLiteral("reminder.started")));
        return;
    }
    Reminder reminder;
    reminder.channelUid = channel.uid();
    reminder.channelName = channel.name();
    reminder.title = programme.title;
    reminder.start = programme.start;
    reminder.end = programme.end;
    // A coroutine lambda must not rely on captures, which go with the temporary lambda at the end
    // of this statement. Its parameters are copied into the coroutine and last until it finishes.
    runDetached([](QPointer<GuideView> self, QPointer<Reminders> list, Navigator* navigator, Reminder mark,
                   bool cancel) -> QCoro::Task<void> {
        bool ok = true;
        try {
            if (cancel)
                co_await list->remove(mark.channelUid, mark.start);
            else
                ok = co_await list->add(mark);
        } catch (...) {
            // An exception and a refused add() end in the same message, shown only while the view
            // exists.
            ok = false;
        }
        if (self && !ok)
            navigator->showSnack(Strings::of().t(QStringLiteral("reminder.failed")));
    }(this, &reminders, _navigator, reminder, set));
}

// A replay needs a programme that has ended, began within the last 7 * 86400 = 604800 seconds, and
// has a replay address on its channel. The time is the timeline's clock, so menu, blocks and
// dialog agree.
bool GuideView::_canReplay(const Entry& channel, const EpgItem& programme) const {
    const qint64 now = _timeline->now();
    return programme.end <= now && programme.start >= now - kDaysBack * 86400 &&
           !epg::timeshiftUrl(channel.url(), programme).isEmpty();
}

// Fills the box with one entry per day, each carrying its offset from today, and selects today.
void GuideView::_fillDays() {
    const qint64 now = _timeline->now();
    const QSignalBlocker quiet(_dayBox);
    _dayBox->clear();
    for (int day = -_daysBack; day <= kDaysAhead; ++day)
        _dayBox->addItem(GuideTimeline::dayName(day, now), day);
    // The first entry is day -_daysBack, so today sits at index _daysBack: 7 of 15 entries with
    // replays, 0 of 8 without.
    _dayBox->setCurrentIndex(_daysBack);
}

// Channel and programme are copies, because the references in the signal that leads here need not
// last as long as the dialog is open.
QCoro::Task<void> GuideView::_showInfo(Entry channel, EpgItem programme) {
    QPointer<GuideView> self(this);
    const qint64 now = _timeline->now();
    auto* dialog = new GuideProgrammeDialog(channel, programme, now, _canReplay(channel, programme));
    // The viewer may close the dialog before the details arrive, and this pointer is then null.
    QPointer<GuideProgrammeDialog> shown(dialog);
    // The details come from the store while the dialog is already up.
    runDetached([](AppState* state, QPointer<GuideProgrammeDialog> target, Entry ch, qint64 start) -> QCoro::Task<void> {
        std::optional<GuideProgramme> found;
        try {
            // A window of one second is enough to get the programme running at that start; the
            // loop keeps only one that begins exactly then.
            const QList<GuideProgramme> all = co_await state->guideProgrammes(ch, start, start + 1);
            for (const GuideProgramme& p : all)
                if (p.start == start)
                    found = p;
        } catch (...) {
            Log::write(QStringLiteral("programme details unreadable: ") + crash::describe(std::current_exception()));
        }
        // Called even when nothing was found or the read failed, with an empty value.
        if (target)
            target->setDetails(found);
    }(_state, shown, channel, programme.start));
    const int result = co_await _navigator->showDialog(dialog);
    if (!self)
        co_return;
    // Any other result, such as plain closing, does nothing.
    if (result == GuideProgrammeDialog::watch)
        _play(channel);
    else if (result == GuideProgrammeDialog::replay)
        PlayService(_state, _navigator, this).replay(channel, programme);
    else if (result == GuideProgrammeDialog::remind)
        emit reminderRequested(channel, programme);
}

void GuideView::_retranslate() {
    const Strings s = Strings::of();
    _title->setText(s.t(QStringLiteral("guide.title")));
    _hideChip->setText(s.t(QStringLiteral("guide.hideNoEpg")));
    // Accessible names are copied from the visible texts, so each has to be set after its text.
    _hideChip->setAccessibleName(_hideChip->text());
    _searchChip->setText(s.t(QStringLiteral("guide.searchEpg")));
    _searchChip->setAccessibleName(_searchChip->text());
    _search->setPlaceholderText(s.t(QStringLiteral("guide.searchChannels")));
    _search->setAccessibleName(_search->placeholderText());
    _recentLabel->setText(s.t(QStringLiteral("guide.recentChannels")));
    _recentStrip->setAccessibleName(_recentLabel->text());
    _list->setAccessibleName(_title->text());
    _empty->setTitle(s.t(QStringLiteral("guide.noChannels")));
    _timelineChip->setText(s.t(QStringLiteral("timeline.switch")));
    _timelineChip->setAccessibleName(_timelineChip->text());
    _nowButton->setText(s.t(QStringLiteral("timeline.now")));
    _nowButton->setAccessibleName(_nowButton->text());
    _tonightButton->setText(s.t(QStringLiteral("timeline.tonight")));
    _tonightButton->setAccessibleName(_tonightButton->text());
    _dayBox->setAccessibleName(s.t(QStringLiteral("timeline.day")));
    // The names of the days depend on the language, so the box is rebuilt, which also selects
    // today again.
    _fillDays();
    _refresh();
}
