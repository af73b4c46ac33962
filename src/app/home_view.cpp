/*
 * Keeps one section screen beside the sidebar and swaps it when another section is chosen. Sidebar
 * clicks and the dashboard's callback arrive at selectSection, the number shortcuts at _go, and a
 * real change ends in _showSection, which builds the new screen and drops the old one. _current
 * names the section whose screen is in _screen, so the two change together. A change of state or
 * language runs _refresh, which feeds the sidebar.
 */
#include "app/home_view.h"

#include "app/sidebar.h"
#include "core/state/app_state.h"
#include "core/i18n/strings.h"
#include "core/platform/settings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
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
    followLanguage(this, [this]() { _refresh(); });

    for (const SectionTraits& traits : kSections) {
        // Zero means the section has no number key; without the skip it would be bound to Ctrl+0.
        // A value of 3 gives Ctrl+3.
        if (traits.shortcut == 0)
            continue;
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + traits.shortcut)), this);
        // Fires only while the focus is on this view or a widget inside it, which is why showEvent
        // takes the focus.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const Section section = traits.section;
        connect(shortcut, &QShortcut::activated, this, [this, section]() { _go(section); });
    }
    auto* search = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    search->setContext(Qt::WidgetWithChildrenShortcut);
    connect(search, &QShortcut::activated, _focusSearch, &FocusSearchNotifier::bump);

    const QString preference = _settings->startupSection();
    // Only the value "last" looks up the stored section. The first screen is put in place here and
    // not through _showSection, so starting up neither fades nor writes the last section.
    _current = startupSection(preference == u"last" ? _settings->lastSection() : preference);
    _sidebar->setCurrent(_current);
    _screen = _makeScreen(_current);
    hostLayout->addWidget(_screen);
    _refresh();
}

void HomeView::_go(Section section) {
    if (section == _current)
        return;
    selectSection(section);
}

void HomeView::selectSection(Section section) {
    // The screen is keyed by its section: choosing the shown one again leaves it as it is.
    if (section != _current)
        _showSection(section);
    _sidebar->setCurrent(_current);
}

void HomeView::_showSection(Section section) {
    // The old picture must be grabbed before the swap, and there is one only when a screen exists
    // in a visible host that has a size.
    const bool fade = !_settings->reduceMotion() && _screen && _host->isVisible() && !_host->size().isEmpty();
    QPixmap before;
    if (fade)
        before = _host->grab();
    _current = section;
    // A section that is not startable leaves the stored one alone, so the next start with "last"
    // returns to the startable section chosen before it.
    if (traitsOf(section).startable)
        _settings->setLastSection(sectionName(section));
    QWidget* next = _makeScreen(section);
    if (_screen) {
        _host->layout()->replaceWidget(_screen, next);
        // Deleted later because the dashboard's callback can lead here while the old screen's own
        // code is still running; until then it is only hidden.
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

QWidget* HomeView::_makeScreen(Section section) {
    QWidget* screen = nullptr;
    // The catalogue trait is tested first, so one view class serves each section that has it. A
    // section that matches no branch gets the dashboard.
    if (traitsOf(section).catalogue)
        screen = new LibraryView(section, _focusSearch, _state, _settings, _navigator, _host);
    else if (section == Section::playlists)
        screen = new PlaylistsView(_state, _settings, _navigator, _host);
    else if (section == Section::guide)
        screen = new GuideView(_state, _settings, _navigator, _host);
    else if (section == Section::settings)
        screen = new SettingsView(_state, _settings, _navigator, _host);
    else
        screen = new DashboardView(_state, _settings, _navigator, [this](Section chosen) { selectSection(chosen); },
                                   _host);
    screen->setObjectName(QStringLiteral("section_") + sectionName(section));
    return screen;
}

void HomeView::_refresh() {
    const Library& library = _state->library();
    QMap<Section, int> counts;
    // A section without a count stays out of the map and shows no number in the sidebar, while a
    // count of 0 is kept and shown.
    for (const SectionTraits& traits : kSections) {
        if (const std::optional<int> count = sectionCount(traits.section, library, int(_state->favorites().size())))
            counts.insert(traits.section, *count);
    }
    _sidebar->setCounts(counts);
    // Left empty with neither a client nor M3U mode, which makes the sidebar hide its account row.
    QString account;
    if (_state->client())
        account = _state->client()->username();
    else if (_state->m3uMode())
        account = Strings::of().t(QStringLiteral("pl.m3uPlaylist"));
    _sidebar->setAccountLabel(account);
}

void HomeView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shortcuts work at once, before anything inside was clicked.
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}
