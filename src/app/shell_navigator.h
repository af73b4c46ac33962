#pragma once

#include "widgets/navigator.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class AppState;
class PlayerView;
class Settings;
class WindowManager;

// The shell's side of the navigation interface: the player page, dialogs and snack bars over the
// shell's whole area: the player, the detail sheet, the episode picker, full-window pages.
class ShellNavigator : public QObject, public Navigator {
public:
    // Without the state, settings and window manager (tests of dialogs alone) the player is not offered.
    explicit ShellNavigator(QWidget* overlayHost, AppState* state = nullptr, Settings* settings = nullptr,
                            WindowManager* windows = nullptr);
    ~ShellNavigator() override;

    void openPlayer(PlayerRequest request) override;
    void openDetails(Entry entry, std::function<void()> play) override;
    QCoro::Task<std::optional<Episode>> pickEpisode(Entry series) override;
    QCoro::Task<int> showDialog(QDialog* dialog) override;
    void showSnack(const QString& text) override;
    void openPage(QWidget* page) override;

    QWidget* overlayHost() const { return _host; }
    // The player page while one is open.
    PlayerView* player() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _notAvailableYet();

    QPointer<QWidget> _host;
    AppState* _state;
    Settings* _settings;
    WindowManager* _windows;
    QPointer<PlayerView> _player;
    QList<QPointer<QWidget>> _pages;
};
