#pragma once

#include "core/rules/library_rules.h"
#include "core/xtream/models.h"
#include "core/xtream/xtream_client.h"

#include <QFrame>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppState;
class CardGridView;
class CircularProgress;
class ContinueStrip;
class FocusSearchNotifier;
class Navigator;
class PackagesRail;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class RowTitle;
class ScreenHeader;
class Settings;
class SkeletonGrid;

// The strip shown above the rail when the section failed to load: a warning, the message and "Retry".
// While the retry runs its icon turns into a small spinner and the button is disabled.
class RetryBanner : public QFrame {
    Q_OBJECT
public:
    RetryBanner(std::function<QCoro::Task<void>()> retry, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    bool busy() const { return _busy; }
    QPushButton* button() const { return _button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> _run();
    void _setBusy(bool busy);
    void _restyle();

    std::function<QCoro::Task<void>()> _retry;
    bool _busy = false;
    QLabel* _icon;
    QLabel* _message;
    QPushButton* _button;
    CircularProgress* _spinner;
};

// The browsing screen of one catalogue section (live, movies, series or favourites): header with
// search, clear-filters and sort menu, the retry banner, the category rail and the content (continue
// strip, the grid of cards and, while searching, blocks of matches from the other sections). Items open
// through the navigator. Repaints whenever the application state announces a change.
class LibraryView : public QWidget {
    Q_OBJECT
public:
    LibraryView(Section section, FocusSearchNotifier* focusSearch, AppState* state, Settings* settings,
                Navigator* navigator, QWidget* parent = nullptr);
    ~LibraryView() override;

    Section section() const { return _section; }
    // The same screen given another section: the query, the sort and the focus start over and the
    // category is that section's remembered one.
    void setSection(Section section);

    // What the screen shows.
    QString titleText() const;
    QLineEdit* searchField() const { return _search; }
    QPushButton* clearFiltersButton() const { return _clearFilters; }
    QPushButton* sortButton() const { return _sortButton; }
    RetryBanner* retryBanner() const { return _banner; }
    PackagesRail* rail() const { return _rail; }
    CardGridView* grid() const { return _grid; }
    ContinueStrip* continueStrip() const { return _strip; }
    // The grids of the blocks from other sections, with their titles, in order.
    QList<CardGridView*> blockGrids() const { return _blockGrids; }
    QStringList blockTitles() const;
    // The empty, loading or failed content when shown (nullptr otherwise).
    QWidget* emptyState() const;
    // Whether the whole screen is the skeleton of a loading library.
    bool showsSkeleton() const;
    // Grid columns the Up and Down keys move by.
    int columns() const { return _columns; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct LibraryViewAccess;

    // The section's entries after hidden categories (favourites: the favourite rows as entries).
    EntryList _itemsFor();
    // The categories of an items list, counted once per list.
    const QList<library::CategoryCount>& _packages(const EntryList& items);
    std::optional<Kind> _sectionKind() const { return traitsOf(_section).kind; }
    QString _title() const;

    void _refresh();
    void _showContent(QWidget* page);
    void _updateBlocks(const QList<library::OtherSectionBlock>& blocks);
    QWidget* _emptyOrLoading(bool searching);
    void _onSearchChanged(const QString& text);
    void _applySearch();
    bool _onGridKey(QKeyEvent* event);
    void _setFocusedIndex(int index);
    void _clearFiltersClicked();
    void _openSortMenu();
    void _onFocusSearchRequested();
    void _retranslate();
    void _showCardMenu(const Entry& entry, bool hasInfo, const QPoint& globalPos);

    void _play(const Entry& entry);
    void _showDetail(const Entry& entry);
    void _toggleFav(const Entry& entry);
    QCoro::Task<void> _selectPkg(QString id);
    // The section's remembered category; one behind the PIN is asked for once the screen is up.
    void _restoreCategory();
    QCoro::Task<bool> _promptPin();

    AppState* _state;
    Settings* _settings;
    Navigator* _navigator;
    Section _section;
    QString _query;
    QString _selectedCategory = library::kAll;
    library::SortMode _sortMode = library::SortMode::byDefault;
    int _focusedIndex = -1;
    int _columns = 4;
    QTimer _debounce;
    QSet<QString> _unlocked;

    // Caches: the items list of the section (kept while its sources are the same lists), its index.
    EntryList _itemsSource;
    QStringList _itemsHidden;
    QList<Favourite> _favoritesSource;
    EntryList _items;
    bool _itemsValid = false;
    std::unique_ptr<library::SectionIndex> _index;
    QList<library::OtherSectionBlock> _blocks;
    QString _emptyKey;

    QStackedWidget* _pages;
    QWidget* _main;
    SkeletonGrid* _skeleton = nullptr;
    QWidget* _skeletonPage;
    ScreenHeader* _header;
    QLabel* _titleLabel;
    QLineEdit* _search;
    QPushButton* _clearFilters;
    QPushButton* _sortButton;
    RetryBanner* _banner;
    PackagesRail* _rail;
    QStackedWidget* _content;
    CardGridView* _grid;
    QWidget* _gridHeader;
    RowTitle* _continueTitle;
    RowTitle* _allTitle;
    ContinueStrip* _strip;
    QWidget* _gridFooter;
    QVBoxLayout* _footerLayout;
    QList<CardGridView*> _blockGrids;
    QList<RowTitle*> _blockTitles;
    QWidget* _emptyHolder;
    QWidget* _emptyWidget = nullptr;
};
