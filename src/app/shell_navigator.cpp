#include "app/shell_navigator.h"

#include "core/i18n/strings.h"
#include "widgets/dialog_host.h"
#include "widgets/snack_bar.h"

#include <QDialog>

ShellNavigator::ShellNavigator(QWidget* overlayHost) : _host(overlayHost) {}

void ShellNavigator::openPlayer(PlayerRequest) {
    _notAvailableYet();
}

void ShellNavigator::openDetails(Entry, std::function<void()>) {
    _notAvailableYet();
}

QCoro::Task<std::optional<Episode>> ShellNavigator::pickEpisode(Entry) {
    _notAvailableYet();
    co_return std::nullopt;
}

QCoro::Task<int> ShellNavigator::showDialog(QDialog* dialog) {
    return showDialogOver(_host, dialog);
}

void ShellNavigator::showSnack(const QString& text) {
    if (_host)
        SnackBar::show(_host, text);
}

void ShellNavigator::_notAvailableYet() {
    showSnack(Strings::of().t(QStringLiteral("common.notAvailableYet")));
}
