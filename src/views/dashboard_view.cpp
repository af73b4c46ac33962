/*
 * Builds the start page once, as a stack of a loader and a scrolling column of section tiles and
 * poster rows. _refresh fills tiles and rows from the app state; it runs when that state changes,
 * after a language change and as results of _loadDiscovery come in. That coroutine asks the film
 * database for lists, matches them to the library's films and stores the matches unfiltered.
 * _refresh takes out locked categories on each run and hands every row to _fillRow, which keeps
 * cards and entries under the same index so that a tap finds its entry.
 */
#include "views/dashboard_view.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/config.h"
#include "core/i18n/strings.h"
#include "core/rules/library_rules.h"
#include "core/platform/log.h"
#include "core/platform/settings.h"
#include "core/tmdb/tmdb_client.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "widgets/navigator.h"
#include "widgets/play_service.h"
#include "widgets/poster_row.h"
#include "widgets/row_title.h"
#include "widgets/section_glyph.h"
#include "widgets/section_tile.h"
#include "widgets/ui_kit.h"

#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Distances and text looks of the page. The gaps are in logical pixels, the first number of a look
// is in points, and the last one of subtitle and hint is an opacity of 60 percent.
struct DashboardStyle {
    int margin = tokens::kSpace.xl;
    int tileGap = 14;
    int rowGap = 28;
    int headerGap = tokens::kSpace.gap;
    TextLook welcome{26, QFont::Bold};
    TextLook subtitle{13.5, QFont::Normal, TextTone::text, 0.6};
    TextLook hint{12.5, QFont::Normal, TextTone::text, 0.6};
};
constexpr DashboardStyle kStyle{};

// Indexed by the number of a RowId, so the order must follow that enum, and a new row needs its
// icon here or the constructor reads past the end.
constexpr char32_t kRowIcons[] = {glyph::history, glyph::movies, glyph::star, glyph::language, glyph::favorite};

// The regional row's title per country as a whole text, so each language words the place its own way
// ("in the US", "aux États-Unis"); other countries go by their code.
QString regionalTitle(const Strings& s, const QString& country) {
    // Built on the first call and kept; it holds text keys, not texts, so a change of language
    // does not affect it.
    static const QHash<QString, QString> keys{
        {QStringLiteral("ARAB"), QStringLiteral("dashboard.topInArab")},
        {QStringLiteral("US"), QStringLiteral("dashboard.topInUs")},
        {QStringLiteral("GB"), QStringLiteral("dashboard.topInGb")},
        {QStringLiteral("DE"), QStringLiteral("dashboard.topInDe")},
        {QStringLiteral("AT"), QStringLiteral("dashboard.topInAt")},
        {QStringLiteral("CH"), QStringLiteral("dashboard.topInCh")},
        {QStringLiteral("FR"), QStringLiteral("dashboard.topInFr")},
        {QStringLiteral("IT"), QStringLiteral("dashboard.topInIt")},
        {QStringLiteral("ES"), QStringLiteral("dashboard.topInEs")},
        {QStringLiteral("PT"), QStringLiteral("dashboard.topInPt")},
        {QStringLiteral("NL"), QStringLiteral("dashboard.topInNl")},
        {QStringLiteral("TR"), QStringLiteral("dashboard.topInTr")},
        {QStringLiteral("BR"), QStringLiteral("dashboard.topInBr")},
        {QStringLiteral("RU"), QStringLiteral("dashboard.topInRu")},
        {QStringLiteral("PL"), QStringLiteral("dashboard.topInPl")},
        {QStringLiteral("SE"), QStringLiteral("dashboard.topInSe")},
        {QStringLiteral("NO"), QStringLiteral("dashboard.topInNo")},
        {QStringLiteral("DK"), QStringLiteral("dashboard.topInDk")},
        {QStringLiteral("FI"), QStringLiteral("dashboard.topInFi")},
        {QStringLiteral("IN"), QStringLiteral("dashboard.topInIn")},
        {QStringLiteral("GR"), QStringLiteral("dashboard.topInGr")},
        {QStringLiteral("RO"), QStringLiteral("dashboard.topInRo")},
        {QStringLiteral("AU"), QStringLiteral("dashboard.topInAu")},
        {QStringLiteral("BE"), QStringLiteral("dashboard.topInBe")},
        {QStringLiteral("CA"), QStringLiteral("dashboard.topInCa")},
        {QStringLiteral("MX"), QStringLiteral("dashboard.topInMx")},
    };
    const auto key = keys.constFind(country);
    if (key != keys.cend())
        return s.t(*key);
    // A country outside the table goes into a general text as an argument: "JP" is not listed, so
    // its title is "dashboard.topIn" filled with what friendlyCountry returns for "JP".
    return s.f(QStringLiteral("dashboard.topIn"), discovery::friendlyCountry(country));
}

} // namespace

