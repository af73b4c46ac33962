// The library screen's actions that wait: opening items, favourites, choosing a category, the PIN.
#include "views/library_view.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/i18n/strings.h"
#include "core/platform/log.h"
#include "core/platform/settings.h"
#include "widgets/card_grid_view.h"
#include "widgets/navigator.h"
#include "widgets/pin_prompt.h"
#include "widgets/play_service.h"

#include <QDialog>
#include <QPointer>

using library::kAll;

// For anything but a live channel the list handed to the player is empty, so there is nothing to
// zap through.
void LibraryView::_play(const Entry& entry) {
    // A live channel zaps through the whole live list, whatever category it was found in.
    const EntryList channels = entry.kind() == Kind::live ? _state->library().live() : EntryList();
    runDetached(PlayService(_state, _navigator, this).play(entry, channels));
}

void LibraryView::_showDetail(const Entry& entry) {
    // The details screen keeps this callback and may run it after the library view is gone, so it
    // holds a guarded pointer and its own copy of the entry.
    QPointer<LibraryView> self(this);
    _navigator->openDetails(entry, [self, entry]() {
        if (self)
            self->_play(entry);
    });
}

void LibraryView::_toggleFav(const Entry& entry) {
    // Captures nothing and takes all it needs as parameters: a coroutine copies its parameters
    // into its frame, while captures would die with this lambda object when `_toggleFav` returns.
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
        // The view can be destroyed while the prompt is open, so `self` is tested before any
        // member is touched. A refused PIN leaves the current category as it was.
        if (!self || !unlocked)
            co_return;
        _unlocked.insert(id);
    }
    // Set before `_refresh`, which then works from the new category with no item focused.
    _selectedCategory = id;
    _setFocusedIndex(-1);
    _refresh();
    _settings->setLastCategory(sectionName(_section), id == kAll ? std::nullopt : std::optional<QString>(id));
}

QCoro::Task<bool> LibraryView::_promptPin() {
    QPointer<LibraryView> self(this);
    Settings* settings = _settings;
    // The check captures the settings pointer rather than `this`, so it does not depend on the
    // view while the dialog is up.
    auto* prompt = new PinPrompt([settings](const QString& typed) { return settings->checkParentalPin(typed); });
    const int result = co_await _navigator->showDialog(prompt);
    const bool unlocked = result == QDialog::Accepted;
    if (!unlocked && self)
        _navigator->showSnack(Strings::of().t(QStringLiteral("settings.wrongPin")));
    // A local value, so it can be returned even when the view is gone; `_selectPkg` tests its own
    // guard afterwards.
    co_return unlocked;
}
