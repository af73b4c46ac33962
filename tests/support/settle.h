#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QRect>
#include <QWidget>

namespace testing_support {

// Delivers the queued calls and posted events, and those they post in turn, for a counted number of
// rounds: an action started without waiting runs up to its next real wait (network, database, timer).
// Nothing here waits for time to pass.
inline void drainPostedEvents(int rounds = 8) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Lets the layouts under `root` follow a resize or a new language: posted layout requests and text
// changes are delivered until the geometry of every widget stays the same for two whole rounds.
// Returns whether it settled within `maxRounds`.
inline bool settleLayout(const QWidget* root, int maxRounds = 30) {
    const auto snapshot = [root]() {
        QList<QRect> shape{root->geometry()};
        for (const QWidget* w : root->findChildren<QWidget*>())
            shape.append(w->isVisible() ? w->geometry() : QRect());
        return shape;
    };
    QList<QRect> before = snapshot();
    int still = 0;
    for (int i = 0; i < maxRounds; ++i) {
        drainPostedEvents(1);
        QCoreApplication::processEvents();
        const QList<QRect> now = snapshot();
        // Two quiet rounds: a change can take one round to post the next.
        still = now == before ? still + 1 : 0;
        if (still == 2)
            return true;
        before = now;
    }
    return false;
}

} // namespace testing_support
