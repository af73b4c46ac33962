#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

class AppState;
class CardGridView;

// Puts the programme on air on a grid's live cards, from the stored guide only (never a request per
// card): the cards in sight are read in one batch after a scroll, when the guide changes, and as
// programmes end.
class OnAirFeed : public QObject {
    Q_OBJECT
public:
    OnAirFeed(AppState* state, CardGridView* grid, QObject* parent = nullptr);

    static constexpr int kSettleMs = 120;
    static constexpr int kTickMs = 30 * 1000;

private:
    void _schedule();
    QCoro::Task<void> _read();

    AppState* _state;
    QPointer<CardGridView> _grid;
    QTimer _soon;
    QTimer _tick;
    // When each channel's title goes stale (its programme ends), by uid.
    QHash<QString, qint64> _until;
    qint64 _profile = 0;
    bool _reading = false;
    bool _again = false;
};
