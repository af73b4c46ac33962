/*
 * Runs the browsing screen of one catalogue section. The constructor builds all the widgets once,
 * and from then on user input and state changes only set a few fields (query, category, sort mode,
 * focused card) and lead to _refresh, which works out everything shown from those fields, the
 * settings and the application state. In _refresh the section's entries pass through a cached list
 * and a cached index, and the resulting rows fill the rail, the grid, the continue strip and the
 * blocks of other sections, or give way to a skeleton or an empty state. Work that has to wait,
 * such as choosing a category or retrying a load, runs as a detached coroutine.
 */
#include "views/library_view.h"

#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/i18n/strings.h"
#include "core/platform/settings.h"
#include "theme/app_theme.h"
#include "theme/appearance.h"
#include "theme/icons.h"
#include "theme/tokens.h"
#include "views/library_rail.h"
#include "views/on_air_feed.h"
#include "widgets/card_grid_view.h"
#include "widgets/context_menu.h"
#include "widgets/focus_search_notifier.h"
#include "widgets/row_title.h"
#include "widgets/screen_header.h"
#include "widgets/ui_kit.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using library::kAll;

namespace {

// Kept as one constexpr object, so the header, the banner row and the retry icon take their sizes
// from the same place.
struct HeaderStyle {
    // Tighter than the other screens' headers: the banner and the rail sit right under it.
    QMargins margins{24, 16, 24, 8};
    int searchWidth = 300;
    int iconSize = 18;
    QMargins bannerMargins{24, 0, 24, 8};
};
constexpr HeaderStyle kHeader{};

// The debounce of the search field.
constexpr int kSearchDelayMs = 220;

// Tile shapes as width to height: live tiles are wider than tall, the tiles of the other sections
// taller than wide.
const QSize kLandscape{16, 11};
const QSize kPortrait{10, 17};

} // namespace

