/*
 * Turns the library, favourites, hidden and locked names and a search text into what a library
 * screen lists, and works out card and grid measures. itemsFor() picks a section's entries;
 * SectionIndex counts their categories once and caches one order per sort mode, and its filter()
 * narrows that order by lock and by query or category. Queries must already have gone through
 * normalizedQuery(), since they are compared with lower-cased names. The free functions work from
 * their arguments, while SectionIndex keeps state between calls.
 */
#include "core/rules/library_rules.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace library {

namespace {

constexpr qint64 kNewForSeconds = 14 * 86400;
constexpr qint64 kAheadSeconds = 86400;
constexpr double kMinShown = 0.02;
constexpr double kMaxShown = 0.98;
constexpr int kMinDecodeWidth = 64;
constexpr int kMaxDecodeWidth = 720;
constexpr double kUnboundedBoxWidth = 360;

} // namespace

// A section without a kind compares unequal to live, so it gives false.
bool usesLiveHiddenList(Section section) {
    return traitsOf(section).kind == Kind::live;
}

QString categoryOf(const Entry& entry) {
    return entry.group().isEmpty() ? kUncategorized : entry.group();
}

Entry favToEntry(const Favourite& favourite) {
    EntryFields fields;
    fields.url = favourite.url;
    fields.group = favourite.group;
    fields.seriesId = favourite.seriesId;
    return Entry(favourite.kind, favourite.name, favourite.logo, fields);
}

Entry progressToEntry(const Progress& progress) {
    EntryFields fields;
    fields.url = progress.url;
    return Entry(progress.kind, progress.name, progress.logo, fields);
}

double progressFraction(const Progress& progress) {
    if (progress.durationMs <= 0)
        return 0.0;
    return std::clamp(double(progress.positionMs) / double(progress.durationMs), 0.0, 1.0);
}

EntryList withoutHidden(const EntryList& list, const QStringList& hidden) {
    // Returning the list itself keeps its data shared, which is what SectionIndex::isFor() tests
    // to recognise a list it has already indexed.
    if (hidden.isEmpty())
        return list;
    // Hidden as the rail names categories: entries without a group are "Uncategorized", which is
    // the name settings stores for them.
    QSet<QString> names;
    for (const QString& name : hidden)
        names.insert(name.isEmpty() ? kUncategorized : name);
    EntryList kept;
    kept.reserve(list.size());
    for (const Entry& entry : list) {
        if (!names.contains(categoryOf(entry)))
            kept.append(entry);
    }
    return kept;
}

EntryList itemsFor(Section section, const Library& library, const QList<Favourite>& favorites,
                   const QStringList& hiddenLive, const QStringList& hiddenVod) {
    // Favourites bypass both hidden lists.
    if (section == Section::favorites) {
        EntryList entries;
        entries.reserve(favorites.size());
        for (const Favourite& favourite : favorites)
            entries.append(favToEntry(favourite));
        return entries;
    }
    const std::optional<Kind> kind = traitsOf(section).kind;
    if (!kind)
        return {};
    return withoutHidden(library.of(*kind), usesLiveHiddenList(section) ? hiddenLive : hiddenVod);
}

