#pragma once

#include "core/xtream/records.h"
#include "player/player_view.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class AppState;
class AppTitleBar;
class Navigator;
class Settings;
class ShellNavigator;
class WindowManager;

// The frame of every view: the title bar on top and, below it, the splash while start-up runs
// without a session, the home shell while a session is active, the sign-in screen otherwise.
// Finishes start-up after its first frame. Dialogs and snack bars of every screen show over the shell.
class AppShell : public QWidget {
    Q_OBJECT
public:
    enum class Content { none, splash, login, home };

    AppShell(AppState* state, Settings* settings, WindowManager* windows, QWidget* parent = nullptr,
             PlayerSetup playerSetup = {});
    ~AppShell() override;

    bool booting() const { return _booting; }
    Content contentKind() const { return _kind; }
    QWidget* content() const { return _content; }
    AppTitleBar* titleBar() const { return _titleBar; }
    // What the section screens are given to reach the shell.
    Navigator* navigator() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _redraw();
    // A reminder's programme starts within a minute: a snack bar whose "Watch" switches to its channel.
    void _remind(const Reminder& reminder);
    void _watch(const QString& channelUid);
    QCoro::Task<void> _continueStartup();

    AppState* _state;
    Settings* _settings;
    bool _booting = true;
    bool _started = false;
    bool _firstScreenLogged = false;
    Content _kind = Content::none;
    AppTitleBar* _titleBar;
    std::unique_ptr<ShellNavigator> _navigator;
    QWidget* _content = nullptr;
};
