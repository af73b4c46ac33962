/*
 * Checks how TmdbClient builds addresses, reads answers and behaves when they fail, over real HTTP
 * requests to a fake TMDB server. Each call gives a task that await runs to its value, and the
 * server records the request, so a test can check both the parsed result and, through last(), the
 * path and query that were sent. Bodies come from shared samples unless setAnswer replaces the one
 * for a path. Answers are cached by address across clients, so asking the same address for a new
 * body needs a reset of the caches first.
 */
#include "core/platform/config.h"
#include "core/net/http.h"
#include "core/tmdb/tmdb_client.h"
#include "tmdb_test_access.h"
#include "test_env.h"
#include "tmdb_routes.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

class TmdbClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.start();
        TmdbClientTestAccess::resetCaches();
        client = std::make_unique<TmdbClient>(tmdb.apiBase(), kKey, 3000);
    }
    void TearDown() override {
        // The client's connections close with it, so the server need not wait them out.
        client.reset();
        // Carries out pending deleteLater calls now, before the next test starts with a server of
        // its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TmdbClientTestAccess::resetCaches();
    }

    std::string param(const fake::RecordedRequest& r, const std::string& key) const {
        auto it = r.params.find(key);
        return it == r.params.end() ? std::string("<none>") : it->second;
    }
    // Needs at least one recorded request. An answer from the cache records nothing, and last()
    // would then still show the request before it.
    fake::RecordedRequest last() const { return server.requests().back(); }

    fake::FakeServer server;
    fake::FakeTmdb tmdb{server, QStringLiteral(KESTROVA_SHARED_DATA "/tmdb"), kKey.toStdString()};
    std::unique_ptr<TmdbClient> client;
};

} // namespace

TEST_F(TmdbClientTest, AddressesTakeTheKeyAfterAnyQuery) {
    // The key is joined with "&" when the path already has a query and with "?" when it has none.
    EXPECT_EQ(TmdbClientTestAccess::address(*client, QStringLiteral("/movie/popular?language=en-US")),
              tmdb.apiBase() + QStringLiteral("/movie/popular?language=en-US&api_key=") + kKey);
    EXPECT_EQ(TmdbClientTestAccess::address(*client, QStringLiteral("/trending/movie/week")),
              tmdb.apiBase() + QStringLiteral("/trending/movie/week?api_key=") + kKey);
}

TEST_F(TmdbClientTest, ListsFromRealAnswers) {
    const QList<TmdbCredit> trending = await(client->trendingMovies());
    ASSERT_EQ(trending.size(), 20);
    EXPECT_EQ(trending[0].id, 934433);
    EXPECT_EQ(trending[0].title, QStringLiteral("Scream VI"));
    auto r = last();
    EXPECT_EQ(r.path, "/3/trending/movie/week");
    EXPECT_EQ(param(r, "api_key"), kKey.toStdString());
    EXPECT_EQ(param(r, "language"), "<none>");
    EXPECT_EQ(r.headers.find("Accept")->second, "application/json");

    EXPECT_FALSE(await(client->popularMovies()).isEmpty());
    EXPECT_EQ(param(last(), "language"), "en-US");

    // ARAB is not sent as a country: it becomes the language filter "ar" and no region goes out. A
    // country code such as FR fills region and with_origin_country and sets no language filter.
    EXPECT_FALSE(await(client->topByRegion(QStringLiteral("ARAB"))).isEmpty());
    r = last();
    EXPECT_EQ(r.path, "/3/discover/movie");
    EXPECT_EQ(param(r, "sort_by"), "popularity.desc");
    EXPECT_EQ(param(r, "with_original_language"), "ar");
    EXPECT_EQ(param(r, "region"), "<none>");

    await(client->topByRegion(QStringLiteral("FR")));
    r = last();
    EXPECT_EQ(param(r, "region"), "FR");
    EXPECT_EQ(param(r, "with_origin_country"), "FR");
    EXPECT_EQ(param(r, "with_original_language"), "<none>");

    // The flag chooses between film and series: false leads to /movie, true to /tv.
    EXPECT_FALSE(await(client->similar(550, false)).isEmpty());
    EXPECT_EQ(last().path, "/3/movie/550/similar");
    EXPECT_FALSE(await(client->recommendations(1399, true)).isEmpty());
    EXPECT_EQ(last().path, "/3/tv/1399/recommendations");
}

TEST_F(TmdbClientTest, ListsKeepOnlyObjectsWithAnId) {
    // Of the six entries three survive, in their order: id 3, the text "1" read as a number, and
    // id 2, whose name serves as title. Id 0, the bare string and the object without an id are
    // dropped.
    tmdb.setAnswer("/trending/movie/week",
                   R"({"results":[{"id":3,"title":"C"},{"id":0,"title":"zero"},"x",{"title":"none"},)"
                   R"({"id":"1","title":"A"},{"id":2,"name":"B"}]})");
    const QList<TmdbCredit> list = await(client->trendingMovies());
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].title, QStringLiteral("C"));
    EXPECT_EQ(list[1].id, 1);
    EXPECT_EQ(list[2].title, QStringLiteral("B"));
}