namespace {

// Counts the categories of the items, sorted; `itemCategories`, when given, receives each item's
// position in the result.
QList<CategoryCount> countCategories(const EntryList& items, std::vector<int>* itemCategories) {
    // Maps each name to its index in found, in order of first appearance. itemCategories holds
    // these provisional ids until the sort is done.
    QHash<QString, int> ids;
    QList<CategoryCount> found;
    if (itemCategories)
        itemCategories->resize(std::size_t(items.size()));
    // Entries of one category usually follow each other and share their group text.
    const QChar* lastGroup = nullptr;
    qsizetype lastSize = -1;
    int lastId = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString& group = items[i].group();
        // Comparing address and length spares a run of entries the hash lookup. Equal text at
        // another address costs only a lookup, as ids goes by the text itself.
        if (lastId < 0 || group.constData() != lastGroup || group.size() != lastSize) {
            const QString& name = group.isEmpty() ? kUncategorized : group;
            auto it = ids.constFind(name);
            if (it == ids.cend()) {
                // The current size is the index that the append below fills, so the insert has to
                // come first.
                it = ids.insert(name, int(found.size()));
                found.append({name, 0});
            }
            lastId = it.value();
            lastGroup = group.constData();
            lastSize = group.size();
        }
        ++found[lastId].count;
        if (itemCategories)
            (*itemCategories)[std::size_t(i)] = lastId;
    }
    QList<int> sorted(found.size());
    for (int i = 0; i < sorted.size(); ++i)
        sorted[i] = i;
    // Names in found are unique, so equal counts still end in one definite order.
    std::sort(sorted.begin(), sorted.end(), [&found](int a, int b) {
        const CategoryCount& x = found[a];
        const CategoryCount& y = found[b];
        return x.count != y.count ? x.count > y.count : x.name < y.name;
    });
    QList<CategoryCount> result;
    result.reserve(found.size());
    // Inverts the sort, from provisional id to final position. Counts A 2, B 5, C 2 sort to B, A,
    // C: sorted is 1, 0, 2, and positionOf turns id 0 into 1, id 1 into 0 and leaves id 2.
    std::vector<int> positionOf(std::size_t(found.size()));
    for (int i = 0; i < sorted.size(); ++i) {
        result.append(found[sorted[i]]);
        positionOf[std::size_t(sorted[i])] = i;
    }
    if (itemCategories) {
        for (int& id : *itemCategories)
            id = positionOf[std::size_t(id)];
    }
    return result;
}

} // namespace

QList<CategoryCount> packages(const EntryList& items) {
    return countCategories(items, nullptr);
}

QList<CategoryCount> filterCategories(const QList<CategoryCount>& categories, const QString& filter) {
    const QString wanted = filter.trimmed().toLower();
    if (wanted.isEmpty())
        return categories;
    QList<CategoryCount> kept;
    for (const CategoryCount& category : categories) {
        if (category.name.toLower().contains(wanted))
            kept.append(category);
    }
    return kept;
}

// A selection missing from the list falls back to everything, just as SectionIndex::filter()
// treats an unknown category.
QString effectiveCategory(const QString& selected, const QList<CategoryCount>& categories) {
    if (selected == kAll)
        return kAll;
    const bool present = std::any_of(categories.cbegin(), categories.cend(),
                                     [&](const CategoryCount& c) { return c.name == selected; });
    return present ? selected : kAll;
}

QSet<QString> lockedSet(const QString& parentalPin, const QStringList& lockedCategories,
                        const QSet<QString>& unlocked) {
    // No PIN means no locks, even while names are still listed as locked; needsPin() follows the
    // same rule.
    if (parentalPin.isEmpty())
        return {};
    QSet<QString> locked;
    for (const QString& name : lockedCategories) {
        if (!unlocked.contains(name))
            locked.insert(name);
    }
    return locked;
}

bool needsPin(const QString& category, const QString& parentalPin, const QStringList& lockedCategories,
              const QSet<QString>& unlocked) {
    // "All" needs no PIN itself: SectionIndex::filter() leaves out the entries of the locked
    // categories it is given.
    return category != kAll && !parentalPin.isEmpty() && lockedCategories.contains(category) &&
           !unlocked.contains(category);
}

QString normalizedQuery(const QString& typed) {
    return typed.trimmed().toLower();
}

QString sortModeName(SortMode mode) {
    switch (mode) {
    case SortMode::byDefault:
        return QStringLiteral("default");
    case SortMode::recent:
        return QStringLiteral("recent");
    case SortMode::rating:
        return QStringLiteral("rating");
    case SortMode::az:
        return QStringLiteral("az");
    case SortMode::za:
        return QStringLiteral("za");
    }
    return {};
}

QString sortModeKey(SortMode mode) {
    switch (mode) {
    case SortMode::byDefault:
        return QStringLiteral("lib.sortAdded");
    case SortMode::recent:
        return QStringLiteral("lib.sortRecent");
    case SortMode::rating:
        return QStringLiteral("lib.sortRating");
    case SortMode::az:
        return QStringLiteral("lib.sortAz");
    case SortMode::za:
        return QStringLiteral("lib.sortZa");
    }
    return {};
}

