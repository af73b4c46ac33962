#pragma once

#include "core/rules/section.h"
#include "core/xtream/models.h"
#include "core/xtream/records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The library screen's rules: values in, values out. No widgets here, so the rules are tested as
// tables and other screens reuse them.
namespace library {

// "__all__": no category chosen.
inline const QString kAll = QStringLiteral("__all__");
// The category of entries without a group, as the rail names it.
inline const QString kUncategorized = QStringLiteral("Uncategorized");

// --- sections

// Whether a section applies the hidden categories of "hiddenLiveCategories" (false: the VOD list).
bool usesLiveHiddenList(Section section);

// --- entries

// The group, or "Uncategorized" when it is empty.
QString categoryOf(const Entry& entry);
// The entry a favourite stands for (kind, name, address, logo, group, series).
Entry favToEntry(const Favourite& favourite);
// The entry a progress record stands for (kind, name, address, logo).
Entry progressToEntry(const Progress& progress);
// Watched share, 0..1 (0 when the duration is unknown).
double progressFraction(const Progress& progress);

// The entries of a section before category and search: the library list less hidden categories (the
// same list object when nothing is hidden), or the favourites as entries. Hidden names are compared
// with the category as the rail shows it (no group is "Uncategorized", and "" hides it too).
EntryList itemsFor(Section section, const Library& library, const QList<Favourite>& favorites,
                   const QStringList& hiddenLive, const QStringList& hiddenVod);
// Drops the entries whose group is one of `hidden`; the list itself when nothing is hidden.
EntryList withoutHidden(const EntryList& list, const QStringList& hidden);

// --- categories

struct CategoryCount {
    QString name;
    int count = 0;
    bool operator==(const CategoryCount&) const = default;
};
// Categories of the items with their sizes: largest first, equal sizes by name (UTF-16 code units).
QList<CategoryCount> packages(const EntryList& items);
// The rail's filter: every category for an empty filter, otherwise the categories whose lower-cased
// name contains the trimmed, lower-cased filter.
QList<CategoryCount> filterCategories(const QList<CategoryCount>& categories, const QString& filter);
// The selected category when it is "__all__" or one of the categories; "__all__" otherwise.
QString effectiveCategory(const QString& selected, const QList<CategoryCount>& categories);
// The locked categories still closed: "lockedCategories" less the ones unlocked on this visit, or
// nothing without a PIN.
QSet<QString> lockedSet(const QString& parentalPin, const QStringList& lockedCategories,
                        const QSet<QString>& unlocked);
// Whether choosing `category` has to ask for the PIN first.
bool needsPin(const QString& category, const QString& parentalPin, const QStringList& lockedCategories,
              const QSet<QString>& unlocked);

// --- search and sorting

// The query as used: trimmed and lower-cased; empty means no search.
QString normalizedQuery(const QString& typed);

enum class SortMode { byDefault, recent, rating, az, za };
inline constexpr SortMode kSortModes[] = {SortMode::byDefault, SortMode::recent, SortMode::rating, SortMode::az,
                                          SortMode::za};
// "default", "recent", "rating", "az", "za".
QString sortModeName(SortMode mode);
// The menu text key of a mode ("lib.sortAdded", ...).
QString sortModeKey(SortMode mode);
// Whether entry a comes before entry b in the mode (never for the default order).
bool sortsBefore(SortMode mode, const Entry& a, const Entry& b);

// A block of matches from another section while searching.
struct OtherSectionBlock {
    Kind kind;
    // The string-table key of the section's name ("nav.live", "nav.movies", "nav.series").
    QString titleKey;
    EntryList entries;
};
inline constexpr int kBlockLimit = 18;
// For each section other than the screen's own, in the order live, films, series: the first 18
// entries of its whole library list (hidden categories included) whose lower-cased name contains
// the query and whose category is not locked. Empty blocks are left out; nothing in favourites.
QList<OtherSectionBlock> otherSectionBlocks(Section section, const Library& library, const QString& query,
                                            const QSet<QString>& locked);

// --- progress and continue watching

// Url → watched share for records with a duration above 0 and an address, kept only strictly between
// 0.02 and 0.98; a later record wins over an earlier one of the same url.
QHash<QString, double> progressMap(const QList<Progress>& progress);
// The progress the strip shows: films in movies, series in series, none elsewhere or while
// searching; in their order.
QList<Progress> continueRows(Section section, const QList<Progress>& progress, bool searching);

// --- opening

// The first position of an address in a list, -1 when it is not there.
int positionOfUrl(const EntryList& list, const QString& url);

// --- cards and grid

// Whether an item added at `added` (Unix seconds) is new at `nowSeconds`: at most 14 days old and at
// most one day ahead, both inclusive; never for 0 or less.
bool isNew(qint64 added, qint64 nowSeconds);
// The rating as the badge shows it: one decimal.
QString ratingText(double rating);
// An image address worth asking for: trimmed, not empty, a URI, scheme http or https in any case.
bool isValidUrl(const QString& address);
// Pixel width to decode a picture at: round(clamp(box width × ratio, 64, 720)); 360 stands in for an
// unbounded or unknown box width, 1 for an unknown ratio.
int decodeWidth(double boxWidth, double devicePixelRatio);

struct Density {
    int maxTileWidth;
    int spacing;
};
// "compact": 150 wide, 12 apart; anything else 180 and 16.
Density densityFor(const QString& density);
// Columns of a grid whose tiles are at most `maxTileWidth` wide with `spacing` between them: as few as
// keep every tile within the width, at least one.
int gridColumns(double availableWidth, int maxTileWidth, int spacing);
// The focused index after an arrow key moves it by `step` over `count` items: the first item when none
// is focused, otherwise clamped into range.
int movedFocus(int focused, int step, int count);

// --- the filtered list, for 100k entries

// What the screen filters one items list by, computed once per list (compared by identity): its
// categories with their counts, each entry's category as a position in that list, and the orders of
// the sort modes. Filtering walks the order of the mode, so the result needs no sort of its own.
class SectionIndex {
public:
    explicit SectionIndex(EntryList items);

    const EntryList& items() const { return _items; }
    bool isFor(const EntryList& items) const { return _items.isSharedWith(items) && _items.size() == items.size(); }
    const QList<CategoryCount>& categories() const { return _categories; }
    // Position of a category in categories(); -1 when the list has none of that name.
    int categoryPosition(const QString& name) const { return _positions.value(name, -1); }
    int categoryAt(int item) const { return _categoryOfItem[std::size_t(item)]; }
    // Item positions in the order of a mode (made on first use).
    const QList<int>& order(SortMode mode);

    // The items that pass: not locked, and matching the query when there is one, or in the category
    // when there is none ("__all__" takes all). Sorted by the mode.
    QList<int> filter(const QString& query, const QString& category, const QSet<QString>& locked, SortMode mode);

private:
    EntryList _items;
    // Filled while the categories are counted, so declared before them.
    std::vector<int> _categoryOfItem;
    QList<CategoryCount> _categories;
    QHash<QString, int> _positions;
    std::optional<QList<int>> _orders[std::size(kSortModes)];
};

} // namespace library
