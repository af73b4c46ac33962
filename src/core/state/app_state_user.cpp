// Favourites and watch progress of the current profile.
#include "core/state/app_state.h"

#include "core/store/store.h"

namespace {
// Positions under five seconds are not stored, so briefly opening an entry leaves its earlier
// progress alone: 4999 is refused, 5000 is saved.
constexpr qint64 kMinProgressMs = 5000;
}

QCoro::Task<void> AppState::toggleFav(Entry entry) {
    // This coroutine can outlive the AppState. The shared flag stays readable after a wait, so it
    // is tested before any member is touched again.
    const std::shared_ptr<bool> alive = _alive;
    // Fixed before the first wait: the write and the read below stay with the profile the viewer
    // was on, even if a switch happens meanwhile.
    const qint64 id = _profileId;
    const QString uid = entry.uid();
    const bool adding = !_favUids.contains(uid);
    // The mark changes at once; the list follows the write.
    if (adding)
        _favUids.insert(uid);
    else
        _favUids.remove(uid);
    _announce();
    try {
        if (adding) {
            const Favourite favourite{uid,          entry.kind(),  entry.name(),    entry.url(),
                                      entry.logo(), entry.group(), entry.seriesId()};
            co_await _store->addFavorite(id, favourite);
        } else {
            co_await _store->removeFavorite(id, uid);
        }
    } catch (...) {
        // The database kept what it had: so does the mark, and the caller hears of the failure.
        if (*alive && id == _profileId) {
            // Undoes the early change to the mark. After a profile switch the set belongs to
            // another profile, so it is left alone and only the exception goes on.
            if (adding)
                _favUids.remove(uid);
            else
                _favUids.insert(uid);
            _announce();
        }
        throw;
    }
    // Read back instead of patched here, so the list holds exactly what the store returns.
    QList<Favourite> favorites = co_await _store->listFavorites(id);
    if (!*alive || id != _profileId)
        co_return;
    _favorites = std::move(favorites);
    _announce();
}

QCoro::Task<void> AppState::clearFavorites() {
    const std::shared_ptr<bool> alive = _alive;
    co_await _store->clearFavorites(_profileId);
    if (!*alive)
        co_return;
    _favorites.clear();
    _favUids.clear();
    _announce();
}

QCoro::Task<void> AppState::saveProgress(Entry entry, qint64 positionMs, qint64 durationMs) {
    // Durations of zero or less are refused too, so each row written here has a positive length to
    // measure its position against.
    if (positionMs < kMinProgressMs || durationMs <= 0)
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    const Progress progress{entry.uid(), entry.kind(), entry.name(), entry.logo(), entry.url(), positionMs, durationMs};
    co_await _store->saveProgress(_profileId, progress);
    if (!*alive)
        co_return;
    // The lists that show progress read it from here: they follow the write at once.
    co_await reloadProgress();
}

QCoro::Task<void> AppState::reloadProgress() {
    const std::shared_ptr<bool> alive = _alive;
    const qint64 id = _profileId;
    QList<Progress> progress = co_await _store->listProgress(id);
    // An answer for a profile the viewer has left is dropped; otherwise it would replace the new
    // profile's list.
    if (!*alive || id != _profileId)
        co_return;
    _progress = std::move(progress);
    _announce();
}

QCoro::Task<qint64> AppState::resumeMsFor(Entry entry) { co_return co_await _store->getProgress(_profileId, entry.uid()); }

QCoro::Task<void> AppState::clearProgressKind(QString kindName) {
    const std::shared_ptr<bool> alive = _alive;
    const qint64 id = _profileId;
    const std::optional<Kind> kind = kindFromName(kindName);
    // An unknown kind name deletes nothing, but the list is still read again and announced.
    if (kind)
        co_await _store->clearProgressKind(id, *kind);
    QList<Progress> progress = co_await _store->listProgress(id);
    if (!*alive || id != _profileId)
        co_return;
    _progress = std::move(progress);
    _announce();
}
