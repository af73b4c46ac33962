#include "app/shell_navigator.h"

#include "core/platform/async.h"
#include "core/state/app_state.h"
#include "player/player_view.h"
#include "views/detail_modal.h"
#include "views/episode_picker.h"
#include "widgets/dialog_host.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

ShellNavigator::ShellNavigator(QWidget* overlayHost, AppState* state, Settings* settings, WindowManager* windows,
                               PlayerSetup playerSetup)
    : _host(overlayHost), _state(state), _settings(settings), _windows(windows), _playerSetup(playerSetup) {
    if (_host)
        _host->installEventFilter(this);
}

ShellNavigator::~ShellNavigator() {
    // Pages reach back through this navigator; they must go first.
    delete _player;
    for (const QPointer<QWidget>& page : _pages)
        delete page;
}

PlayerView* ShellNavigator::player() const { return _player; }

void ShellNavigator::openPlayer(PlayerRequest request) {
    // One page at a time: a new one replaces the one shown, and the viewer comes back to where the
    // first one was opened from.
    QPointer<QWidget> returnTo = QApplication::focusWidget();
    if (_player) {
        returnTo = _returnFocus;
        _player->closePlayer();
        delete _player;
    }
    _returnFocus = returnTo;
    auto* page = new PlayerView(std::move(request), _state, _settings, _windows, this, _playerSetup, _host);
    _player = page;
    page->setGeometry(_host->rect());
    page->show();
    page->raise();
    page->setFocus(Qt::OtherFocusReason);
    QObject::connect(page, &PlayerView::closeRequested, this, [this, page]() { _playerClosed(page); });
}

void ShellNavigator::_playerClosed(PlayerView* page) {
    page->deleteLater();
    if (_player == page)
        _player = nullptr;
    QWidget* back = _returnFocus && _returnFocus->isVisible() ? _returnFocus.data() : page->parentWidget();
    _returnFocus = nullptr;
    if (back)
        back->setFocus(Qt::OtherFocusReason);
}

bool ShellNavigator::eventFilter(QObject* watched, QEvent* event) {
    // The page covers the whole window as it resizes.
    if (watched == _host && event->type() == QEvent::Resize) {
        if (_player)
            _player->setGeometry(_host->rect());
        for (const QPointer<QWidget>& page : _pages) {
            if (page)
                page->setGeometry(_host->rect());
        }
    }
    return QObject::eventFilter(watched, event);
}

void ShellNavigator::openDetails(Entry entry, std::function<void()> play) {
    runDetached(showDialog(new DetailModal(std::move(entry), std::move(play), _state, this)));
}

QCoro::Task<std::optional<Episode>> ShellNavigator::pickEpisode(Entry series) {
    auto* picker = new EpisodePicker(std::move(series), _state);
    const std::shared_ptr<std::optional<Episode>> result = picker->result();
    co_await showDialog(picker);
    co_return *result;
}

void ShellNavigator::openPage(QWidget* page) {
    if (!_host) {
        delete page;
        return;
    }
    _pages.removeAll(QPointer<QWidget>());
    page->setParent(_host);
    _pages.append(page);
    page->setGeometry(_host->rect());
    page->show();
    page->raise();
    page->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<int> ShellNavigator::showDialog(QDialog* dialog) {
    return showDialogOver(_host, dialog);
}

void ShellNavigator::showSnack(const QString& text) {
    if (_host)
        SnackBar::show(_host, text);
}
