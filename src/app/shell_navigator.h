#pragma once

#include "widgets/navigator.h"

#include <QPointer>
#include <QWidget>

// The shell's side of the navigation interface: dialogs and snack bars over the shell's whole area.
// The player, the detail sheet and the episode picker arrive later; until then they say so in a
// snack bar, and the episode picker resolves with no choice.
class ShellNavigator : public Navigator {
public:
    explicit ShellNavigator(QWidget* overlayHost);

    void openPlayer(PlayerRequest request) override;
    void openDetails(Entry entry, std::function<void()> play) override;
    QCoro::Task<std::optional<Episode>> pickEpisode(Entry series) override;
    QCoro::Task<int> showDialog(QDialog* dialog) override;
    void showSnack(const QString& text) override;

    QWidget* overlayHost() const { return _host; }

private:
    void _notAvailableYet();

    QPointer<QWidget> _host;
};
