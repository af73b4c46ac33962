/*
 * Keeps one profile's reminders in memory, in step with the store, and announces them shortly
 * before they start. A change of state makes it drop the old list and load the new profile's; the
 * timer, a completed load and a successful add all lead to check(), which takes due entries off
 * the front. That works only while the list is sorted by start time. After a wait, the coroutines
 * confirm that the object still exists and the profile has not moved on before they touch the
 * list.
 */
#include "core/state/reminders.h"

#include "core/platform/async.h"
#include "core/platform/log.h"
#include "core/state/app_state.h"
#include "core/store/store.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

Reminders::Reminders(AppState* state, QObject* parent)
    : QObject(parent), _state(state), _clock([] { return QDateTime::currentSecsSinceEpoch(); }) {
    _timer.setInterval(kCheckEveryMs);
    connect(&_timer, &QTimer::timeout, this, &Reminders::check);
    connect(_state, &AppState::changed, this, &Reminders::_followProfile);
    _timer.start();
}

void Reminders::setClock(Clock clock) {
    _clock = std::move(clock);
    // A new clock can make reminders due at once, so they do not wait for the next tick.
    check();
}

bool Reminders::isSet(const QString& channelUid, qint64 start) const {
    return std::any_of(_list.begin(), _list.end(),
                       [&](const Reminder& r) { return r.channelUid == channelUid && r.start == start; });
}

void Reminders::_followProfile() {
    // An inactive session counts as profile 0, so logging out empties the list without starting a
    // load.
    const qint64 profileId = _state->sessionActive() ? _state->profileId() : 0;
    if (profileId == _profileId)
        return;
    _profileId = profileId;
    // The id alone is not enough: going from profile 3 to 5 and back gives the same id, but the
    // first load of 3 is now two generations old and is dropped.
    ++_generation;
    if (!_list.isEmpty()) {
        _list.clear();
        emit changed();
    }
    if (profileId > 0)
        runDetached(_load(profileId, _generation));
}

QCoro::Task<void> Reminders::_load(qint64 profileId, quint64 generation) {
    QPointer<Reminders> self(this);
    Store* store = _state->store();
    QList<Reminder> stored;
    try {
        // What passed while the program was not running goes unannounced.
        co_await store->removeRemindersBefore(profileId, _clock());
        // The state, and with it this object, goes before the store.
        if (!self)
            co_return;
        stored = co_await store->listReminders(profileId);
    } catch (const std::exception& e) {
        // A failed read carries on with an empty list, unless the checks below stop it.
        Log::write(QStringLiteral("reminders unreadable: ") + QString::fromUtf8(e.what()));
    }
    if (!self || generation != _generation)
        co_return;
    // Taken in the order the store gives; check() relies on soonest first.
    _list = stored;
    emit changed();
    check();
}

QCoro::Task<bool> Reminders::add(Reminder reminder) {
    QPointer<Reminders> self(this);
    const qint64 profileId = _profileId;
    if (profileId <= 0 || !canRemind(reminder.start))
        co_return false;
    // Written before the list changes, so a failed write throws and leaves the list as it was.
    co_await _state->store()->addReminder(profileId, reminder);
    if (!self || profileId != _profileId)
        co_return false;
    // Marking the same programme twice replaces its entry instead of doubling it.
    _list.removeIf([&](const Reminder& r) { return r.channelUid == reminder.channelUid && r.start == reminder.start; });
    _list.insert(std::upper_bound(_list.begin(), _list.end(), reminder,
                                  [](const Reminder& a, const Reminder& b) { return a.start < b.start; }),
                 reminder);
    emit changed();
    // A programme starting in 40 seconds is already within the lead, so it is announced now.
    check();
    co_return true;
}

QCoro::Task<void> Reminders::remove(QString channelUid, qint64 start) {
    QPointer<Reminders> self(this);
    const qint64 profileId = _profileId;
    if (profileId <= 0)
        co_return;
    co_await _state->store()->removeReminder(profileId, channelUid, start);
    if (!self || profileId != _profileId)
        co_return;
    if (_list.removeIf([&](const Reminder& r) { return r.channelUid == channelUid && r.start == start; }) > 0)
        emit changed();
}

void Reminders::_forget(const Reminder& reminder) {
    const qint64 profileId = _profileId;
    Store* store = _state->store();
    // The lambda captures nothing: its arguments are copied into the coroutine frame, which
    // outlives both the lambda and this call.
    auto gone = [](Store* s, qint64 id, QString uid, qint64 start) -> QCoro::Task<void> {
        co_await s->removeReminder(id, uid, start);
    };
    runDetached(gone(store, profileId, reminder.channelUid, reminder.start));
}

void Reminders::check() {
    const qint64 t = _clock();
    QList<Reminder> announce;
    bool dropped = false;
    // Soonest first: the first not yet within its lead ends the walk.
    while (!_list.isEmpty() && _list.first().start - kLeadSeconds <= t) {
        const Reminder r = _list.takeFirst();
        _forget(r);
        dropped = true;
        // With a start of 1000, a check from 940 to 999 announces the reminder; from 1000 on it is
        // dropped silently.
        if (r.start > t)
            announce << r;
    }
    if (dropped)
        emit changed();
    // Emitted after the walk and from a separate list, so a slot that adds or removes reminders
    // cannot disturb the loop.
    for (const Reminder& r : std::as_const(announce))
        emit due(r);
}
