#include "app/shell_navigator.h"

#include "core/i18n/strings.h"
#include "player/player_view.h"
#include "widgets/dialog_host.h"
#include "widgets/snack_bar.h"

#include <QDialog>
#include <QEvent>

ShellNavigator::ShellNavigator(QWidget* overlayHost, AppState* state, Settings* settings, WindowManager* windows)
    : _host(overlayHost), _state(state), _settings(settings), _windows(windows) {
    if (_host)
        _host->installEventFilter(this);
}

ShellNavigator::~ShellNavigator() {
    // The page reaches back through this navigator; it must go first.
    delete _player;
}

PlayerView* ShellNavigator::player() const { return _player; }

void ShellNavigator::openPlayer(PlayerRequest request) {
    if (!_host || !_state || !_settings || !_windows) {
        _notAvailableYet();
        return;
    }
    // One page at a time: a new one replaces the one shown.
    if (_player) {
        _player->closePlayer();
        delete _player;
    }
    auto* page = new PlayerView(std::move(request), _state, _settings, _windows, this, {}, _host);
    _player = page;
    page->setGeometry(_host->rect());
    page->show();
    page->raise();
    page->setFocus(Qt::OtherFocusReason);
    QObject::connect(page, &PlayerView::closeRequested, page, [page]() {
        if (QWidget* parent = page->parentWidget())
            parent->setFocus(Qt::OtherFocusReason);
        page->deleteLater();
    });
}

bool ShellNavigator::eventFilter(QObject* watched, QEvent* event) {
    // The page covers the whole window as it resizes.
    if (watched == _host && event->type() == QEvent::Resize && _player)
        _player->setGeometry(_host->rect());
    return QObject::eventFilter(watched, event);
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
