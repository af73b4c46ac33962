#pragma once

#include "core/xtream/records.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;

// The current playlist's reminders: kept in the store, so they survive a restart, and announced
// (`due`) a minute before their programme starts while the program runs. An announced reminder goes,
// and so does one whose programme began while nobody was there to be told.
class Reminders : public QObject {
    Q_OBJECT
public:
    // Unix seconds now; tests give their own.
    using Clock = std::function<qint64()>;
    static constexpr qint64 kLeadSeconds = 60;
    static constexpr int kCheckEveryMs = 5000;

    explicit Reminders(AppState* state, QObject* parent = nullptr);

    void setClock(Clock clock);
    void setCheckInterval(int ms) { _timer.setInterval(ms); }
    qint64 now() const { return _clock(); }

    // Soonest first; empty until the playlist's are read.
    const QList<Reminder>& list() const { return _list; }
    bool isSet(const QString& channelUid, qint64 start) const;
    // Whether a programme starting at `start` can still be marked.
    bool canRemind(qint64 start) const { return start > now(); }
    // Marks a programme ahead; false for one that has already started or without a playlist.
    QCoro::Task<bool> add(Reminder reminder);
    QCoro::Task<void> remove(QString channelUid, qint64 start);
    // Announces what is due and lets passed reminders go; the timer calls it too.
    void check();

signals:
    void changed();
    // The programme starts within a minute.
    void due(const Reminder& reminder);

private:
    void _followProfile();
    QCoro::Task<void> _load(qint64 profileId, quint64 generation);
    void _forget(const Reminder& reminder);

    AppState* _state;
    Clock _clock;
    QTimer _timer;
    QList<Reminder> _list;
    qint64 _profileId = 0;
    // A read for a playlist the viewer has since left must not land on the new one.
    quint64 _generation = 0;
};
