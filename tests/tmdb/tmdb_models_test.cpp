/*
 * Checks how the film-database models turn JSON into fields, how a running time becomes a label,
 * and how image and video addresses are built from the current configuration. The first three
 * tests read recorded answers through sample(); the smaller literals go through parse() and pin
 * down missing, null and wrongly typed values. Both helpers return a QJsonObject, so the models
 * see the two sources alike. Only the last test changes shared state: it replaces the current
 * Config and puts the saved one back at its end.
 */
#include "core/platform/config.h"
#include "core/tmdb/tmdb_client.h"
#include "core/tmdb/tmdb_models.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// The check on open() does not stop the helper: if the file cannot be opened, the path is reported
// and the caller still gets an empty object, so its field checks fail as well.
// KESTROVA_SHARED_DATA has to be a string literal, because it is joined to the next one at compile
// time.
QJsonObject sample(const char* relative) {
    QFile f(QStringLiteral(KESTROVA_SHARED_DATA "/tmdb/c-eg_themoviedbapi/") + QLatin1String(relative));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative;
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Malformed JSON gives an empty object and no error, so a typing mistake in a literal looks like
// an answer without fields.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(TmdbModels, RealFilmDetails) {
    const TmdbDetails d = TmdbDetails::fromJson(sample("movies/details.json"), false);
    EXPECT_EQ(d.posterPath, QStringLiteral("/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg"));
    EXPECT_EQ(d.backdropPath, QStringLiteral("/hZkgoQYus5vegHoetLkCJzb17zJ.jpg"));
    EXPECT_DOUBLE_EQ(d.voteAverage, 8.433);
    EXPECT_EQ(d.runtime, 139);
    // 139 minutes are 2 × 60 + 19.
    EXPECT_EQ(d.runtimeLabel(), QStringLiteral("2h 19m"));
    EXPECT_EQ(d.genres,
              QStringList({QStringLiteral("Drama"), QStringLiteral("Thriller"), QStringLiteral("Comedy")}));
    EXPECT_EQ(d.releaseDate, QStringLiteral("1999-10-15"));
    EXPECT_TRUE(d.overview.startsWith(QStringLiteral("A ticking-time-bomb insomniac")));
}

TEST(TmdbModels, RealSeriesDetails) {
    const TmdbDetails d = TmdbDetails::fromJson(sample("tv_series/details.json"), true);
    EXPECT_EQ(d.runtime, 60);
    EXPECT_EQ(d.releaseDate, QStringLiteral("2011-04-17"));
    EXPECT_EQ(d.genres.size(), 3);
    EXPECT_DOUBLE_EQ(d.voteAverage, 8.438);

    // An empty list of episode lengths has to give 0, the same value a film without a running time
    // would show as an empty label.
    EXPECT_EQ(TmdbDetails::fromJson(parse(R"({"episode_run_time":[]})"), true).runtime, 0);
    // The fraction is cut off, not rounded: 95.9 gives 95 and not 96.
    EXPECT_EQ(TmdbDetails::fromJson(parse(R"({"runtime":95.9})"), false).runtime, 95);
    // An empty release date is still the film's date; only a missing one falls back.
    EXPECT_EQ(TmdbDetails::fromJson(parse(R"({"release_date":"","first_air_date":"2020-01-01"})"), false)
                  .releaseDate,
              QString());
    // Of the four genres only the last object has a usable name; the empty name, the object
    // without one and the bare number 7 are dropped. QString treats null and empty as equal, so
    // the poster check accepts either.
    const TmdbDetails nulls = TmdbDetails::fromJson(
        parse(R"({"poster_path":null,"genres":[{"name":""},{"id":3},{"name":"Drama"},7]})"), false);
    EXPECT_EQ(nulls.posterPath, QString());
    EXPECT_EQ(nulls.genres, QStringList{QStringLiteral("Drama")});
}

