#pragma once

#include <QObject>

#include <memory>

namespace platform {

// Keeps the display on and the PC awake while held: the session's screen-saver inhibit on Linux,
// the thread's execution state on Windows. Acquire and release may repeat; it is released when it goes.
class DisplayWakeLock {
public:
    DisplayWakeLock();
    ~DisplayWakeLock();
    DisplayWakeLock(const DisplayWakeLock&) = delete;
    DisplayWakeLock& operator=(const DisplayWakeLock&) = delete;

    void acquire();
    void release();
    bool held() const { return _held; }

private:
    struct Backend;
    bool _held = false;
    std::unique_ptr<Backend> _backend;
};

// Announces that the system is about to suspend, where the platform says so (logind on Linux,
// power broadcasts on Windows); elsewhere it never fires.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(QObject* parent = nullptr);
    ~SleepWatcher() override;

signals:
    void aboutToSleep();

private slots:
    // logind's PrepareForSleep: true before the suspend, false after the resume.
    void _prepareForSleep(bool starting);

private:
    struct Backend;
    std::unique_ptr<Backend> _backend;
};

} // namespace platform
