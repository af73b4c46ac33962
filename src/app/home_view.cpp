#include "app/home_view.h"

#include "app/sidebar.h"
#include "core/state/app_state.h"
#include "core/i18n/strings.h"
#include "core/platform/settings.h"
#include "theme/app_theme.h"
#include "theme/picture_fade.h"
#include "views/dashboard_view.h"
#include "views/guide_view.h"
#include "views/library_view.h"
#include "views/playlists_view.h"
#include "views/settings_view.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int kFadeMs = 220;

} // namespace

HomeView::HomeView(AppState* state, Settings* settings, Navigator* navigator, QWidget* parent)
    : QWidget(parent), _state(state), _settings(settings), _navigator(navigator), _sidebar(new Sidebar(this)), _host(new QWidget(this)),
      _focusSearch(new FocusSearchNotifier(this)) {
    setObjectName(QStringLiteral("homeView"));
    // Holds the focus for the section shortcuts when nothing inside has it, but is no tab stop: it
    // has nothing of its own to show focused.
    setFocusPolicy(Qt::ClickFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_sidebar);
    row->addWidget(_host, 1);
    auto* hostLayout = new QVBoxLayout(_host);
    hostLayout->setContentsMargins(0, 0, 0, 0);

    connect(_sidebar, &Sidebar::sectionSelected, this, &HomeView::selectSection);
    connect(_sidebar, &Sidebar::toggleCollapseRequested, this, [this]() {
        _collapsed = !_collapsed;
        _sidebar->setCollapsed(_collapsed);
    });
    connect(_sidebar, &Sidebar::logoutRequested, this, [this]() { _state->logout(); });
    connect(_state, &AppState::changed, this, &HomeView::_refresh);

    const QStringList keyed{QStringLiteral("home"),   QStringLiteral("live"),   QStringLiteral("guide"),
                            QStringLiteral("movies"), QStringLiteral("series"), QStringLiteral("favorites")};
    for (int i = 0; i < keyed.size(); ++i) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const QString id = keyed[i];
        connect(shortcut, &QShortcut::activated, this, [this, id]() { _go(id); });
    }
    auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    search->setContext(Qt::WidgetWithChildrenShortcut);
    connect(search, &QShortcut::activated, _focusSearch, &FocusSearchNotifier::bump);

    _current = initialSection(_settings->startupSection());
    _sidebar->setCurrent(_current);
    _screen = _makeScreen(_current);
    hostLayout->addWidget(_screen);
    _refresh();
}

QString HomeView::initialSection(const QString& startupSection) {
    static const QStringList allowed{QStringLiteral("live"), QStringLiteral("movies"), QStringLiteral("series"),
                                     QStringLiteral("home")};
    return allowed.contains(startupSection) ? startupSection : QStringLiteral("home");
}

void HomeView::_go(const QString& sectionId) {
    if (sectionId == _current)
        return;
    selectSection(sectionId);
}

void HomeView::selectSection(const QString& sectionId) {
    if (!sectionInfo(sectionId))
        return;
    // The screen is keyed by its section: choosing the shown one again leaves it as it is.
    if (sectionId != _current)
        _showSection(sectionId);
    _sidebar->setCurrent(_current);
}

void HomeView::_showSection(const QString& sectionId) {
    const bool fade = !_settings->reduceMotion() && _screen && _host->isVisible() && !_host->size().isEmpty();
    QPixmap before;
    if (fade)
        before = _host->grab();
    _current = sectionId;
    QWidget* next = _makeScreen(sectionId);
    if (_screen) {
        _host->layout()->replaceWidget(_screen, next);
        _screen->deleteLater();
        _screen->hide();
    } else {
        _host->layout()->addWidget(next);
    }
    _screen = next;
    _screen->show();
    _lastSwitchFaded = fade;
    if (fade)
        new PictureFade(_host, before, kFadeMs, QEasingCurve::OutCubic);
}

QWidget* HomeView::_makeScreen(const QString& sectionId) {
    QWidget* screen = nullptr;
    const bool library = sectionId == QStringLiteral("live") || sectionId == QStringLiteral("movies") ||
                         sectionId == QStringLiteral("series") || sectionId == QStringLiteral("favorites");
    if (library)
        screen = new LibraryView(sectionId, _focusSearch, _state, _settings, _navigator, _host);
    else if (sectionId == QStringLiteral("playlists"))
        screen = new PlaylistsView(_state, _settings, _navigator, _host);
    else if (sectionId == QStringLiteral("guide"))
        screen = new GuideView(_state, _settings, _navigator, _host);
    else if (sectionId == QStringLiteral("settings"))
        screen = new SettingsView(_state, _settings, _navigator, _host);
    else
        screen = new DashboardView(_state, _settings, _navigator, [this](const QString& id) { selectSection(id); }, _host);
    screen->setObjectName(QStringLiteral("section_") + sectionId);
    return screen;
}

void HomeView::_refresh() {
    const Library& library = _state->library();
    _sidebar->setCounts({{QStringLiteral("live"), int(library.live().size())},
                         {QStringLiteral("movies"), int(library.movies().size())},
                         {QStringLiteral("series"), int(library.series().size())},
                         {QStringLiteral("favorites"), int(_state->favorites().size())}});
    QString account;
    if (_state->client())
        account = _state->client()->username();
    else if (_state->m3uMode())
        account = QStringLiteral("M3U playlist");
    _sidebar->setAccountLabel(account);
}

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shortcuts work at once, before anything inside was clicked.
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}