// The order at the end matters. The widgets come first, since _retranslate writes into them and
// ends with _refresh, which gives the page its first content. _loadDiscovery comes last because a
// QCoro task runs at once up to its first suspension.
DashboardView::DashboardView(AppState* state, Settings* settings, Navigator* navigator,
                             std::function<void(Section)> navigate, QWidget* parent)
    : QWidget(parent), _state(state), _settings(settings), _navigator(navigator), _navigate(std::move(navigate)),
      _tmdb(std::make_unique<TmdbClient>()), _pages(new QStackedWidget(this)), _loaderPage(new QWidget(this)),
      _content(new QWidget), _welcome(new QLabel), _subtitle(new QLabel), _keyHint(new QLabel),
      _empty(new BrandedState(glyph::inbox, QString())) {
    setObjectName(QStringLiteral("dashboard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_pages);

    auto* loaderLayout = new QVBoxLayout(_loaderPage);
    _loader = new BrandedLoader(QString(), _loaderPage);
    loaderLayout->addWidget(_loader);
    _pages->addWidget(_loaderPage);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("dashboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tiles and rows take the keyboard focus, not the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    _content->setObjectName(QStringLiteral("dashboardContent"));
    _content->setAutoFillBackground(false);
    scroll->setWidget(_content);
    scroll->viewport()->setAutoFillBackground(false);
    // The second page added, so it has index 1, the number _refresh switches to.
    _pages->addWidget(scroll);

    auto* column = new QVBoxLayout(_content);
    // No side margins here: the head and the key hint bring their own, which leaves the poster
    // rows the full width.
    column->setContentsMargins(0, kStyle.margin, 0, kStyle.margin);
    column->setSpacing(0);
    auto* head = new QVBoxLayout;
    head->setContentsMargins(kStyle.margin, 0, kStyle.margin, 0);
    head->setSpacing(tokens::kSpace.xs);
    _welcome->setObjectName(QStringLiteral("dashboardWelcome"));
    setTextLook(_welcome, kStyle.welcome);
    _subtitle->setWordWrap(true);
    setTextLook(_subtitle, kStyle.subtitle);
    head->addWidget(_welcome);
    head->addWidget(_subtitle);
    head->addSpacing(kStyle.margin);
    auto* tileRow = new QHBoxLayout;
    tileRow->setSpacing(kStyle.tileGap);
    for (const SectionTraits& traits : kSections) {
        // Sections not marked as catalogue get no tile, so a tile's position is not the section's
        // position in kSections.
        if (!traits.catalogue)
            continue;
        auto* tile = new SectionTile(QString(), sectionGlyph(traits.section), 0, _content);
        tile->setObjectName(QStringLiteral("dashboardTile_") + sectionName(traits.section));
        const Section section = traits.section;
        connect(tile, &QAbstractButton::clicked, this, [this, section]() {
            // An empty std::function throws when called, so a page built without a navigate
            // callback ignores the click.
            if (_navigate)
                _navigate(section);
        });
        // _tileSections and _tiles grow together: entry i of one belongs to entry i of the other,
        // and _refresh and _retranslate rely on it.
        _tileSections.append(section);
        tileRow->addWidget(tile, 1);
        _tiles.append(tile);
    }
    head->addLayout(tileRow);
    column->addLayout(head);

    // The boxes are made once for every RowId, in the order they appear on the page. Later
    // refreshes only fill, show or hide them.
    for (int i = 0; i < int(RowId::count); ++i) {
        Row& row = _rows[i];
        // Title and posters in one box, so a row left out leaves no gap.
        row.box = new QWidget(_content);
        auto* box = new QVBoxLayout(row.box);
        box->setContentsMargins(0, kStyle.rowGap, 0, 0);
        box->setSpacing(kStyle.headerGap);
        row.title = new RowTitle(kRowIcons[i], QString(), RowTitle::Size::title, row.box);
        row.posters = new PosterRow(kDashboardRow, row.box);
        row.posters->setObjectName(QStringLiteral("dashboardRow%1").arg(i));
        box->addWidget(row.title);
        box->addWidget(row.posters);
        column->addWidget(row.box);
        connect(row.posters, &PosterRow::tapped, this, [this, i](int index) {
            // The entries are looked up when the tap comes, because _fillRow replaces them on each
            // refresh. The range check covers an index that no longer fits the current list.
            const EntryList& entries = _rows[i].entries;
            if (index >= 0 && index < entries.size())
                _play(entries[index]);
        });
        if (RowId(i) == RowId::progress) {
            // The film-database rows start here; without a key one line says where it is set.
            _keyHint->setObjectName(QStringLiteral("dashboardKeyHint"));
            _keyHint->setWordWrap(true);
            _keyHint->setContentsMargins(kStyle.margin, kStyle.rowGap, kStyle.margin, 0);
            setTextLook(_keyHint, kStyle.hint);
            column->addWidget(_keyHint);
        }
    }
    column->addSpacing(kStyle.rowGap);
    _empty->setObjectName(QStringLiteral("dashboardEmpty"));
    column->addWidget(_empty);
    // Takes up the spare height, so a page with few rows stays at the top instead of spreading
    // out.
    column->addStretch(1);

    // Every change of the app state refills the whole page; the film-database lists are reused
    // from the members, not asked for again.
    connect(_state, &AppState::changed, this, &DashboardView::_refresh);
    followLanguage(this, [this]() { _retranslate(); });
    _retranslate();
    runDetached(_loadDiscovery());
}

// A _loadDiscovery still waiting at this point finds its QPointer null when it resumes and leaves
// without touching a member.
DashboardView::~DashboardView() {
    _tmdb->close();
}

// Fetches in two steps, so that the trending and popular rows appear without waiting for the
// regional one. The film list and its index are taken before the first await and held in locals,
// so all three results are matched against the same films even if the library changes meanwhile.
// After each wait the page may be gone, and self is checked before any member is used.
QCoro::Task<void> DashboardView::_loadDiscovery() {
    QPointer<DashboardView> self(this);
    const EntryList films = _state->library().movies();
    // Nothing is asked that cannot be answered: no films, or no key to ask with.
    if (films.isEmpty() || Config::current().tmdbKey().isEmpty()) {
        _discoveryFinished = true;
        co_return;
    }
    const std::shared_ptr<const discovery::TitleIndex> index = discovery::titleIndexFor(films);
    // Counts requests as they are made: two here and one more if a country is known, so a full run
    // adds three.
    _tmdbRequests += 2;
    // Both tasks are created before either is awaited, so the requests overlap and the wait is
    // that of the slower one.
    QCoro::Task<QList<TmdbCredit>> trendingAsked = _tmdb->trendingMovies();
    QCoro::Task<QList<TmdbCredit>> popularAsked = _tmdb->popularMovies();
    const QList<TmdbCredit> trending = co_await std::move(trendingAsked);
    const QList<TmdbCredit> popular = co_await std::move(popularAsked);
    if (!self)
        co_return;
    _trending = discovery::resolve(*index, trending);
    _popular = discovery::resolve(*index, popular);
    _refresh();

    const std::optional<QString> country = _state->country();
    // Without a country there is no third request, the regional list is left as it is and the run
    // simply ends.
    if (country && !country->isEmpty()) {
        ++_tmdbRequests;
        const QList<TmdbCredit> regional = co_await _tmdb->topByRegion(*country);
        if (!self)
            co_return;
        _regional = discovery::resolve(*index, regional);
        // Stored together with the films it was asked for, so the row's title keeps naming the
        // right country even if the state's country changes later.
        _regionCode = *country;
    }
    _discoveryFinished = true;
    _refresh();
}

// Drops the films whose category is locked and keeps the order of the rest. With "A" locked, films
// from "A", "B", "A" leave just the one from "B". With nothing locked the list is returned as it
// is.
QList<discovery::Discovered> DashboardView::_unlocked(const QList<discovery::Discovered>& items,
                                                      const QSet<QString>& locked) const {
    if (locked.isEmpty())
        return items;
    QList<discovery::Discovered> kept;
    for (const discovery::Discovered& item : items) {
        if (!locked.contains(library::categoryOf(item.entry)))
            kept.append(item);
    }
    return kept;
}

// Brings the whole page in line with the current state and may be called at any time after the
// widgets are built. While the state is loading it only shows the loader and leaves tiles and rows
// alone; a later call fills them.
void DashboardView::_refresh() {
    if (_state->loading()) {
        _pages->setCurrentWidget(_loaderPage);
        return;
    }
    _pages->setCurrentIndex(1);
    const Library& lib = _state->library();
    // A section for which sectionCount gives no number shows 0.
    for (int i = 0; i < _tiles.size(); ++i)
        _tiles[i]->setCount(sectionCount(_tileSections[i], lib, int(_state->favorites().size())).value_or(0));

    // Worked out anew on each run, so a changed PIN or lock takes hold with the next refresh.
    const QSet<QString> locked = library::lockedSet(_settings->parentalPin(), _settings->lockedCategories(), {});
    // The map of groups is needed only while something is locked, and it is rebuilt only when one
    // of the three lists is no longer the one it was made from. isSharedWith compares the storage,
    // not the contents, which makes the test cheap: a new series list alone is enough for a
    // rebuild. Keeping a copy in _groupsSource also keeps the old storage in use, so a new list
    // cannot turn up at the same place and pass for the old one.
    if (!locked.isEmpty() && (!_groupsSource.live().isSharedWith(lib.live()) ||
                              !_groupsSource.movies().isSharedWith(lib.movies()) ||
                              !_groupsSource.series().isSharedWith(lib.series()))) {
        _groups = discovery::groupsByUrl(lib);
        _groupsSource = lib;
    }
    // Progress is filtered with the help of the map of groups, so the map must be up to date
    // before this call. Favourites are filtered without it.
    const QList<Progress> progress = discovery::unlockedProgress(_state->progress(), locked, _groups);
    const QList<Favourite> favorites = discovery::unlockedFavorites(_state->favorites(), locked);

    const Strings s = Strings::of();
    QList<PosterItem> items;
    EntryList entries;
    // Each pass adds one card and one entry, so that card i and entry i are the same film; the tap
    // handler depends on this.
    for (const Progress& p : progress) {
        const Entry entry = library::progressToEntry(p);
        items.append({entry.name(), {}, entry.logo(), library::progressFraction(p), false, glyph::image});
        entries.append(entry);
    }
    _fillRow(RowId::progress, s.t(QStringLiteral("lib.continueWatching")), items, entries);

    // Shared by the film-database rows. The locks are applied here and not when the lists are
    // stored, so unlocking a category brings its films back without a new request.
    const auto discoveredRow = [&](RowId id, const QString& title, const QList<discovery::Discovered>& all) {
        QList<PosterItem> cards;
        EntryList matched;
        for (const discovery::Discovered& item : _unlocked(all, locked)) {
            cards.append({item.entry.name(), {}, discovery::bestArt(item), std::nullopt, false, glyph::image});
            matched.append(item.entry);
        }
        _fillRow(id, title, cards, matched);
    };
    discoveredRow(RowId::trending, s.t(QStringLiteral("dashboard.trending")), _trending);
    discoveredRow(RowId::popular, s.t(QStringLiteral("dashboard.popular")), _popular);
    // Before a region has been loaded the title may name no country, but a row without cards is
    // hidden, so it is not seen.
    discoveredRow(RowId::regional, regionalTitle(s, _regionCode), _regional);

    // The two lists are used again for the favourites and must be emptied first, or the row would
    // begin with the progress cards.
    items.clear();
    entries.clear();
    for (const Favourite& favourite : favorites) {
        const Entry entry = library::favToEntry(favourite);
        // Live channels get the TV glyph, other favourites the general picture glyph.
        const bool live = entry.kind() == Kind::live;
        items.append({entry.name(), {}, entry.logo(), std::nullopt, live, live ? glyph::liveTv : glyph::image});
        entries.append(entry);
    }
    _fillRow(RowId::favorites, s.t(QStringLiteral("nav.favorites")), items, entries);

    _keyHint->setVisible(Config::current().tmdbKey().isEmpty());
    // Must come after the rows are filled, since it reads their entries. These are already
    // filtered, so a library whose only matches lie in locked categories counts as having none.
    const bool nothing = progress.isEmpty() && favorites.isEmpty() && _rows[int(RowId::trending)].entries.isEmpty() &&
                         _rows[int(RowId::popular)].entries.isEmpty();
    _empty->setVisible(nothing);
}

// Replaces the title, cards and entries of one row together. The visibility is set on the box, so
// an empty row disappears with its title and its gap, and it comes back as soon as it has cards.
// The caller must pass items and entries of the same length and order.
void DashboardView::_fillRow(RowId id, const QString& title, const QList<PosterItem>& items, EntryList entries) {
    Row& row = _rows[int(id)];
    row.title->setText(title);
    row.entries = std::move(entries);
    row.posters->setItems(items);
    row.box->setVisible(!items.isEmpty());
}

QStringList DashboardView::rowTitles() const {
    QStringList titles;
    for (const Row& row : _rows) {
        // Asks for the box's own hidden flag, so the rows are listed even while the page itself is
        // not on screen.
        if (!row.box->isHidden())
            titles.append(row.title->text());
    }
    return titles;
}

// The title is compared as displayed, so it must be in the current language. A row left out for
// lack of cards is not found, and the result is then null.
PosterRow* DashboardView::row(const QString& title) const {
    for (const Row& row : _rows) {
        if (!row.box->isHidden() && row.title->text() == title)
            return row.posters;
    }
    return nullptr;
}

bool DashboardView::showsLoader() const {
    return _pages->currentWidget() == _loaderPage;
}

// Fetches the fixed texts again in the current language. Row titles and the regional wording
// follow through the _refresh at the end, which is also why the constructor needs no separate
// first refresh.
void DashboardView::_retranslate() {
    const Strings s = Strings::of();
    _loader->setMessage(s.t(QStringLiteral("dashboard.loading")));
    _welcome->setText(s.t(QStringLiteral("dashboard.welcome")));
    _subtitle->setText(s.t(QStringLiteral("dashboard.subtitle")));
    for (int i = 0; i < _tiles.size(); ++i)
        _tiles[i]->setLabel(s.t(QString::fromLatin1(traitsOf(_tileSections[i]).titleKey)));
    _keyHint->setText(s.t(QStringLiteral("home.tmdbKeyHint")));
    _empty->setTitle(s.t(QStringLiteral("dashboard.emptyTitle")));
    _empty->setMessage(s.t(QStringLiteral("dashboard.emptyMsg")));
    // The row titles are made with the rows.
    _refresh();
}

void DashboardView::_play(const Entry& entry) {
    runDetached(PlayService(_state, _navigator, this).play(entry));
}