TEST(TmdbModels, RealCreditsPersonAndSeason) {
    const TmdbCredits credits = TmdbCredits::fromJson(sample("movies/credits.json"));
    EXPECT_EQ(credits.director, QStringLiteral("David Fincher"));
    EXPECT_EQ(credits.writers, QStringList{QStringLiteral("Jim Uhls")});
    // A fatal check, because the lines below index the list and must not run on an empty one.
    ASSERT_EQ(credits.cast.size(), 76);
    EXPECT_EQ(credits.cast[0].id, 819);
    EXPECT_EQ(credits.cast[0].name, QStringLiteral("Edward Norton"));
    EXPECT_EQ(credits.cast[0].character, QStringLiteral("The Narrator"));
    EXPECT_EQ(credits.cast[0].profilePath, QStringLiteral("/8nytsqL59SFJTVYVrN72k6qkGgJ.jpg"));

    const TmdbPerson p = TmdbPerson::fromJson(sample("people/details.json"));
    EXPECT_EQ(p.name, QStringLiteral("Richard Anderson"));
    EXPECT_EQ(p.birthday, QStringLiteral("1926-08-08"));
    EXPECT_EQ(p.placeOfBirth, QStringLiteral("Long Branch, New Jersey, USA"));
    EXPECT_EQ(p.profilePath, QStringLiteral("/AiAPSDhMNu7zoZRngj8dISNk1rA.jpg"));
    EXPECT_EQ(p.knownForDepartment, QStringLiteral("Acting"));
    EXPECT_FALSE(p.biography.isEmpty());

    // The season answer is unwrapped here because TmdbEpisode takes one episode object, not the
    // whole season.
    const QJsonArray episodes = sample("tv_seasons/details.json").value(QStringLiteral("episodes")).toArray();
    ASSERT_EQ(episodes.size(), 10);
    const TmdbEpisode e = TmdbEpisode::fromJson(episodes[0].toObject());
    EXPECT_EQ(e.episodeNumber, 1);
    EXPECT_EQ(e.seasonNumber, 1);
    EXPECT_EQ(e.name, QStringLiteral("Winter Is Coming"));
    EXPECT_EQ(e.stillPath, QStringLiteral("/9hGF3WUkBf7cSjMg0cdMDHJkByd.jpg"));
    EXPECT_EQ(e.airDate, QStringLiteral("2011-04-17"));
}

TEST(TmdbModels, CrewRules) {
    // The cast mixes an id of 0, a text id, a bare number and a normal entry; only the text id 12
    // and the id 7 survive. For the crew, the first Director wins over the later D2, and writers
    // are gathered from Writer and Screenplay in crew order with repeats kept, hence W1, S1, W1.
    const TmdbCredits c = TmdbCredits::fromJson(parse(R"({
        "cast": [{"id": 0, "name": "no id"}, {"id": "12", "name": "text id"}, 5, {"id": 7, "name": "Ann"}],
        "crew": [{"job": "Writer", "name": "W1"}, {"job": "Director", "name": "D1"},
                 {"job": "director", "name": "lower"}, {"job": "Screenplay", "name": "S1"},
                 {"job": "Director", "name": "D2"}, {"job": "Writer", "name": "W1"}]})"));
    EXPECT_EQ(c.director, QStringLiteral("D1"));
    EXPECT_EQ(c.writers, QStringList({QStringLiteral("W1"), QStringLiteral("S1"), QStringLiteral("W1")}));
    ASSERT_EQ(c.cast.size(), 2);
    EXPECT_EQ(c.cast[0].id, 12);
    EXPECT_EQ(c.cast[1].name, QStringLiteral("Ann"));

    const TmdbCredits noCrew = TmdbCredits::fromJson(parse(R"({"cast": []})"));
    EXPECT_EQ(noCrew.director, QString());
    EXPECT_TRUE(noCrew.writers.isEmpty());
}