// Members are initialised in the order the class declares them, so _header has to stay declared
// before the title, the search field and the buttons that are taken from it. The pointers set to
// nullptr here get their widgets in the body, before the first _refresh uses them.
LibraryView::LibraryView(Section section, FocusSearchNotifier* focusSearch, AppState* state,
                         Settings* settings, Navigator* navigator, QWidget* parent)
    : QWidget(parent), _state(state), _settings(settings), _navigator(navigator), _section(section),
      _pages(new QStackedWidget(this)), _main(new QWidget(_pages)), _skeletonPage(new QWidget(_pages)),
      _header(new ScreenHeader(_main)), _titleLabel(_header->title()),
      _search(_header->addSearch(kHeader.searchWidth)), _clearFilters(_header->addAction(glyph::close)),
      _sortButton(_header->addAction(glyph::sort)), _banner(nullptr), _rail(nullptr),
      _content(new QStackedWidget(_main)), _grid(new CardGridView(_content)), _gridHeader(new QWidget()),
      _continueTitle(nullptr), _allTitle(nullptr), _strip(nullptr), _gridFooter(new QWidget()),
      _footerLayout(nullptr), _emptyHolder(new QWidget(_content)) {
    setObjectName(QStringLiteral("libraryView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_pages);
    _pages->addWidget(_main);
    _pages->addWidget(_skeletonPage);
    new QVBoxLayout(_skeletonPage);
    _skeletonPage->layout()->setContentsMargins(0, 0, 0, 0);

    auto* column = new QVBoxLayout(_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title, search, clear filters, sort menu.
    _header->layout()->setContentsMargins(kHeader.margins);
    _titleLabel->setObjectName(QStringLiteral("libraryTitle"));
    _search->setObjectName(QStringLiteral("librarySearch"));
    _clearFilters->setObjectName(QStringLiteral("libraryClearFilters"));
    _sortButton->setObjectName(QStringLiteral("librarySort"));
    column->addWidget(_header);

    auto* bannerRow = new QVBoxLayout();
    bannerRow->setContentsMargins(kHeader.bannerMargins);
    // The section is looked up when the retry runs, not when the banner is made, so the one banner
    // stays right after setSection. A section without a kind has nothing to load again and the
    // coroutine ends at once.
    _banner = new RetryBanner(
        [this]() -> QCoro::Task<void> {
            const std::optional<Kind> kind = _sectionKind();
            if (kind)
                co_await _state->retrySection(*kind);
        },
        _main);
    _banner->hide();
    bannerRow->addWidget(_banner);
    column->addLayout(bannerRow);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    _rail = new PackagesRail([this](const QString& id) { runDetached(_selectPkg(id)); }, _main);
    body->addWidget(_rail);
    body->addWidget(_content, 1);
    column->addLayout(body, 1);

    // The grid's scrolled header: the continue strip between its two row titles.
    auto* headerColumn = new QVBoxLayout(_gridHeader);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    _continueTitle = new RowTitle(glyph::history, QString(), RowTitle::Size::title, _gridHeader);
    _continueTitle->setObjectName(QStringLiteral("continueTitle"));
    _strip = new ContinueStrip(_gridHeader);
    _strip->setObjectName(QStringLiteral("continueStrip"));
    _allTitle = new RowTitle(glyph::gridView, QString(), RowTitle::Size::title, _gridHeader);
    headerColumn->addWidget(_continueTitle);
    headerColumn->addWidget(_strip);
    headerColumn->addWidget(_allTitle);
    _gridHeader->hide();
    _footerLayout = new QVBoxLayout(_gridFooter);
    _footerLayout->setContentsMargins(0, 0, 0, tokens::kSpace.xl);
    _footerLayout->setSpacing(0);
    _gridFooter->hide();

    _grid->setObjectName(QStringLiteral("libraryGrid"));
    _grid->setHeader(_gridHeader);
    _grid->setFooter(_gridFooter);
    _grid->setKeyHandler([this](QKeyEvent* event) { return _onGridKey(event); });
    // The key handler above moves the focused card; the event filter is needed as well, to notice
    // the grid gaining keyboard focus.
    _grid->installEventFilter(this);
    _content->addWidget(_grid);
    _content->addWidget(_emptyHolder);
    new QVBoxLayout(_emptyHolder);
    _emptyHolder->layout()->setContentsMargins(0, 0, 0, 0);

    CatalogueModel* model = _grid->catalogue();
    // The model asks the state each time it needs a mark instead of keeping its own copy. A
    // changed favourite therefore needs a repaint of the marks, not new entries.
    model->setFavouriteTest([this](const QString& uid) { return _state->isFav(uid); });
    connect(_grid, &CardGridView::tapped, this, [this](int row) { _play(_grid->catalogue()->entryAt(row)); });
    connect(_grid, &CardGridView::favouriteTapped, this,
            [this](int row) { _toggleFav(_grid->catalogue()->entryAt(row)); });
    connect(_grid, &CardGridView::infoTapped, this, [this](int row) { _showDetail(_grid->catalogue()->entryAt(row)); });
    connect(_grid, &CardGridView::contextMenuRequested, this, [this](int row, const QPoint& at) {
        _showCardMenu(_grid->catalogue()->entryAt(row), _grid->catalogue()->hasInfo(), at);
    });
    // Up and Down step by the columns the grid really has, however wide it grows.
    connect(_grid, &CardGridView::columnsChanged, this,
            [this](int columns) { _columns = std::max(1, columns); });
    // The strip holds progress records, so a tapped one is turned into an entry before it can be
    // played like a card.
    connect(_strip, &ContinueStrip::tapped, this, [this](int row) {
        _play(library::progressToEntry(_strip->rows()->rowAt(row)));
    });

    _debounce.setSingleShot(true);
    _debounce.setInterval(kSearchDelayMs);
    connect(&_debounce, &QTimer::timeout, this, &LibraryView::_applySearch);
    connect(_search, &QLineEdit::textChanged, this, &LibraryView::_onSearchChanged);
    connect(_clearFilters, &QPushButton::clicked, this, &LibraryView::_clearFiltersClicked);
    connect(_sortButton, &QPushButton::clicked, this, &LibraryView::_openSortMenu);
    connect(_state, &AppState::changed, this, &LibraryView::_refresh);
    new OnAirFeed(_state, _grid, this);
    if (focusSearch)
        connect(focusSearch, &FocusSearchNotifier::valueChanged, this, &LibraryView::_onFocusSearchRequested);

    // The category has to be settled first, because _retranslate ends in the first _refresh and
    // that filters by _selectedCategory. Both come last, since _refresh touches nearly every
    // widget made above.
    _restoreCategory();
    followLanguage(this, [this]() { _retranslate(); });
    _retranslate();
}

LibraryView::~LibraryView() {
    _debounce.stop();
}

// The order matters here. The debounce is stopped and the field's signals are blocked, so neither
// a pending nor a new timeout searches the next section with old text. The unlocked categories are
// forgotten before _restoreCategory, which reads them to decide on the PIN. _retranslate comes
// last, as it sets the new title and refreshes.
void LibraryView::setSection(Section section) {
    _section = section;
    _debounce.stop();
    _query.clear();
    _search->blockSignals(true);
    _search->clear();
    _search->blockSignals(false);
    _sortMode = library::SortMode::byDefault;
    _focusedIndex = -1;
    _grid->catalogue()->setFocusedRow(-1);
    _unlocked.clear();
    _restoreCategory();
    // Makes _itemsFor build its list anew for this section, whatever the cached sources look like.
    _itemsValid = false;
    _retranslate();
}

// Sets _selectedCategory at once in either case, so the _refresh that follows has a category to
// work with. A remembered category behind the PIN is replaced by All and tried again later through
// _selectPkg.
void LibraryView::_restoreCategory() {
    const QString remembered = _settings->lastCategory(sectionName(_section)).value_or(kAll);
    if (!library::needsPin(remembered, _settings->parentalPin(), _settings->lockedCategories(), _unlocked)) {
        _selectedCategory = remembered;
        return;
    }
    // All meanwhile (and after a cancelled prompt), never the empty grid of a locked filter.
    _selectedCategory = kAll;
    // A zero timer fires when control is back in the event loop, because the constructor also gets
    // here and the screen is not visible yet. By then things may have moved on, so the request is
    // dropped if the screen is hidden, the section has changed or a category other than All was
    // chosen. Going from one section straight to another thus never prompts for the first one.
    QTimer::singleShot(0, this, [this, remembered, section = _section]() {
        if (isVisible() && _section == section && _selectedCategory == kAll)
            runDetached(_selectPkg(remembered));
    });
}

QString LibraryView::_title() const {
    return Strings::of().t(QString::fromLatin1(traitsOf(_section).titleKey));
}

QString LibraryView::titleText() const {
    return _titleLabel->text();
}

// Returns the cached list while its sources are unchanged. Callers depend on getting the same
// shared list back, since _packages rebuilds its index whenever the list differs.
EntryList LibraryView::_itemsFor() {
    if (_section == Section::favorites) {
        const QList<Favourite>& favorites = _state->favorites();
        // isSharedWith only compares the storage of the two lists, so this costs the same for ten
        // favourites as for thousands. It is enough to detect a change because _favoritesSource
        // keeps a reference: a write to the state's list has to detach it to new storage first.
        if (!_itemsValid || !_favoritesSource.isSharedWith(favorites)) {
            _favoritesSource = favorites;
            _items = library::itemsFor(_section, _state->library(), favorites, {}, {});
            _itemsValid = true;
        }
        return _items;
    }
    const std::optional<Kind> kind = _sectionKind();
    if (!kind)
        return {};
    const EntryList& source = _state->library().of(*kind);
    // Live has a hidden list of its own, apart from the one for the other kinds. The list is part
    // of the cache test below, so hiding a category in the settings takes effect on the next
    // refresh even if the library itself is the same.
    const QStringList hidden = library::usesLiveHiddenList(_section) ? _settings->hiddenLiveCategories()
                                                                      : _settings->hiddenVodCategories();
    // The same lists give the same items object, so the category counts and orders made from it stay.
    if (!_itemsValid || !_itemsSource.isSharedWith(source) || _itemsSource.size() != source.size() ||
        hidden != _itemsHidden) {
        _itemsSource = source;
        _itemsHidden = hidden;
        _items = library::withoutHidden(source, hidden);
        _itemsValid = true;
    }
    return _items;
}

// The only place that creates _index, so it has to run before anything reads _index. The returned
// reference points into that index and is good only until a call with a different list replaces
// it.
const QList<library::CategoryCount>& LibraryView::_packages(const EntryList& items) {
    if (!_index || !_index->isFor(items))
        _index = std::make_unique<library::SectionIndex>(items);
    return _index->categories();
}

// Can be called at any time and as often as needed: it reads the current fields and settings
// afresh and keeps widgets and lists that still fit. A new input should set its field and call
// this rather than change widgets itself.
void LibraryView::_refresh() {
    const Strings s = Strings::of();
    const library::Density density = library::densityFor(_settings->density());
    const bool live = _section == Section::live;

    // 1. A library still loading is a skeleton, nothing else.
    if (_state->loading()) {
        // The key holds what the skeleton is built from and is stored on the widget. Repeated
        // changes during loading keep the same skeleton; a new density or a switch between live
        // and another section replaces it.
        const QString key = QStringLiteral("%1/%2/%3").arg(density.maxTileWidth).arg(density.spacing).arg(live);
        if (!_skeleton || _skeleton->property("key").toString() != key) {
            delete _skeleton;
            _skeleton = new SkeletonGrid(density.maxTileWidth, density.spacing, live, _skeletonPage);
            _skeleton->setProperty("key", key);
            _skeleton->setObjectName(QStringLiteral("librarySkeleton"));
            _skeletonPage->layout()->addWidget(_skeleton);
        }
        _pages->setCurrentWidget(_skeletonPage);
        return;
    }
    _pages->setCurrentWidget(_main);

    const EntryList items = _itemsFor();
    const QString query = library::normalizedQuery(_query);
    const bool searching = !query.isEmpty();
    const bool favourites = _section == Section::favorites;
    // Called even when the rail will be empty, because it also prepares _index for the filter
    // below.
    const QList<library::CategoryCount>& all = _packages(items);
    // Searching and favourites work without categories. The empty list also hides the rail further
    // down.
    const QList<library::CategoryCount> categories =
        searching || favourites ? QList<library::CategoryCount>() : all;
    // The effective category is a local value and _selectedCategory is left alone, so a selection
    // set aside during a search is there again once the query is empty.
    const QString effective = library::effectiveCategory(_selectedCategory, categories);
    // The same set goes to the filter, the blocks from other sections and the rail, so they agree
    // on which categories are still behind the PIN.
    const QSet<QString> locked =
        library::lockedSet(_settings->parentalPin(), _settings->lockedCategories(), _unlocked);
    // These are positions in _index->items(), not entries. They have to be handed to the model
    // together with that same list, as is done below.
    const QList<int> rows = _index->filter(query, effective, locked, _sortMode);
    const QList<Progress> continueRows = library::continueRows(_section, _state->progress(), searching);
    const bool reduceMotion = _settings->reduceMotion();
    const QList<library::OtherSectionBlock> blocks =
        library::otherSectionBlocks(_section, _state->library(), query, locked);

    // Header.
    _clearFilters->setVisible(effective != kAll || searching);
    _sortButton->setText(s.t(library::sortModeKey(_sortMode)));

    // Retry banner.
    const std::optional<Kind> kind = _sectionKind();
    // A section without a kind cannot be in the failed set, so it never shows the banner.
    const bool failed = kind && _state->failedSections().contains(*kind);
    if (failed)
        _banner->setMessage(s.f(QStringLiteral("lib.failedTitle"), _title()));
    _banner->setVisible(failed);

    // Rail.
    _rail->setVisible(!categories.isEmpty());
    // While the rail is hidden it keeps its old rows; they are replaced before it is used again.
    // The total for "All" counts the items left after hidden categories.
    if (!categories.isEmpty())
        _rail->setCategories(categories, int(items.size()), effective, locked);

    // Grid.
    CatalogueModel* model = _grid->catalogue();
    model->setLiveStyle(live);
    model->setHasInfo(!live);
    model->setReduceMotion(reduceMotion);
    model->setProgress(library::progressMap(_state->progress()));
    // Only these three fields ever differ from kCardGridLook here, so comparing them is enough to
    // tell whether the grid needs a new look.
    TileLook look = kCardGridLook;
    look.tileWidth = density.maxTileWidth;
    look.gap = density.spacing;
    look.aspect = live ? kLandscape : kPortrait;
    if (look.tileWidth != _grid->look().tileWidth || look.gap != _grid->look().gap ||
        look.aspect != _grid->look().aspect)
        _grid->setLook(look);
    // Starring a film changes no entry in the film list, so when setEntries returns false the
    // marks still have to be brought up to date.
    if (!model->setEntries(_index->items(), rows))
        model->refreshMarks();
    // Passes on the -1 that a search or cleared filters put in _focusedIndex without touching the
    // model themselves.
    model->setFocusedRow(_focusedIndex);

    // Continue strip.
    _strip->rows()->setRows(continueRows);
    const bool showContinue = !continueRows.isEmpty();
    // isHidden looks at the header's own flag, whereas isVisible would also be false while a
    // parent is not shown, as during the first refresh in the constructor. The grid is laid out
    // again only when the header appears or goes, because that changes the space above the cards.
    if (showContinue != !_gridHeader->isHidden()) {
        _gridHeader->setVisible(showContinue);
        _grid->relayout();
    }
    _updateBlocks(blocks);

    // A search with no match in this section but some in others still shows the grid, since the
    // blocks live in its footer. Only when both are empty is the placeholder built and shown.
    if (!rows.isEmpty() || !blocks.isEmpty())
        _showContent(_grid);
    else
        _showContent(_emptyOrLoading(searching));
}

// Any page other than the grid is shown through _emptyHolder, so it must already be in that
// holder's layout, where _emptyOrLoading puts it.
void LibraryView::_showContent(QWidget* page) {
    if (page == _grid) {
        _content->setCurrentWidget(_grid);
        return;
    }
    _content->setCurrentWidget(_emptyHolder);
}

// Fills the slots by position and hides the rest without deleting them. With three slots and one
// block, slot 0 is filled and slots 1 and 2 are hidden. A slot may show live now and another kind
// next time, so its name, style and look are set on every call.
void LibraryView::_updateBlocks(const QList<library::OtherSectionBlock>& blocks) {
    const Strings s = Strings::of();
    const library::Density density = library::densityFor(_settings->density());
    // One slot per other section, made on first use and reused.
    while (_blockGrids.size() < blocks.size()) {
        auto* title = new RowTitle(glyph::search, QString(), RowTitle::Size::title, _gridFooter);
        auto* grid = new CardGridView(_gridFooter);
        grid->setEmbedded(true);
        grid->catalogue()->setFavouriteTest([this](const QString& uid) { return _state->isFav(uid); });
        // The handlers capture the grid itself, so a tapped row is looked up in that block's
        // entries and not in the main grid's.
        connect(grid, &CardGridView::tapped, this, [this, grid](int row) { _play(grid->catalogue()->entryAt(row)); });
        connect(grid, &CardGridView::favouriteTapped, this,
                [this, grid](int row) { _toggleFav(grid->catalogue()->entryAt(row)); });
        connect(grid, &CardGridView::infoTapped, this,
                [this, grid](int row) { _showDetail(grid->catalogue()->entryAt(row)); });
        connect(grid, &CardGridView::contextMenuRequested, this, [this, grid](int row, const QPoint& at) {
            _showCardMenu(grid->catalogue()->entryAt(row), grid->catalogue()->hasInfo(), at);
        });
        _footerLayout->addWidget(title);
        _footerLayout->addWidget(grid);
        _blockTitles.append(title);
        _blockGrids.append(grid);
    }
    for (int i = 0; i < _blockGrids.size(); ++i) {
        const bool used = i < blocks.size();
        _blockTitles[i]->setVisible(used);
        _blockGrids[i]->setVisible(used);
        if (!used)
            continue;
        const library::OtherSectionBlock& block = blocks[i];
        const bool live = block.kind == Kind::live;
        _blockTitles[i]->setText(s.f(QStringLiteral("lib.moreIn"), s.t(block.titleKey)));
        CardGridView* grid = _blockGrids[i];
        grid->setObjectName(QStringLiteral("libraryBlock_") + kindName(block.kind));
        CatalogueModel* model = grid->catalogue();
        model->setLiveStyle(live);
        model->setHasInfo(!live);
        TileLook look = kCardGridLook;
        look.tileWidth = density.maxTileWidth;
        look.gap = density.spacing;
        look.aspect = live ? kLandscape : kPortrait;
        look.margins.setTop(0);
        look.margins.setBottom(tokens::kSpace.md);
        grid->setLook(look);
        if (!model->setEntries(block.entries))
            model->refreshMarks();
    }
    const bool any = !blocks.isEmpty();
    if (any != !_gridFooter->isHidden())
        _gridFooter->setVisible(any);
    _blocks = blocks;
    // Needed even if the footer stays visible, as new matches can change the height of the blocks
    // inside it.
    _grid->relayout();
}

// Used slots come before the hidden ones, so title i belongs to grid i of blockGrids(), which may
// be the longer list. isHidden makes this work before the screen itself is shown.
QStringList LibraryView::blockTitles() const {
    QStringList titles;
    for (int i = 0; i < _blockTitles.size(); ++i) {
        if (!_blockTitles[i]->isHidden())
            titles.append(_blockTitles[i]->text());
    }
    return titles;
}

// The last placeholder stays alive after the grid replaces it, so the pointer alone does not tell
// whether it is on screen; both stacks have to be asked.
QWidget* LibraryView::emptyState() const {
    return _pages->currentWidget() == _main && _content->currentWidget() == _emptyHolder ? _emptyWidget : nullptr;
}

bool LibraryView::showsSkeleton() const {
    return _pages->currentWidget() == _skeletonPage;
}

// Chooses the state in a fixed order: the section loading, the section failed, favourites, then an
// empty search or an empty section. Loading and failed are passed over during a search.
QWidget* LibraryView::_emptyOrLoading(bool searching) {
    const Strings s = Strings::of();
    const std::optional<Kind> kind = _sectionKind();
    const library::Density density = library::densityFor(_settings->density());
    QString key;
    // This is one section still loading while the rest of the screen is usable; loading of the
    // whole library has already been handled in _refresh.
    if (!searching && kind && _state->loadingSections().contains(*kind))
        key = QStringLiteral("loading/%1/%2").arg(density.maxTileWidth).arg(density.spacing);
    else if (!searching && kind && _state->failedSections().contains(*kind))
        key = QStringLiteral("failed");
    else if (_section == Section::favorites)
        key = QStringLiteral("favorites");
    else
        key = searching ? QStringLiteral("emptySearch") : QStringLiteral("empty");
    // With the language code in the key, a language change builds the texts again. A loading key
    // with width 160, spacing 12 and code en reads "loading/160/12/en".
    key += QLatin1Char('/') + s.code();
    if (key == _emptyKey && _emptyWidget)
        return _emptyWidget;

    delete _emptyWidget;
    _emptyKey = key;
    const QString title = _title();
    if (key.startsWith(QLatin1String("loading"))) {
        _emptyWidget = new SkeletonGrid(density.maxTileWidth, density.spacing, _section == Section::live,
                                        _emptyHolder);
    } else if (key.startsWith(QLatin1String("failed"))) {
        auto* retry = new QPushButton(s.t(QStringLiteral("common.retry")));
        retry->setObjectName(QStringLiteral("libraryRetry"));
        retry->setProperty("variant", QStringLiteral("filled"));
        retry->setIcon(icon(glyph::refresh, currentPalette().toThemeData().filledButtonForeground, kHeader.iconSize));
        // The failed key is chosen only when the kind has a value, so reading it is valid. The
        // copy ties the button to the section that failed.
        const Kind failedKind = *kind;
        connect(retry, &QPushButton::clicked, this,
                [this, failedKind]() { runDetached(_state->retrySection(failedKind)); });
        _emptyWidget = new BrandedState(glyph::warning, s.f(QStringLiteral("lib.failedTitle"), title),
                                        s.t(QStringLiteral("lib.failedMsg")), retry, _emptyHolder);
    } else if (key.startsWith(QLatin1String("favorites"))) {
        _emptyWidget = new BrandedState(glyph::star, s.t(QStringLiteral("lib.noFavorites")),
                                        s.t(QStringLiteral("lib.noFavoritesMsg")), nullptr, _emptyHolder);
    } else {
        const QString name = title.toLower();
        _emptyWidget = new BrandedState(glyph::searchOff,
                                        s.f(searching ? QStringLiteral("lib.emptySearch") : QStringLiteral("lib.empty"),
                                            name),
                                        QString(), nullptr, _emptyHolder);
    }
    _emptyWidget->setObjectName(QStringLiteral("libraryEmpty"));
    _emptyHolder->layout()->addWidget(_emptyWidget);
    return _emptyWidget;
}

// Starting a running timer restarts it, so the search waits for a pause: changes at 0, 100 and 200
// ms give a single search at about 420 ms.
void LibraryView::_onSearchChanged(const QString&) {
    _debounce.start();
}

// Takes the text from the field at timeout, so it sees the latest state. The focus is dropped
// because the same index would mean another card in the new result.
void LibraryView::_applySearch() {
    _query = _search->text();
    _focusedIndex = -1;
    _refresh();
}

// Without the stopped timer and the blocked signals, a further search would run after the delay.
// The query is emptied before the category is chosen; the sort mode stays as it is.
void LibraryView::_clearFiltersClicked() {
    _debounce.stop();
    _query.clear();
    _focusedIndex = -1;
    _search->blockSignals(true);
    _search->clear();
    _search->blockSignals(false);
    runDetached(_selectPkg(kAll));
}

void LibraryView::_openSortMenu() {
    const Strings s = Strings::of();
    QList<PopupMenuItem> items;
    for (library::SortMode mode : library::kSortModes) {
        items.append({QPixmap(), s.t(library::sortModeKey(mode)), mode == _sortMode, [this, mode]() {
                          _sortMode = mode;
                          _refresh();
                      }});
    }
    auto* menu = new PopupMenu(items, this);
    menu->setObjectName(QStringLiteral("librarySortMenu"));
    const QRect button = _sortButton->rect();
    // The menu lines up with the button's outer edge: its right edge in left-to-right layouts, its
    // left edge otherwise.
    const QPoint corner = layoutDirection() == Qt::RightToLeft ? button.bottomLeft() : button.bottomRight();
    // The width is needed for the shift below, so the menu gets its size first. With the corner at
    // x 900 and a menu 180 wide, it opens at 720 and ends under the corner.
    menu->adjustSize();
    QPoint at = _sortButton->mapToGlobal(corner + QPoint(0, tokens::kSpace.xs));
    if (layoutDirection() != Qt::RightToLeft)
        at.rx() -= menu->width();
    menu->popupAt(at);
}

// Returns true when the key was used. An arrow counts as used even if the focus is already at the
// edge and does not move; an empty grid and other keys return false.
bool LibraryView::_onGridKey(QKeyEvent* event) {
    const int count = _grid->catalogue()->count();
    if (count == 0)
        return false;
    // The grid is mirrored in right-to-left languages; the arrows follow what the viewer sees.
    const int forward = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Right:
        step = forward;
        break;
    case Qt::Key_Left:
        step = -forward;
        break;
    case Qt::Key_Down:
        step = _columns;
        break;
    case Qt::Key_Up:
        step = -_columns;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A refresh keeps the focused index even if fewer cards are left. With index 12 and 5
        // cards, Enter is not used instead of reading past the end.
        if (_focusedIndex >= 0 && _focusedIndex < count) {
            _play(_grid->catalogue()->entryAt(_focusedIndex));
            return true;
        }
        return false;
    default:
        return false;
    }
    const int next = library::movedFocus(_focusedIndex, step, count);
    if (next != _focusedIndex) {
        _setFocusedIndex(next);
        _grid->ensureRowVisible(next);
    }
    return true;
}

bool LibraryView::eventFilter(QObject* watched, QEvent* event) {
    // Tabbing into the grid marks a card at once, so the viewer sees where the arrows start.
    if (watched == _grid && event->type() == QEvent::FocusIn && _focusedIndex < 0 && _grid->catalogue()->count() > 0) {
        // Only keyboard focus marks a card; a click into the grid leaves it without a mark. The
        // first visible row is taken so that the mark is on screen even if the grid was scrolled.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
            const QList<int> rows = _grid->visibleRows();
            _setFocusedIndex(rows.isEmpty() ? 0 : rows.front());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The index is held here and in the model, for the keys and for the painting; setting both
// together keeps them equal without a full refresh.
void LibraryView::_setFocusedIndex(int index) {
    _focusedIndex = index;
    _grid->catalogue()->setFocusedRow(index);
}

void LibraryView::_onFocusSearchRequested() {
    // A hidden screen ignores the request. With the shortcut reason QLineEdit selects its text, so
    // typing replaces the old query.
    if (isVisible())
        _search->setFocus(Qt::ShortcutFocusReason);
}

// The actions hold copies of the entry, so they still act on the card the menu was opened for if
// the model changes meanwhile.
void LibraryView::_showCardMenu(const Entry& entry, bool hasInfo, const QPoint& globalPos) {
    const bool favourite = _state->isFav(entry.uid());
    const Strings s = Strings::of();
    QList<ContextMenuAction> actions{
        {s.t(QStringLiteral("lib.play")), glyph::play, [this, entry]() { _play(entry); }},
        {s.t(favourite ? QStringLiteral("lib.removeFavorite") : QStringLiteral("lib.addFavorite")), glyph::star,
         [this, entry]() { _toggleFav(entry); }}};
    if (hasInfo)
        actions.append({s.t(QStringLiteral("lib.details")), glyph::info, [this, entry]() { _showDetail(entry); }});
    showContextMenu(this, actions, globalPos);
}

// Sets the fixed texts and leaves the sort button, the banner, the block titles and the empty
// state to _refresh, where their texts depend on what is shown. setSection uses it too, for the
// new title.
void LibraryView::_retranslate() {
    const Strings s = Strings::of();
    _titleLabel->setText(_title());
    _search->setPlaceholderText(s.t(QStringLiteral("common.search")));
    _search->setAccessibleName(s.t(QStringLiteral("common.search")));
    _clearFilters->setText(s.t(QStringLiteral("lib.clearFilters")));
    _continueTitle->setText(s.t(QStringLiteral("lib.continueWatching")));
    _allTitle->setText(s.t(QStringLiteral("lib.all")));
    _refresh();
}