TEST_F(TmdbClientTest, DetailsCreditsPersonAndSeason) {
    const auto film = await(client->details(550, false));
    ASSERT_TRUE(film.has_value());
    EXPECT_EQ(film->runtime, 139);
    EXPECT_EQ(param(last(), "language"), "en-US");
    const auto series = await(client->details(1399, true));
    ASSERT_TRUE(series.has_value());
    EXPECT_EQ(series->runtime, 60);
    EXPECT_EQ(last().path, "/3/tv/1399");

    EXPECT_EQ(await(client->credits(550, false)).director, QStringLiteral("David Fincher"));
    // Unlike details, credits are asked for without a language.
    EXPECT_EQ(param(last(), "language"), "<none>");
    EXPECT_EQ(await(client->personDetails(3)).value().name, QStringLiteral("Richard Anderson"));

    const QList<TmdbEpisode> episodes = await(client->seasonEpisodes(1399, 1));
    ASSERT_EQ(episodes.size(), 10);
    EXPECT_EQ(last().path, "/3/tv/1399/season/1");
    EXPECT_EQ(episodes[9].episodeNumber, 10);

    // Person films: every cast entry, most popular first.
    const QList<TmdbCredit> films = await(client->personMovies(13));
    ASSERT_EQ(films.size(), 150);
    EXPECT_EQ(films[0].title, QStringLiteral("A Man Called Otto"));
    EXPECT_EQ(films[1].title, QStringLiteral("Toy Story"));
    // Starts at 1 because each entry is compared with the one before it. Equal popularity is
    // allowed.
    for (int i = 1; i < films.size(); ++i)
        EXPECT_GE(films[i - 1].popularity, films[i].popularity);
}

TEST_F(TmdbClientTest, Certification) {
    // Films and series differ in address and in shape: a film has a list of releases for each
    // country, a series a single rating.
    EXPECT_EQ(await(client->certification(550, false)), QStringLiteral("R"));
    EXPECT_EQ(last().path, "/3/movie/550/release_dates");
    EXPECT_EQ(await(client->certification(1399, true)), QStringLiteral("TV-MA"));
    EXPECT_EQ(last().path, "/3/tv/1399/content_ratings");

    // The US entry wins wherever it stands, and within a country the first certification that is
    // not empty counts. In the second body DE and GB come first, yet the result is PG-13, the
    // second US value. Without a usable US value another country's is taken, and without any the
    // result is empty.
    const struct {
        const char* body;
        const char* expected;
    } films[] = {
        {R"({"results":[{"iso_3166_1":"DE","release_dates":[{"certification":"12"}]}]})", "12"},
        {R"({"results":[{"iso_3166_1":"DE","release_dates":[{"certification":"12"}]},)"
         R"({"iso_3166_1":"GB","release_dates":[{"certification":"15"}]},)"
         R"({"iso_3166_1":"US","release_dates":[{"certification":""},{"certification":"PG-13"}]}]})",
         "PG-13"},
        {R"({"results":[{"iso_3166_1":"US","release_dates":[{"certification":""}]},)"
         R"({"iso_3166_1":"FR","release_dates":[{"certification":""},{"certification":"16"}]}]})",
         "16"},
        {R"({"results":[]})", ""},
        {R"({"id":1})", ""},
    };
    for (const auto& c : films) {
        // Each pass asks the same address, so without the reset the first body would answer for
        // the rest.
        TmdbClientTestAccess::resetCaches();
        tmdb.setAnswer("/movie/7/release_dates", c.body);
        EXPECT_EQ(await(client->certification(7, false)), QString::fromLatin1(c.expected)) << c.body;
    }
    TmdbClientTestAccess::resetCaches();
    tmdb.setAnswer("/tv/7/content_ratings",
                   R"({"results":[{"iso_3166_1":"DE","rating":""},{"iso_3166_1":"FR","rating":"16"},)"
                   R"({"iso_3166_1":"US","rating":""}]})");
    // DE and US are listed but empty, so the FR rating is the only one left to find.
    EXPECT_EQ(await(client->certification(7, true)), QStringLiteral("16"));
}

