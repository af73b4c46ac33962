#pragma once

#include "core/i18n/strings.h"
#include "core/tmdb/tmdb_models.h"
#include "core/xtream/models.h"
#include "core/xtream/records.h"
#include "core/xtream/xtream_client.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The rules of the discovery screens (dashboard, detail sheet, episode picker, person page, film
// dialogs): values in, values out, no widgets.
namespace discovery {

// --- titles

// Lower-cased and trimmed, without a leading two-to-four-letter prefix and its separator ("en - ",
// "fr| ", "uk:"), trimmed again.
QString norm(const QString& name);
// The same for a text already lower-cased (what Entry::nameLower holds).
QString normLower(const QString& lower);
// Trimmed, without a leading two-to-four-capital-letter prefix and its separator, trimmed again.
QString cleanTitle(const QString& name);
// The year to send to the film database: the text's leading four digits, nothing otherwise.
std::optional<QString> leadingYear(const QString& text);
// A provider's "tmdb_id": trimmed, an integer of 1 or more; nothing otherwise.
std::optional<qint64> tmdbIdOf(const QString& text);

// Films by normalised title, built once per film list; then each film-database title is one hash
// lookup, or one search through all names at once (not a scan per film).
class TitleIndex {
public:
    explicit TitleIndex(EntryList films);

    const EntryList& films() const { return _films; }
    bool isFor(const EntryList& films) const { return _films.isSharedWith(films) && _films.size() == films.size(); }
    // The first film whose normalised name equals the title's, else the first whose lower-cased name
    // contains the title lower-cased (untrimmed); -1 when none.
    int match(const QString& title) const;

private:
    EntryList _films;
    QHash<QString, int> _byNorm;
    // Every lower-cased name, each closed by a NUL, and where each one starts.
    QString _names;
    std::vector<int> _starts;
};

// The index of a film list: the one made last when the list is the same, otherwise a new one.
std::shared_ptr<const TitleIndex> titleIndexFor(const EntryList& films);

// A film-database title paired with the film it was matched to.
struct Discovered {
    TmdbCredit title;
    Entry entry;
};
// The titles that match a film, in the list's order, each film once (at its earliest place). Films
// of a locked category are left out.
QList<Discovered> resolve(const TitleIndex& index, const QList<TmdbCredit>& titles,
                          const QSet<QString>& locked = {});
// The entry's logo when it is a web address, else the film-database poster.
QString bestArt(const Discovered& item);
// "the US" for "US", "the Arab world" for "ARAB", ...; any other code as it is.
QString friendlyCountry(const QString& code);
// --- parental lock outside the library screen

// Drops what belongs to a locked category: a favourite by its group, progress by the group of the
// catalogue entry with its address (looked up in `groupsByUrl`).
QList<Favourite> unlockedFavorites(const QList<Favourite>& favourites, const QSet<QString>& locked);
QList<Progress> unlockedProgress(const QList<Progress>& progress, const QSet<QString>& locked,
                                 const QHash<QString, QString>& groupsByUrl);
// The group of every catalogue entry with an address (only needed while something is locked).
QHash<QString, QString> groupsByUrl(const Library& library);

// The catalogue search: films whose lower-cased name contains the lower-cased title, then series, at
// most 40; locked categories left out.
inline constexpr int kSearchLimit = 40;
EntryList searchHits(const Library& library, const QString& title, const QSet<QString>& locked = {});

// --- detail sheet

// Addresses to try for the header, best first.
QStringList artCandidates(const QMap<QString, QString>& info, const std::optional<TmdbDetails>& details,
                          const QString& entryLogo);

struct Chip {
    enum class Kind { year, genre, rating, duration, certification };
    Kind kind;
    QString text;
    bool operator==(const Chip&) const = default;
};
// The fact chips, provider values first, film-database values otherwise.
QList<Chip> chips(const QMap<QString, QString>& info, const std::optional<TmdbDetails>& details,
                  const QString& certification, const Strings& s);
// The film database's running time in minutes as the viewer reads it ("2h 35m", "45m"); "" below 1.
QString runtimeText(int minutes, const Strings& s);
// "Director": provider, else film database.
QString directorLine(const QMap<QString, QString>& info, const QString& tmdbDirector);
QString plotText(const QMap<QString, QString>& info, const std::optional<TmdbDetails>& details);

// What the trailer action does.
struct TrailerChoice {
    enum class Action { open, pick, none };
    Action action = Action::none;
    QString key; // open: the video to open
};
TrailerChoice chooseTrailer(const QString& providerTrailer, const QList<TmdbVideo>& videos);
// "★ 3.7" for 7.4 (five stars); "" at 0.
QString fiveStarText(double voteAverage);

// --- episode picker

// "1.2": season and episode numbers as integers.
QString episodeKey(int season, int episode);
// An episode's key from its texts read as integers ("01" is 1); nothing when either is unreadable.
std::optional<QString> episodeKeyOf(const Episode& episode);
// Season numbers (1 and up) of the episodes, each once, in order of first appearance.
QList<int> seasonsOf(const QList<Episode>& episodes);
// What a row shows for an episode, decorated when the film database knows it.
struct EpisodeRow {
    QString name;
    QString facts; // "S1·E2  ·  2020-01-01"
    QString overview;
    QString still; // the still's address, "" without one
};
EpisodeRow episodeRow(const Episode& episode, const QHash<QString, TmdbEpisode>& decorations);

// --- person page

// Whole years from `birthday` (YYYY-MM-DD) to `today`; nothing when unreadable or outside 0..129.
std::optional<int> age(const QString& birthday, const QDate& today);
// Department (the film database's known ones in the viewer's language), "Born …" with the age, and
// place of birth, joined; "" when none.
QString personFacts(const TmdbPerson& person, const QDate& today, const Strings& s);

} // namespace discovery
