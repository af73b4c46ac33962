/*
 * Turns wake-lock and suspend requests into platform calls through one of three backends chosen at
 * compile time: Windows, D-Bus, or a stub that does nothing. DisplayWakeLock passes on only real
 * changes of _held, so a backend sees inhibit and uninhibit strictly in turn. SleepWatcher hears
 * of a suspend either straight from its backend, which emits the signal, or through its private
 * slot, which D-Bus calls.
 */
#include "core/platform/power.h"

#include "core/platform/log.h"

#include <QCoreApplication>

#include <optional>

#if defined(Q_OS_WIN)
#include <QAbstractNativeEventFilter>
#include <windows.h>
#elif defined(KESTROVA_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#endif

namespace platform {

#if defined(Q_OS_WIN)

struct DisplayWakeLock::Backend {
    // ES_CONTINUOUS makes the flags last until the next call; without it the idle timers would be
    // reset just once. The state belongs to the calling thread, so acquire and release must come
    // from the same one.
    void inhibit() { SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED); }
    void uninhibit() { SetThreadExecutionState(ES_CONTINUOUS); }
};

struct SleepWatcher::Backend : QAbstractNativeEventFilter {
    explicit Backend(SleepWatcher* owner) : _owner(owner) { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~Backend() override {
        // The application object may already be gone when the watcher is destroyed late.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMSUSPEND)
            emit _owner->aboutToSleep();
        // Returning false lets the message travel on; the filter only watches.
        return false;
    }
    SleepWatcher* _owner;
};

#elif defined(KESTROVA_HAVE_DBUS)

namespace {
const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

// The inhibit request is answered later with a cookie; a release that comes first hands it back at once.
struct DisplayWakeLock::Backend {
    // Shared with the reply handler, so a reply that arrives after the Backend is destroyed still
    // finds valid state and can give its cookie back.
    struct State {
        bool wanted = false;
        bool pending = false;
        std::optional<uint> cookie;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    static QDBusMessage call(const QString& method) {
        return QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService, method);
    }
    static void uninhibitCookie(uint cookie) {
        QDBusMessage message = call(QStringLiteral("UnInhibit"));
        message << cookie;
        QDBusConnection::sessionBus().asyncCall(message);
    }
    void inhibit() {
        state->wanted = true;
        // While a request is under way only `wanted` changes: acquire, release, acquire before the
        // reply sends one request, and its cookie is kept.
        if (state->pending || state->cookie)
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage message = call(QStringLiteral("Inhibit"));
        message << QCoreApplication::applicationName() << QStringLiteral("Playing video");
        state->pending = true;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [s = state](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            s->pending = false;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                Log::write(QStringLiteral("display wake lock refused: ") + reply.error().message());
                return;
            }
            if (s->wanted)
                s->cookie = reply.value();
            else
                uninhibitCookie(reply.value());
        });
    }
    void uninhibit() {
        state->wanted = false;
        // The exchange empties the cookie before it is sent back, so it is returned once and a
        // later inhibit asks for a new one.
        if (state->cookie)
            uninhibitCookie(*std::exchange(state->cookie, std::nullopt));
    }
};

struct SleepWatcher::Backend {
    explicit Backend(SleepWatcher* owner) {
        QDBusConnection bus = QDBusConnection::systemBus();
        // Without a system bus nothing is connected and the signal stays silent.
        if (bus.isConnected())
            bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), owner,
                        SLOT(_prepareForSleep(bool)));
    }
};

#else

struct DisplayWakeLock::Backend {
    void inhibit() {}
    void uninhibit() {}
};

struct SleepWatcher::Backend {
    explicit Backend(SleepWatcher*) {}
};

#endif

DisplayWakeLock::DisplayWakeLock() : _backend(std::make_unique<Backend>()) {}

// With a request still unanswered this clears `wanted`, and the late reply then returns its
// cookie.
DisplayWakeLock::~DisplayWakeLock() { release(); }

void DisplayWakeLock::acquire() {
    if (_held)
        return;
    // Records what was asked for, not the outcome: held() stays true even when the backend's
    // request is refused.
    _held = true;
    _backend->inhibit();
}

void DisplayWakeLock::release() {
    if (!_held)
        return;
    _held = false;
    _backend->uninhibit();
}

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent), _backend(std::make_unique<Backend>(this)) {}

SleepWatcher::~SleepWatcher() = default;

void SleepWatcher::_prepareForSleep(bool starting) {
    if (starting)
        emit aboutToSleep();
}

} // namespace platform