TEST_F(TmdbClientTest, VideosAreYouTubeOnlyAndRanked) {
    tmdb.setAnswer("/movie/1/videos", R"({"results":[
        {"key":"vim1","site":"Vimeo","type":"Trailer"},
        {"key":"tea1","site":"YouTube","type":"Teaser"}]})");
    QList<TmdbVideo> v = await(client->videos(1));
    // The Vimeo trailer is dropped although it stands first and would rank above a teaser.
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].key, QStringLiteral("tea1"));
    EXPECT_EQ(last().path, "/3/movie/1/videos");

    tmdb.setAnswer("/movie/2/videos", R"({"results":[
        {"key":"feat","site":"YouTube","type":"Featurette"},
        {"key":"","site":"YouTube","type":"Trailer"},
        {"key":"tea","site":"youtube","type":"teaser"},
        {"key":"tr1","site":"YOUTUBE","type":"Trailer"},
        {"key":"clip","site":"YouTube","type":"Clip"},
        {"key":"tr2","site":"YouTube","type":"TRAILER"}]})");
    // Trailers come first, then teasers, then the rest, and equals keep the order of the answer:
    // tr1 before tr2, feat before clip. Site and type match in any case of letters, and the entry
    // with an empty key is dropped.
    v = await(client->videos(2));
    QStringList keys;
    for (const auto& video : v)
        keys << video.key;
    EXPECT_EQ(keys, QStringList({QStringLiteral("tr1"), QStringLiteral("tr2"), QStringLiteral("tea"),
                                 QStringLiteral("feat"), QStringLiteral("clip")}));
    // The key is the first of the ranked list above.
    EXPECT_EQ(await(client->movieTrailerKey(2)), std::optional<QString>(QStringLiteral("tr1")));
    EXPECT_EQ(await(client->movieTrailerKey(550)), std::optional<QString>(QStringLiteral("O-b2VfmmbyA")));
    tmdb.setAnswer("/movie/3/videos", R"({"results":[{"key":"v","site":"Vimeo","type":"Trailer"}]})");
    // With no YouTube video there is no value at all, rather than an empty key.
    EXPECT_EQ(await(client->movieTrailerKey(3)), std::nullopt);

    await(client->videos(1399, true));
    EXPECT_EQ(last().path, "/3/tv/1399/videos");
}

TEST_F(TmdbClientTest, SearchId) {
    // Sent raw, "&" would start a new parameter, "+" would come back as a space and "%" would
    // begin an escape. The "é" shows that UTF-8 bytes are encoded: %C3%A9.
    const QString query = QStringLiteral("Tom & Jerry: 100% + more/é?");
    EXPECT_EQ(await(client->searchId(query, false, QString())), std::optional<qint64>(550));
    auto r = last();
    EXPECT_EQ(r.path, "/3/search/movie");
    EXPECT_EQ(param(r, "query"), query.toStdString());
    // An empty year leaves the parameter out altogether.
    EXPECT_EQ(param(r, "year"), "<none>");
    EXPECT_EQ(param(r, "language"), "en-US");
    // Spaces travel as "+", everything reserved as %XX.
    const QString expected =
        tmdb.apiBase() +
        QStringLiteral("/search/movie?language=en-US&query=Tom+%26+Jerry%3A+100%25+%2B+more%2F%C3%A9%3F"
                       "&api_key=") +
        kKey;
    // The server sees the query decoded, so the exact text is looked up in the cache, whose keys
    // are full addresses.
    EXPECT_TRUE(TmdbClientTestAccess::cache().contains(expected));

    await(client->searchId(QStringLiteral("Fight Club"), false, QStringLiteral("1999")));
    EXPECT_EQ(param(last(), "year"), "1999");
    EXPECT_EQ(await(client->searchId(QStringLiteral("Breaking Bad"), true, QStringLiteral("2008"))),
              std::optional<qint64>(1396));
    r = last();
    EXPECT_EQ(r.path, "/3/search/tv");
    // The year has another name for series, and the one for films must not be sent with it.
    EXPECT_EQ(param(r, "first_air_date_year"), "2008");
    EXPECT_EQ(param(r, "year"), "<none>");

    // The id has to be a whole JSON number: "550" as text and 5.5 give nothing, although the list
    // calls accept an id as text. Of several hits the first counts, 77 and not 78.
    const struct {
        const char* body;
        std::optional<qint64> id;
    } answers[] = {
        {R"({"results":[{"id":"550"}]})", std::nullopt},
        {R"({"results":[{"id":5.5}]})", std::nullopt},
        {R"({"results":[]})", std::nullopt},
        {R"({"results":[{"id":77},{"id":78}]})", 77},
    };
    for (const auto& a : answers) {
        TmdbClientTestAccess::resetCaches();
        tmdb.setAnswer("/search/movie", a.body);
        EXPECT_EQ(await(client->searchId(QStringLiteral("x"), false)), a.id) << a.body;
    }
}