// Equal entries must give false both ways, because std::sort requires a strict ordering; a "not
// less" comparison here would make that sort undefined.
bool sortsBefore(SortMode mode, const Entry& a, const Entry& b) {
    switch (mode) {
    case SortMode::byDefault:
        return false;
    case SortMode::recent:
        return a.added() > b.added();
    case SortMode::rating:
        return a.rating() > b.rating();
    case SortMode::az:
        return a.nameLower() < b.nameLower();
    case SortMode::za:
        return b.nameLower() < a.nameLower();
    }
    return false;
}

QList<OtherSectionBlock> otherSectionBlocks(Section section, const Library& library, const QString& query,
                                            const QSet<QString>& locked) {
    QList<OtherSectionBlock> blocks;
    if (query.isEmpty() || section == Section::favorites)
        return blocks;
    const std::optional<Kind> own = traitsOf(section).kind;
    static const std::pair<Kind, const char*> kBlocks[] = {
        {Kind::live, "nav.live"}, {Kind::movie, "nav.movies"}, {Kind::series, "nav.series"}};
    for (const auto& [kind, name] : kBlocks) {
        // own is empty for a section without a kind, and no block is skipped then.
        if (own == kind)
            continue;
        EntryList matches;
        // Scans in library order and stops at the limit, so a common word does not walk the whole
        // list.
        for (const Entry& entry : library.of(kind)) {
            if (!entry.nameLower().contains(query))
                continue;
            if (!locked.isEmpty() && locked.contains(categoryOf(entry)))
                continue;
            matches.append(entry);
            if (matches.size() == kBlockLimit)
                break;
        }
        if (!matches.isEmpty())
            blocks.append({kind, QString::fromLatin1(name), matches});
    }
    return blocks;
}

QHash<QString, double> progressMap(const QList<Progress>& progress) {
    QHash<QString, double> map;
    for (const Progress& p : progress) {
        if (p.url.isEmpty() || p.durationMs <= 0)
            continue;
        const double f = progressFraction(p);
        // Both bounds are exclusive: one minute of a two-hour film is about 0.008 and is left out,
        // while 30 minutes is 0.25 and stays.
        if (f > kMinShown && f < kMaxShown)
            map.insert(p.url, f);
    }
    return map;
}

QList<Progress> continueRows(Section section, const QList<Progress>& progress, bool searching) {
    const std::optional<Kind> kind = traitsOf(section).kind;
    // The test for a missing kind has to precede the dereference, here and in the loop below.
    if (searching || !kind || *kind == Kind::live)
        return {};
    QList<Progress> shown;
    for (const Progress& p : progress) {
        if (p.kind == *kind)
            shown.append(p);
    }
    return shown;
}

int positionOfUrl(const EntryList& list, const QString& url) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].url() == url)
            return int(i);
    }
    return -1;
}

bool isNew(qint64 added, qint64 nowSeconds) {
    if (added <= 0)
        return false;
    // Exactly 14 days (1,209,600 seconds) still counts as new. A time ahead of now makes the
    // difference negative and passes here, so the last line limits it to one day.
    if (nowSeconds - added > kNewForSeconds)
        return false;
    return added <= nowSeconds + kAheadSeconds;
}

QString ratingText(double rating) {
    return QString::number(rating, 'f', 1);
}

bool isValidUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Qt's default tolerant mode would repair some malformed addresses; strict mode reports them
    // as invalid.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int decodeWidth(double boxWidth, double devicePixelRatio) {
    // NaN would slip through the clamp below, since its comparisons are false, so it has to be
    // replaced first.
    if (!std::isfinite(boxWidth))
        boxWidth = kUnboundedBoxWidth;
    if (!std::isfinite(devicePixelRatio) || devicePixelRatio <= 0)
        devicePixelRatio = 1.0;
    // The limits apply to device pixels: a box of 180 at ratio 2 gives 360, and at ratio 5 it
    // stops at 720.
    return int(std::lround(std::clamp(boxWidth * devicePixelRatio, double(kMinDecodeWidth), double(kMaxDecodeWidth))));
}