TEST(TmdbModels, IdsAndTitles) {
    // An id is accepted as a whole number or as text that is entirely a number, leading space
    // allowed. Anything else becomes 0: "55x" does not become 55, and 5.5 is not cut to 5.
    const struct {
        const char* json;
        qint64 id;
    } ids[] = {
        {R"({"id":550})", 550}, {R"({"id":"550"})", 550}, {R"({"id":"55x"})", 0},
        {R"({"id":5.5})", 0},   {R"({"id":null})", 0},    {R"({})", 0},
        {R"({"id":true})", 0},  {R"({"id":" 7"})", 7},
    };
    for (const auto& c : ids)
        EXPECT_EQ(TmdbCredit::fromJson(parse(c.json)).id, c.id) << c.json;

    // A series has no title or release_date, so name and first_air_date stand in for them. The
    // popularity arrives as text and must still become 12.5.
    const TmdbCredit series = TmdbCredit::fromJson(
        parse(R"({"id":1396,"name":"Breaking Bad","first_air_date":"2008-01-20","popularity":"12.5"})"));
    EXPECT_EQ(series.title, QStringLiteral("Breaking Bad"));
    EXPECT_EQ(series.year(), QStringLiteral("2008"));
    EXPECT_DOUBLE_EQ(series.popularity, 12.5);
    // A year needs four characters, so the date "199" gives none.
    EXPECT_EQ(TmdbCredit::fromJson(parse(R"({"title":"T","name":"N","release_date":"199"})")).year(),
              QString());
    EXPECT_EQ(TmdbCredit::fromJson(parse(R"({"title":"T","name":"N"})")).title, QStringLiteral("T"));
}

TEST(TmdbModels, RuntimeLabels) {
    const struct {
        int minutes;
        const char* label;
    } cases[] = {{125, "2h 5m"}, {60, "1h 0m"}, {59, "59m"}, {45, "45m"}, {1, "1m"}, {0, ""}, {-5, ""}};
    for (const auto& c : cases) {
        // The running time is set directly, without JSON, so that the label is also tested for 0
        // and negative values, where it must be empty.
        TmdbDetails d;
        d.runtime = c.minutes;
        EXPECT_EQ(d.runtimeLabel(), QString::fromLatin1(c.label)) << c.minutes;
    }
}

TEST(TmdbModels, ImageAndVideoAddresses) {
    // The Config is shared by the whole process. The checks below are non-fatal, so a failing one
    // still reaches the line that restores it.
    const Config saved = Config::current();
    Config config = saved;
    config.tmdbImageBase = QStringLiteral("https://img.example.test/t/p/");
    config.videoWatchPage = QStringLiteral("https://video.example.test/watch");
    Config::setCurrent(config);
    EXPECT_EQ(TmdbClient::image(QStringLiteral("  ")), QString());
    EXPECT_EQ(TmdbClient::image(QString()), QString());
    // A complete address is only trimmed; neither the image base nor a size is added.
    EXPECT_EQ(TmdbClient::image(QStringLiteral(" https://cdn.example.test/a.jpg ")),
              QStringLiteral("https://cdn.example.test/a.jpg"));
    // The base ends with a slash and the path starts with one, so base, size and path are joined
    // without adding any. With no size given, w500 is used.
    EXPECT_EQ(TmdbClient::image(QStringLiteral("/abc.jpg"), QStringLiteral("w300")),
              QStringLiteral("https://img.example.test/t/p/w300/abc.jpg"));
    EXPECT_EQ(TmdbClient::image(QStringLiteral("/abc.jpg")),
              QStringLiteral("https://img.example.test/t/p/w500/abc.jpg"));
    EXPECT_EQ(TmdbClient::youtubeUrl(QStringLiteral("O-b2VfmmbyA")),
              QStringLiteral("https://video.example.test/watch?v=O-b2VfmmbyA"));
    Config::setCurrent(saved);
}
