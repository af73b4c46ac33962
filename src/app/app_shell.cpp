/*
 * Holds the window's single content view and replaces it as the application state changes. The
 * constructor, AppState::changed and the end of start-up all lead to _redraw(), which derives the
 * wanted view from the session and _booting. The first show queues _continueStartup(), a coroutine
 * that registers the device, syncs playlists and restores the session in that order, carrying on
 * past a failed step. Reminders take a separate path, from a snack bar to playback of the channel.
 */
#include "app/app_shell.h"

#include "app/home_view.h"
#include "app/shell_navigator.h"
#include "app/splash_screen.h"
#include "core/i18n/strings.h"
#include "core/state/app_state.h"
#include "core/state/reminders.h"
#include "core/platform/async.h"
#include "core/platform/log.h"
#include "core/platform/settings.h"
#include "theme/app_theme.h"
#include "views/login_view.h"
#include "widgets/play_service.h"
#include "widgets/snack_bar.h"
#include "widgets/title_bar.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

AppShell::AppShell(AppState* state, Settings* settings, WindowManager* windows, QWidget* parent,
                   PlayerSetup playerSetup)
    : QWidget(parent), _state(state), _settings(settings), _titleBar(new AppTitleBar(windows, this)),
      _navigator(std::make_unique<ShellNavigator>(this, state, settings, windows, playerSetup)) {
    setObjectName(QStringLiteral("appShell"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_titleBar);
    connect(_state, &AppState::changed, this, &AppShell::_redraw);
    connect(&_state->reminders(), &Reminders::due, this, &AppShell::_remind);
    // _booting is still true here, so this shows the splash unless the state already has a
    // session.
    _redraw();
}

void AppShell::_remind(const Reminder& reminder) {
    const Strings strings = Strings::of();
    const QString uid = reminder.channelUid;
    // The callback may run long after this call, so it holds a copy of the uid, not the reminder,
    // and a guarded pointer to the shell.
    SnackBar::show(this, strings.f(QStringLiteral("reminder.due"), reminder.title, reminder.channelName),
                   strings.t(QStringLiteral("reminder.watch")), [self = QPointer<AppShell>(this), uid]() {
                       if (self)
                           self->_watch(uid);
                   });
}

// Looks the channel up when the button is pressed, in the library as it is then; if the uid is no
// longer there, nothing happens.
void AppShell::_watch(const QString& channelUid) {
    const EntryList live = _state->library().live();
    for (const Entry& channel : live) {
        if (channel.uid() == channelUid) {
            runDetached(PlayService(_state, _navigator.get(), this).play(channel, live));
            return;
        }
    }
}

// _navigator is freed before QWidget deletes the child views, so a view holding that raw pointer
// must not use it in its destructor.
AppShell::~AppShell() = default;

Navigator* AppShell::navigator() const {
    return _navigator.get();
}

void AppShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the window is hidden and shown; start-up must run once.
    if (_started)
        return;
    _started = true;
    // Queued so the first frame is drawn before the network work begins.
    QTimer::singleShot(0, this, [this]() { runDetached(_continueStartup()); });
}

QCoro::Task<void> AppShell::_continueStartup() {
    // Either object may be destroyed while a step is suspended, so after each co_await the guarded
    // pointers are tested before use, and members are reached through self.
    QPointer<AppShell> self(this);
    // The shell goes before the state at exit; a step that ends after that starts nothing more.
    QPointer<AppState> state(_state);
    bool registered = true;
    try {
        co_await state->registerDevice();
        if (!state)
            co_return;
        registered = state->panelReachable();
    } catch (...) {
        // Failed registration only skips the playlist sync; the restore below is still tried.
        registered = false;
    }
    if (!state)
        co_return;
    if (registered) {
        try {
            co_await state->syncPanelPlaylists();
        } catch (...) {
            Log::write(QStringLiteral("startup: playlist sync failed"));
        }
    }
    if (!state)
        co_return;
    try {
        co_await state->tryRestore();
    } catch (...) {
        Log::write(QStringLiteral("startup: restore failed"));
    }
    if (self) {
        // Runs after a failed restore too, or the splash would stay. The redraw is explicit
        // because clearing the flag emits no signal.
        self->_booting = false;
        self->_redraw();
    }
    if (!state)
        co_return;
    runDetached(state->detectCountry());
    runDetached(state->checkForUpdate());
}

void AppShell::_redraw() {
    const bool session = _state->client() || _state->m3uMode() || _state->restoredFromCache();
    Content wanted = Content::login;
    // A session outranks _booting, so home can replace the splash while start-up is still running.
    if (session)
        wanted = Content::home;
    else if (_booting)
        wanted = Content::splash;
    // The same kind of content stays, so typed text and the section shown survive announcements.
    if (wanted == _kind)
        return;
    _kind = wanted;
    // wanted is splash, login or home by now, never none, so next is set before it is used below.
    QWidget* next = nullptr;
    switch (wanted) {
    case Content::splash:
        next = new SplashScreen(this);
        break;
    case Content::login:
        next = new LoginView(_state, _settings, this);
        break;
    case Content::home:
        next = new HomeView(_state, _settings, _navigator.get(), this);
        break;
    case Content::none:
        break;
    }
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (_content) {
        column->removeWidget(_content);
        _content->hide();
        // Deletion is deferred because the change may have been triggered from inside the view
        // being replaced, whose code is then still on the stack.
        _content->deleteLater();
    }
    _content = next;
    column->addWidget(_content, 1);
    _content->show();
    // Marks the end of start-up for the viewer, so that it can be timed from outside.
    if (!_firstScreenLogged && (wanted == Content::home || wanted == Content::login)) {
        _firstScreenLogged = true;
        const Library& library = _state->library();
        Log::write(wanted == Content::login ? QStringLiteral("first screen: sign-in")
                                            : QStringLiteral("first screen: home with %1 live, %2 films, %3 series")
                                                  .arg(library.live().size())
                                                  .arg(library.movies().size())
                                                  .arg(library.series().size()));
    }
    // The constructor's call comes before the shell is visible and therefore takes no focus.
    if (wanted == Content::home && isVisible())
        _content->setFocus(Qt::OtherFocusReason);
}

void AppShell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The palette is read at each paint, so a changed theme shows at the next repaint.
    painter.fillRect(rect(), currentPalette().background);
}
