#pragma once

#include <QObject>
#include <QTimer>

class AppState;

// Keeps the playlist's programme guide fresh: the stored guide is read and stale sources are fetched
// as soon as a playlist is open, and again every hour (a source is fetched at most once a day).
class GuideSchedule : public QObject {
    Q_OBJECT
public:
    explicit GuideSchedule(AppState* state, QObject* parent = nullptr);

    static constexpr int kCheckEveryMs = 60 * 60 * 1000;

private:
    void _consider();

    AppState* _state;
    QTimer _hourly;
    // The session and playlist the last refresh was started for.
    quint64 _session = 0;
    qint64 _profile = 0;
    bool _attached = false;
};
