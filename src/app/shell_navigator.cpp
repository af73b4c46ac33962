#include "app/shell_navigator.h"

#include "core/platform/async.h"
#include "core/state/app_state.h"
#include "player/player_view.h"
#include "views/detail_modal.h"
#include "views/episode_picker.h"
#include "widgets/dialog_host.h"
#include "widgets/snack_bar.h"
#include "widgets/title_bar.h"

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
    _watchWindow();
    page->setGeometry(_pageArea());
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

void ShellNavigator::_watchWindow() {
    // The window is known only once the shell is placed in it; installing again changes nothing.
    if (QWidget* window = _host->window(); window != _host)
        window->installEventFilter(this);
}

QRect ShellNavigator::_pageArea() const {
    // Below the window's own title bar, so that a page's close button never lies under the pointer
    // exactly where the window's close button waits for one more click; over everything in full screen.
    const QRect whole = _host->rect();
    if (_host->window()->isFullScreen())
        return whole;
    const auto* bar = _host->findChild<AppTitleBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar || !bar->isVisible())
        return whole;
    return whole.adjusted(0, bar->geometry().bottom() + 1, 0, 0);
}

void ShellNavigator::_placePages() {
    const QRect area = _pageArea();
    if (_player)
        _player->setGeometry(area);
    for (const QPointer<QWidget>& page : _pages) {
        if (page)
            page->setGeometry(area);
    }
}

bool ShellNavigator::eventFilter(QObject* watched, QEvent* event) {
    // The pages follow the window as it resizes, and as it enters or leaves full screen (which may
    // keep its size).
    if ((watched == _host && event->type() == QEvent::Resize) ||
        (_host && watched == _host->window() && event->type() == QEvent::WindowStateChange))
        _placePages();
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
    _watchWindow();
    page->setGeometry(_pageArea());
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