Density densityFor(const QString& density) {
    if (density == QLatin1String("compact"))
        return {150, 12};
    return {180, 16};
}

int gridColumns(double availableWidth, int maxTileWidth, int spacing) {
    // Never below 1, so the division stays defined. Since n tiles have only n − 1 gaps, one
    // spacing is added to the width before dividing. With 180 and 16, a width of 964 gives 980 /
    // 196 = 5 columns, and 1000 gives about 5.18, rounded up to 6 narrower tiles.
    const double step = std::max(1, maxTileWidth + spacing);
    // A hair of tolerance, so a width that holds exactly n tiles gives n.
    return std::max(1, int(std::ceil((std::max(0.0, availableWidth) + spacing) / step - 1e-9)));
}

int movedFocus(int focused, int step, int count) {
    // An empty list leaves the focus as it was; it would also give the clamp below an upper bound
    // under its lower one.
    if (count <= 0)
        return focused;
    // The step is ignored here, so the first key press lands on the first item in either
    // direction.
    if (focused < 0)
        return 0;
    // From index 2 of 5 items, a step of 6 stops at 4.
    return std::clamp(focused + step, 0, count - 1);
}

// ---- SectionIndex

SectionIndex::SectionIndex(EntryList items)
    : _items(std::move(items)), _categories(countCategories(_items, &_categoryOfItem)) {
    // These positions follow the sorted categories and so are the same numbers that
    // _categoryOfItem holds.
    _positions.reserve(_categories.size());
    for (int i = 0; i < _categories.size(); ++i)
        _positions.insert(_categories[i].name, i);
}

const QList<int>& SectionIndex::order(SortMode mode) {
    // Indexed by the mode's enum value. kSortModes sizes this array, so a new mode must be added
    // there too, or the index runs past the end.
    std::optional<QList<int>>& slot = _orders[std::size_t(mode)];
    if (!slot) {
        QList<int> order(_items.size());
        for (int i = 0; i < order.size(); ++i)
            order[i] = i;
        // The default order is the list's own, so the plain sequence 0, 1, 2… already serves.
        if (mode != SortMode::byDefault) {
            const EntryList& items = _items;
            std::sort(order.begin(), order.end(),
                      [&items, mode](int a, int b) { return sortsBefore(mode, items[a], items[b]); });
        }
        slot = std::move(order);
    }
    return *slot;
}

QList<int> SectionIndex::filter(const QString& query, const QString& category, const QSet<QString>& locked,
                                SortMode mode) {
    const QList<int>& all = order(mode);
    // Locked names become flags by category position, so each item costs an array read instead of
    // a string lookup. Names this list does not have are skipped.
    std::vector<char> closed(std::size_t(_categories.size()), 0);
    bool anyClosed = false;
    for (const QString& name : locked) {
        const int position = categoryPosition(name);
        if (position >= 0) {
            closed[std::size_t(position)] = 1;
            anyClosed = true;
        }
    }
    // A query overrides the category. Both "__all__" and an unknown name leave -1, which means no
    // limit by category.
    const int wanted = query.isEmpty() && category != kAll ? categoryPosition(category) : -1;
    // Nothing can be left out in this case, so the cached order is the result.
    if (query.isEmpty() && wanted < 0 && !anyClosed)
        return all;

    QList<int> kept;
    if (!query.isEmpty()) {
        // Read through a const view: a write access would copy the shared list.
        const EntryList& items = _items;
        for (int item : all) {
            if (closed[std::size_t(_categoryOfItem[std::size_t(item)])])
                continue;
            if (items[item].nameLower().contains(query))
                kept.append(item);
        }
        return kept;
    }
    // The count includes each item of the category, so it is the most that can be kept.
    if (wanted >= 0)
        kept.reserve(_categories[wanted].count);
    for (int item : all) {
        const int position = _categoryOfItem[std::size_t(item)];
        if (closed[std::size_t(position)])
            continue;
        if (wanted < 0 || position == wanted)
            kept.append(item);
    }
    return kept;
}

} // namespace library
