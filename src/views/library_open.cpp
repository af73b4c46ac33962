// The library screen's actions that wait: opening items, favourites, choosing a category, the PIN.
#include "views/library_view.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/i18n/strings.h"
#include "core/log.h"
#include "core/settings.h"
#include "widgets/card_grid_view.h"
#include "widgets/navigator.h"
#include "widgets/pin_prompt.h"

#include <QDialog>
#include <QPointer>

using library::kAll;

void LibraryView::_play(const Entry& entry) {
    runDetached(_playTask(entry));
}

QCoro::Task<void> LibraryView::_playTask(Entry entry) {
    if (entry.kind() == Kind::series && !entry.seriesId().isEmpty()) {
        QPointer<LibraryView> self(this);
        const std::optional<Episode> episode = co_await _navigator->pickEpisode(entry);
        if (!self || !episode)
            co_return;
        co_await _openSeries(entry, *episode);
        co_return;
    }
    co_await _openPlayer(entry);
}

QCoro::Task<qint64> LibraryView::_resumeMs(Entry entry) {
    try {
        co_return co_await _state->resumeMsFor(entry);
    } catch (...) {
        // Playing from the start beats not playing at all.
        Log::write(QStringLiteral("resume position unreadable: ") + crash::describe(std::current_exception()));
        co_return 0;
    }
}

QCoro::Task<void> LibraryView::_openPlayer(Entry entry) {
    QPointer<LibraryView> self(this);
    const qint64 start = co_await _resumeMs(entry);
    if (!self)
        co_return;
    PlayerRequest request;
    request.entry = entry;
    request.resumeMs = start;
    request.channelIndex = 0;
    if (entry.kind() == Kind::live) {
        const EntryList& live = _state->library().live();
        const int position = library::positionOfUrl(live, entry.url());
        if (position >= 0) {
            request.channels = live;
            request.channelIndex = position;
        }
    }
    request.hasNext = false;
    AppState* state = _state;
    request.onClosed = [state]() { runDetached(state->reloadProgress()); };
    _navigator->openPlayer(std::move(request));
}

QCoro::Task<void> LibraryView::_openSeries(Entry entry, Episode episode) {
    QPointer<LibraryView> self(this);
    QList<Episode> episodes;
    // The handle outlives a logout during the wait and then ends with "session ended".
    if (const ProviderSession provider = _state->provider(); provider.active()) {
        try {
            QCoro::Task<QList<Episode>> asking = provider.episodes(entry.seriesId());
            episodes = co_await std::move(asking);
        } catch (...) {
            Log::write(QStringLiteral("episodes unavailable: ") + crash::describe(std::current_exception()));
            episodes.clear();
        }
    }
    if (!self)
        co_return;
    int i = -1;
    for (int k = 0; k < episodes.size(); ++k) {
        if (episodes[k].url == episode.url) {
            i = k;
            break;
        }
    }
    if (i < 0) {
        episodes = {episode};
        i = 0;
    }
    co_await _playAt(entry, episodes, i);
}

QCoro::Task<void> LibraryView::_playAt(Entry series, QList<Episode> episodes, int i) {
    if (i < 0 || i >= episodes.size())
        co_return;
    QPointer<LibraryView> self(this);
    EntryFields fields;
    fields.url = episodes[i].url;
    const Entry episode(Kind::series, episodes[i].title, series.logo(), fields);
    const qint64 start = co_await _resumeMs(episode);
    if (!self)
        co_return;
    PlayerRequest request;
    request.entry = episode;
    request.resumeMs = start;
    request.channelIndex = 0;
    request.hasNext = i + 1 < episodes.size();
    if (request.hasNext) {
        // The player page closes itself before it runs this.
        request.onNext = [self, series, episodes, i]() {
            if (self)
                runDetached(self->_playAt(series, episodes, i + 1));
        };
    }
    AppState* state = _state;
    request.onClosed = [state]() { runDetached(state->reloadProgress()); };
    _navigator->openPlayer(std::move(request));
}

void LibraryView::_showDetail(const Entry& entry) {
    QPointer<LibraryView> self(this);
    _navigator->openDetails(entry, [self, entry]() {
        if (self)
            self->_play(entry);
    });
}

void LibraryView::_toggleFav(const Entry& entry) {
    auto toggle = [](QPointer<LibraryView> self, AppState* state, Entry item) -> QCoro::Task<void> {
        try {
            co_await state->toggleFav(item);
        } catch (...) {
            // The state has put the mark back; the viewer learns why the star did not stay.
            Log::write(QStringLiteral("favourite not saved: ") + crash::describe(std::current_exception()));
            if (self)
                self->_navigator->showSnack(Strings::of().t(QStringLiteral("lib.favoriteNotSaved")));
        }
    };
    runDetached(toggle(QPointer<LibraryView>(this), _state, entry));
}

QCoro::Task<void> LibraryView::_selectPkg(QString id) {
    QPointer<LibraryView> self(this);
    if (library::needsPin(id, _settings->parentalPin(), _settings->lockedCategories(), _unlocked)) {
        const bool unlocked = co_await _promptPin();
        if (!self || !unlocked)
            co_return;
        _unlocked.insert(id);
    }
    _selectedCategory = id;
    _setFocusedIndex(-1);
    _refresh();
    _settings->setLastCategory(_section, id == kAll ? std::nullopt : std::optional<QString>(id));
}

QCoro::Task<bool> LibraryView::_promptPin() {
    QPointer<LibraryView> self(this);
    Settings* settings = _settings;
    auto* prompt = new PinPrompt([settings](const QString& typed) { return settings->checkParentalPin(typed); });
    const int result = co_await _navigator->showDialog(prompt);
    const bool unlocked = result == QDialog::Accepted;
    if (!unlocked && self)
        _navigator->showSnack(Strings::of().t(QStringLiteral("settings.wrongPin")));
    co_return unlocked;
}