TEST_F(TmdbClientTest, FailuresGiveEmptyValues) {
    // Covers error statuses, a 200 whose body cannot be used, and connections that bring rubbish,
    // part of an answer or nothing.
    const struct {
        fake::Fault fault;
        const char* what;
    } faults[] = {
        {fake::Fault::statusCode(401, R"({"status_code":7})", "application/json"), "401"},
        {fake::Fault::statusCode(500, "<html>error</html>"), "500"},
        {fake::Fault::statusCode(200, R"({"results":[{"id":1)", "application/json"), "malformed JSON"},
        {fake::Fault::statusCode(200, "<html>maintenance</html>", "text/html"), "HTML page"},
        {fake::Fault::of(fake::Fault::Kind::Garbage), "garbage"},
        {fake::Fault::of(fake::Fault::Kind::Truncated), "truncated"},
        {fake::Fault::of(fake::Fault::Kind::Hang), "time-out"},
    };
    // The short time-out is for the hanging case, where each of the five calls below has to run
    // into it in turn.
    TmdbClient impatient(tmdb.apiBase(), kKey, 300);
    for (const auto& f : faults) {
        TmdbClientTestAccess::resetCaches();
        // The star applies the fault to any path, so one setting serves all the calls of this
        // pass.
        server.setFault("*", f.fault);
        EXPECT_TRUE(await(impatient.trendingMovies()).isEmpty()) << f.what;
        EXPECT_FALSE(await(impatient.details(550, false)).has_value()) << f.what;
        const TmdbCredits credits = await(impatient.credits(550, false));
        EXPECT_TRUE(credits.cast.isEmpty() && credits.director.isEmpty()) << f.what;
        EXPECT_EQ(await(impatient.certification(550, false)), QString()) << f.what;
        EXPECT_FALSE(await(impatient.searchId(QStringLiteral("x"), false)).has_value()) << f.what;
        // A failure must not be stored, or it would go on answering after the server has
        // recovered.
        EXPECT_TRUE(TmdbClientTestAccess::cache().isEmpty()) << f.what;
    }
    server.clearFaults();

    // A wrong key is TMDB's own 401.
    TmdbClient wrongKey(tmdb.apiBase(), QStringLiteral("ffffffffffffffffffffffffffffffff"), 3000);
    EXPECT_TRUE(await(wrongKey.popularMovies()).isEmpty());
    // The key is part of the address, so the refused request and this one do not share a cache
    // entry.
    EXPECT_TRUE(await(client->popularMovies()).size() > 0);
}

TEST_F(TmdbClientTest, WithoutAKeyNothingIsAsked) {
    const Config saved = Config::current();
    Config config = saved;
    config.tmdbApiKey.clear();
    Config::setCurrent(config);
    // Without a key argument the client takes the key of the current Config while it is being
    // built. The saved Config can therefore return on the next line, and this client still has
    // none.
    TmdbClient keyless(tmdb.apiBase());
    Config::setCurrent(saved);

    server.clearRequests();
    EXPECT_TRUE(await(keyless.trendingMovies()).isEmpty());
    EXPECT_FALSE(await(keyless.details(550, false)).has_value());
    EXPECT_FALSE(await(keyless.movieTrailerKey(550)).has_value());
    EXPECT_TRUE(await(keyless.seasonEpisodes(1399, 1)).isEmpty());
    // The calls gave the empty values of their types without a single request going out.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TmdbClientTest, ClosedClientAsksNothingMore) {
    client->close();
    server.clearRequests();
    // Nothing has been cached in this test, so the list would need a request, which a closed
    // client does not make.
    EXPECT_TRUE(await(client->trendingMovies()).isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TmdbClientTest, RequestUnderWaySurvivesItsClient) {
    // Holds the answer back long enough for the client to be destroyed first, yet well within its
    // time-out of 3000 ms.
    server.setFault("/3/trending/movie/week", fake::Fault::delay(200));
    auto task = client->trendingMovies();
    // From here on the task must not reach back into the client; whatever it still needs has to
    // live on without it.
    client.reset();
    EXPECT_EQ(await(std::move(task)).size(), 20);
}

TEST_F(TmdbClientTest, PostersAndPortraitsArePng) {
    // Replies belong to their manager, so it has to live until await has returned the response.
    QNetworkAccessManager nam;
    net::Request request;
    // The path ends in .jpg, yet the fake image host answers with PNG, so the type is judged by
    // header and first bytes, not by the name.
    request.url = QUrl(tmdb.imageBase() + QStringLiteral("w500/pB8BM7pdSp6B6Ih7QZ4DrQ3PmJK.jpg"));
    request.timeoutMs = 3000;
    const net::Response response = await(net::send(nam, request));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "image/png");
    // The eight-byte PNG signature. It holds no zero byte, so it can be passed as a plain C
    // string.
    EXPECT_TRUE(response.body.startsWith("\x89PNG\r\n\x1a\n"));
}
