#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class AppTitleBar;
class Settings;
class WindowManager;

// The frame of every view: the title bar on top and, below it, the splash while start-up runs
// without a session, the home shell while a session is active, the sign-in screen otherwise.
// Finishes start-up after its first frame.
class AppShell : public QWidget {
    Q_OBJECT
public:
    enum class Content { none, splash, login, home };

    AppShell(AppState* state, Settings* settings, WindowManager* windows, QWidget* parent = nullptr);

    bool booting() const { return _booting; }
    Content contentKind() const { return _kind; }
    QWidget* content() const { return _content; }
    AppTitleBar* titleBar() const { return _titleBar; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _redraw();
    QCoro::Task<void> _continueStartup();

    AppState* _state;
    Settings* _settings;
    bool _booting = true;
    bool _started = false;
    bool _firstScreenLogged = false;
    Content _kind = Content::none;
    AppTitleBar* _titleBar;
    QWidget* _content = nullptr;
};
