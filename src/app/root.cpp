/*
 * Applies the stored preferences to the whole application, then builds the shell and lays a
 * frame-time readout over it. The constructor applies each preference once and then connects the
 * settings' change signals to the same steps, so later changes take effect without rebuilding the
 * shell. The readout counts the window's update requests through an event filter, and a timer
 * turns the count into text.
 */
#include "app/root.h"

#include "core/i18n/strings.h"

#include "app/app_shell.h"
#include "core/state/guide_schedule.h"
#include "core/platform/settings.h"
#include "theme/app_language.h"
#include "theme/app_theme.h"
#include "widgets/wheel_guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPerfRefreshMs = 500;
constexpr int kPerfMargin = 8;

// A small readout of the time between the window's frames, averaged over the last half second.
class PerfOverlay : public QLabel {
public:
    explicit PerfOverlay(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("perfOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 160); color: #7CFC8A; padding: 3px 6px;"
                                     "border-radius: 4px; font-family: monospace;"));
        _refresh.setInterval(kPerfRefreshMs);
        connect(&_refresh, &QTimer::timeout, this, [this]() { _show(); });
        _show();
    }

    void setWatching(QWidget* window, bool on) {
        // The running timer doubles as the on/off state, so a repeated call with the same value
        // neither restarts the clock nor installs the filter again.
        if (on == _refresh.isActive())
            return;
        if (on) {
            window->installEventFilter(this);
            _clock.start();
            _refresh.start();
        } else {
            window->removeEventFilter(this);
            _refresh.stop();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            ++_frames;
        }
        return QLabel::eventFilter(watched, event);
    }

private:
    // Divides the time since the last call by the frames counted: 30 frames in 500 ms read as
    // 16.7. With no frames it shows the idle text and avoids dividing by zero; the constructor's
    // call takes this path, as the clock has not started.
    void _show() {
        const qint64 elapsed = _clock.isValid() ? _clock.restart() : 0;
        const double frameMs = _frames > 0 ? double(elapsed) / _frames : 0.0;
        const Strings s = Strings::of();
        setText(_frames > 0 ? s.f(QStringLiteral("common.msPerFrame"), QLocale().toString(frameMs, 'f', 1))
                            : s.t(QStringLiteral("common.idle")));
        _frames = 0;
        adjustSize();
    }

    QTimer _refresh;
    QElapsedTimer _clock;
    int _frames = 0;
};

} // namespace

Root::Root(Settings* settings, AppState* state, WindowManager* windows, QWidget* parent, PlayerSetup playerSetup)
    : QWidget(parent), _settings(settings) {
    setObjectName(QStringLiteral("root"));
    setMouseTracking(true);
    // Theme and language come before the shell, because widgets such as the sidebar's rows read
    // the current palette and strings while they are being built.
    _applyTheme();
    guardWheels(*qApp);
    applyLanguage(settings->langNotifier());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _shell = new AppShell(state, settings, windows, this, playerSetup);
    layout->addWidget(_shell);
    _perf = new PerfOverlay(this);
    _applyPerfOverlay();
    new GuideSchedule(state, this);

    connect(settings, &Settings::themeNotifierChanged, this, &Root::_applyTheme);
    connect(settings, &Settings::uiScaleNotifierChanged, this, &Root::_applyTheme);
    connect(settings, &Settings::langNotifierChanged, this, [](const QString& code) { applyLanguage(code); });
    connect(settings, &Settings::perfOverlayNotifierChanged, this, &Root::_applyPerfOverlay);
}

void Root::_applyTheme() {
    applyTheme(*qApp, paletteFor(_settings->themeNotifier()), _settings->uiScaleNotifier(), _settings->reduceMotion());
}

void Root::_applyPerfOverlay() {
    const bool on = _settings->perfOverlayNotifier();
    // The cast holds because _perf is only ever set to the PerfOverlay made in the constructor;
    // the header cannot name that type, which is local here.
    static_cast<PerfOverlay*>(_perf)->setWatching(window(), on);
    _perf->setVisible(on);
    _perf->raise();
}

void Root::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Bottom right corner: a 100 by 24 readout in a 1280 by 720 root goes to 1172, 688.
    _perf->move(width() - _perf->width() - kPerfMargin, height() - _perf->height() - kPerfMargin);
}
