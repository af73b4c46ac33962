#pragma once

#include "player/player_view.h"
#include "widgets/navigator.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class AppState;
class Settings;
class WindowManager;

// The shell's side of the navigation interface: the player page, dialogs and snack bars over the
// shell's whole area: the player, the detail sheet, the episode picker, full-window pages.
class ShellNavigator : public QObject, public Navigator {
public:
    // `playerSetup` is how player pages draw (tests and screenshots use the software surface).
    ShellNavigator(QWidget* overlayHost, AppState* state, Settings* settings, WindowManager* windows,
                   PlayerSetup playerSetup = {});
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
    // The closing step, however the page closed: the focus goes back where the player was opened from.
    void _playerClosed(PlayerView* page);
    // Where the player and the pages lie in the host.
    QRect _pageArea() const;
    void _watchWindow();
    void _placePages();

    QPointer<QWidget> _host;
    AppState* _state;
    Settings* _settings;
    WindowManager* _windows;
    const PlayerSetup _playerSetup;
    QPointer<PlayerView> _player;
    QPointer<QWidget> _returnFocus;
    QList<QPointer<QWidget>> _pages;
};
