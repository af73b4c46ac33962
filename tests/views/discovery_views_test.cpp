/*
 * Drives the dashboard, detail sheet, episode picker, person page and catalogue search with
 * simulated clicks against a fake provider and a fake film database on one local server. A test
 * fills the library through library(), from stored sections, or through signIn(), from the
 * provider. It then opens a screen, waits until that screen reports it has finished, and compares
 * its texts, the requests the server counted and what the fake navigator recorded. Faults and
 * answers must be set before the screen that asks for them opens. Config, language and browser
 * opener are shared by the process, so SetUp sets them for each test.
 */
#include "app_world.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/platform.h"
#include "core/tmdb/tmdb_client.h"
#include "fake_navigator.h"
#include "theme/app_language.h"
#include "theme/app_theme.h"
#include "tmdb_routes.h"
#include "views/actor_view.h"
#include "views/dashboard_view.h"
#include "views/detail_modal.h"
#include "views/episode_picker.h"
#include "views/film_dialogs.h"
#include "widgets/poster_grid.h"
#include "widgets/poster_row.h"
#include "widgets/section_tile.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace testing_support;

// Lets library() call AppState's own loading of stored sections, so that a test can have entries
// without signing in.
struct AppStateTestAccess {
    static QCoro::Task<bool> loadCachedLibrary(AppState& state, qint64 id) { return state._loadCachedLibrary(id); }
};

namespace {

// Used on both sides: the fake database is built with it, and useKey() writes it to the Config.
const std::string kTmdbKey = "0123456789abcdef0123456789abcdef";

// A series gets no address of its own, as its episodes carry them. Other kinds get one made from
// kind and name, with spaces turned into underscores, so entries of different names have different
// addresses. The name is copied first because replace() changes the string it is called on.
Entry item(Kind kind, const QString& name, const QString& group, const QString& seriesId = {}) {
    EntryFields fields;
    fields.group = group;
    fields.seriesId = seriesId;
    if (kind != Kind::series)
        fields.url = QStringLiteral("http://127.0.0.1:9/%1/%2").arg(kindName(kind), QString(name).replace(' ', '_'));
    return Entry(kind, name, QString(), fields);
}

// A row that does not exist gives an empty list, so the comparison in the test fails with a
// readable difference instead of a crash.
QStringList rowNames(PosterRow* row) {
    QStringList names;
    if (row) {
        for (const PosterItem& card : row->items()->items())
            names.append(card.name);
    }
    return names;
}

// The click goes to the viewport, which is the widget that receives mouse events in a scrolling
// view. The row must exist and be shown, since the pointer is not checked.
void clickRow(PosterRow* row, int index) {
    QTest::mouseClick(row->viewport(), Qt::LeftButton, {}, row->tileRect(index).center());
}

// Surroundings for one screen at a time. SetUp leaves the state signed out and the library
// unfilled; each test picks its own way to fill it.
class DiscoveryTest : public AppWorld {
protected:
    void SetUp() override {
        openWorld("alice", "secret", 2, 3, 2, 0);
        // Must come before useKey(), which reads the addresses of this object.
        tmdb = std::make_unique<fake::FakeTmdb>(server, QStringLiteral(KESTROVA_SHARED_DATA "/tmdb"), kTmdbKey);
        useKey(true);
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        // Three seconds is well below the ten that most waits here allow, so a provider that does
        // not answer gives up while the test is still waiting.
        state->providerTimeoutMs = 3000;
        state->providerListTimeoutMs = 3000;
        applyLanguage("en");
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
        // The opener captures this fixture, so it has to be replaced before the fixture goes. It
        // records the address before returning browserWorks, so a refused address can be checked
        // too.
        platform::setBrowserOpener([this](const QUrl& address) {
            opened.append(address.toString());
            return browserWorks;
        });
    }
    void TearDown() override {
        // The dashboard holds pointers to the state, the settings and the navigator, so it goes
        // first, while they still exist.
        dashboard.reset();
        // Back to the application's own opener, which other tests catch with URL handlers.
        platform::setBrowserOpener([](const QUrl& address) { return QDesktopServices::openUrl(address); });
        closeWorld();
    }

    // Turning the key off clears only the key. The addresses still point at the fake server, so a
    // request sent in spite of the missing key would be counted there.
    void useKey(bool on) {
        Config config = Config::current();
        config.tmdbApiBase = tmdb->apiBase();
        config.tmdbApiKey = on ? QString::fromStdString(kTmdbKey) : QString();
        config.tmdbImageBase = tmdb->imageBase();
        Config::setCurrent(config);
    }
    // Writes all three sections, empty ones included, under the id 0 and loads the library back
    // under the same id.
    void library(const EntryList& live, const EntryList& films, const EntryList& series) {
        await(store.saveLibrarySection(0, Kind::live, live));
        await(store.saveLibrarySection(0, Kind::movie, films));
        await(store.saveLibrarySection(0, Kind::series, series));
        await(AppStateTestAccess::loadCachedLibrary(*state, 0));
    }
    // The fatal check leaves only this helper; the calling test goes on after it.
    void signIn() {
        await(state->loginAndLoad(server.baseUrl(), "secret", "alice"));
        ASSERT_TRUE(waitUntil([&]() { return !state->loading() && state->loadingSections().isEmpty(); }, 10000));
    }
    // Fill the library and choose the settings before calling this, because the dashboard starts
    // its work on opening. It returns a value, so it can only use the non-fatal kind of check.
    DashboardView& openDashboard() {
        dashboard = std::make_unique<DashboardView>(state.get(), settings.get(), &nav,
                                                    [this](Section section) { navigated.append(section); });
        dashboard->resize(1280, 800);
        dashboard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dashboard.get()));
        return *dashboard;
    }
    // Takes the path without the version prefix "/3"; setFault(), by contrast, is given the full
    // path.
    int hits(const std::string& apiPath) const { return server.hits("/3" + apiPath); }
    std::string param(const std::string& apiPath, const std::string& name) const {
        for (const fake::RecordedRequest& request : server.requests()) {
            if (request.path == "/3" + apiPath) {
                const auto it = request.params.find(name);
                return it == request.params.end() ? std::string("<none>") : it->second;
            }
        }
        return "<no request>";
    }
    // Lets a request that a closed screen left behind finish: the same address asked again ends after it.
    void drain(const std::function<QCoro::Task<void>(TmdbClient&)>& ask) {
        // The client must outlive the request, which holds because await() returns only when the
        // request has ended. The events processed afterwards include whatever the earlier request
        // still had queued, and that is where a use of the closed screen would show up.
        TmdbClient client;
        await(ask(client));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<fake::FakeTmdb> tmdb;
    FakeNavigator nav;
    std::unique_ptr<DashboardView> dashboard;
    QList<Section> navigated;
    QStringList opened;
    // What the browser opener reports back; false plays a browser that does not open.
    bool browserWorks = true;
};

// ---- dashboard

TEST_F(DiscoveryTest, DashboardMatchesTheWeeksListsAndHidesLockedItemsEverywhere) {
    const Entry scream6 = item(Kind::movie, QStringLiteral("EN - Scream VI"), QStringLiteral("Horror"));
    const Entry mario = item(Kind::movie, QStringLiteral("FR | The Super Mario Bros. Movie 4K"), QStringLiteral("Kids"));
    const Entry ghosted = item(Kind::movie, QStringLiteral("Ghosted"), QStringLiteral("Adults"));
    const Entry scream = item(Kind::movie, QStringLiteral("Scream"), QStringLiteral("Horror"));
    const Entry heat = item(Kind::movie, QStringLiteral("Heat"), QStringLiteral("Drama"));
    const Entry news = item(Kind::live, QStringLiteral("News 24"), QStringLiteral("News"));
    const Entry night = item(Kind::live, QStringLiteral("Night TV"), QStringLiteral("Adults"));
    library({news, night}, {scream6, mario, ghosted, scream, heat}, {});
    // Night TV and Ghosted get a favourite and progress on purpose: both are in the locked
    // category, so their absence from the rows must come from the lock and not from a lack of
    // data.
    await(state->toggleFav(news));
    await(state->toggleFav(night));
    await(state->saveProgress(heat, 60000, 120000));
    await(state->saveProgress(ghosted, 1000, 120000));
    // Brings the saved progress back into the state before the dashboard builds its rows.
    await(state->reloadProgress());
    settings->setParentalPin(QStringLiteral("1234"));
    settings->setLockedCategories({QStringLiteral("Adults")});
    // The country decides both the title "Top in France" and the region sent to the database.
    settings->setCountry(QStringLiteral("FR"));

    DashboardView& view = openDashboard();
    ASSERT_TRUE(waitUntil([&]() { return view.discoveryFinished(); }, 10000));
    EXPECT_EQ(view.rowTitles(), (QStringList{"Continue Watching", "Trending in your library", "Popular in your library",
                                             "Top in France", "Favorites"}));
    // Index hits, a substring hit, each film once per row; Ghosted is locked.
    EXPECT_EQ(rowNames(view.row("Trending in your library")),
              (QStringList{"EN - Scream VI", "FR | The Super Mario Bros. Movie 4K", "Scream"}));
    EXPECT_EQ(rowNames(view.row("Popular in your library")), QStringList{"FR | The Super Mario Bros. Movie 4K"});
    EXPECT_EQ(rowNames(view.row("Top in France")), QStringList{"FR | The Super Mario Bros. Movie 4K"});
    EXPECT_EQ(rowNames(view.row("Continue Watching")), QStringList{"Heat"});
    EXPECT_EQ(rowNames(view.row("Favorites")), QStringList{"News 24"});
    EXPECT_EQ(param("/discover/movie", "region"), "FR");
    // One request for each of the three database rows: trending, popular and top in the country.
    EXPECT_EQ(view.tmdbRequests(), 3);
    EXPECT_TRUE(view.keyHint()->isHidden());
    EXPECT_TRUE(view.emptyState()->isHidden());

    // The posters: the film database's poster when the entry has no web logo.
    const PosterItem first = view.row("Trending in your library")->items()->items().first();
    // The entries were made without a logo, so an address under the image base can only come from
    // the database.
    EXPECT_TRUE(first.image.startsWith(tmdb->imageBase() + "w500/")) << first.image.toStdString();

    // Tiles count and switch sections.
    ASSERT_EQ(view.tiles().size(), 4);
    // The tiles count locked entries as well: 5 films with Ghosted, and 2 favourites with Night
    // TV, although the rows leave both out.
    EXPECT_EQ(view.tiles()[1]->count(), 5);
    EXPECT_EQ(view.tiles()[3]->count(), 2);
    QTest::mouseClick(view.tiles()[1], Qt::LeftButton);
    EXPECT_EQ(navigated, QList<Section>{Section::movies});

    // A trending film opens in the player at its resume point, without channels.
    clickRow(view.row("Trending in your library"), 0);
    // Opening the player may finish after the click returns, so the test waits for the record
    // before reading it.
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 1; }));
    EXPECT_EQ(nav.players[0].entry.name(), QStringLiteral("EN - Scream VI"));
    EXPECT_TRUE(nav.players[0].channels.isEmpty());
    EXPECT_EQ(nav.players[0].channelIndex, 0);
    EXPECT_FALSE(nav.players[0].hasNext);
    clickRow(view.row("Continue Watching"), 0);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 2; }));
    // Heat was saved at 60000 of 120000, and the player must be asked to start from there.
    EXPECT_EQ(nav.players[1].resumeMs, 60000);
}

// The row titles are whole texts per language, the place included ("in France", "en France"), and the
// tiles count in each language's plural forms; all of it follows a change of language in place.
TEST_F(DiscoveryTest, TheDashboardFollowsALanguageChangeWithItsPlacesAndCounts) {
    const Entry scream6 = item(Kind::movie, QStringLiteral("EN - Scream VI"), QStringLiteral("Horror"));
    const Entry mario = item(Kind::movie, QStringLiteral("FR | The Super Mario Bros. Movie 4K"), QStringLiteral("Kids"));
    const Entry scream = item(Kind::movie, QStringLiteral("Scream"), QStringLiteral("Horror"));
    const Entry news = item(Kind::live, QStringLiteral("News 24"), QStringLiteral("News"));
    const Entry night = item(Kind::live, QStringLiteral("Night TV"), QStringLiteral("News"));
    library({news, night}, {scream6, mario, scream}, {});
    await(state->toggleFav(news));
    settings->setCountry(QStringLiteral("FR"));
    DashboardView& view = openDashboard();
    ASSERT_TRUE(waitUntil([&]() { return view.discoveryFinished(); }, 10000));
    ASSERT_EQ(view.tiles().size(), 4);
    // One expected state per language. The third title in rows is the one with the country, which
    // the loop below relies on.
    struct Shown {
        const char* lang;
        QStringList rows;
        // Two channels, three films, one favourite.
        QStringList counts;
    };
    // Arabic has a form of its own for two, so its count of channels is a single word without a
    // digit. English comes last, which also proves that the way back from another language works.
    const Shown table[] = {
        {"fr",
         {"Tendances dans votre bibliothèque", "Populaires dans votre bibliothèque", "Le top en France", "Favoris"},
         {"2 éléments", "3 éléments", "1 élément"}},
        {"ar",
         {"الرائج في مكتبتك", "الأكثر شعبية في مكتبتك", "الأفضل في فرنسا", "المفضلة"},
         {"عنصران", "3 عناصر", "عنصر واحد"}},
        {"de",
         {"Im Trend in deiner Bibliothek", "Beliebt in deiner Bibliothek", "Top-Titel in Frankreich", "Favoriten"},
         {"2 Einträge", "3 Einträge", "1 Eintrag"}},
        {"en",
         {"Trending in your library", "Popular in your library", "Top in France", "Favorites"},
         {"2 items", "3 items", "1 item"}},
    };
    for (const Shown& shown : table) {
        SCOPED_TRACE(shown.lang);
        // The same view stays open through the loop, so the titles and counts must change in place
        // and not by building the dashboard again.
        applyLanguage(QString::fromLatin1(shown.lang));
        EXPECT_EQ(view.rowTitles(), shown.rows);
        // Tiles 0, 1 and 3 hold the channels, films and favourites that the table lists; tile 2 is
        // left out.
        EXPECT_EQ((QStringList{view.tiles()[0]->countText(), view.tiles()[1]->countText(), view.tiles()[3]->countText()}),
                  shown.counts);
        // The rows keep their posters under the new titles.
        EXPECT_EQ(rowNames(view.row(shown.rows[2])), QStringList{"FR | The Super Mario Bros. Movie 4K"});
    }
}

TEST_F(DiscoveryTest, WithoutAKeyTheDashboardShowsTheViewersRowsAndOneQuietLineAndAsksNothing) {
    useKey(false);
    const Entry film = item(Kind::movie, QStringLiteral("Scream"), QStringLiteral("Horror"));
    const Entry show = item(Kind::series, QStringLiteral("Show"), QStringLiteral("Drama"), QStringLiteral("77"));
    library({}, {film}, {show});
    await(state->toggleFav(show));
    await(state->saveProgress(film, 5000, 100000));
    await(state->reloadProgress());

    DashboardView& view = openDashboard();
    // Checked without waiting: with no key there is nothing to ask, so the dashboard must be
    // finished as soon as it is open.
    EXPECT_TRUE(view.discoveryFinished());
    EXPECT_EQ(view.rowTitles(), (QStringList{"Continue Watching", "Favorites"}));
    EXPECT_TRUE(view.keyHint()->isVisible());
    EXPECT_TRUE(view.keyHint()->text().contains(QStringLiteral("Settings")));
    // The screen's own counter and the server's hit count are compared separately, so a request
    // missing from the counter would still be noticed.
    EXPECT_EQ(view.tmdbRequests(), 0);
    EXPECT_EQ(hits("/trending/movie/week"), 0);

    // A favourite series opens its episode picker and plays the chosen episode.
    nav.episodeAnswer = Episode{QStringLiteral("Show S01E02"), QStringLiteral("http://127.0.0.1:9/series/2.mkv"),
                                QStringLiteral("1"), QStringLiteral("2")};
    clickRow(view.row("Favorites"), 0);
    ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == 1; }));
    // Fatal, because the next line reads the first picked entry.
    ASSERT_EQ(nav.picked.size(), 1);
    EXPECT_EQ(nav.picked[0].seriesId(), QStringLiteral("77"));
    // The played entry keeps the kind of the series but takes its name and address from the chosen
    // episode.
    EXPECT_EQ(nav.players[0].entry.kind(), Kind::series);
    EXPECT_EQ(nav.players[0].entry.name(), QStringLiteral("Show S01E02"));
    EXPECT_EQ(nav.players[0].entry.url(), QStringLiteral("http://127.0.0.1:9/series/2.mkv"));
}

TEST_F(DiscoveryTest, ADashboardWithoutFilmsAsksNothingAndSaysNothingIsHereYet) {
    // A channel alone leaves nothing for the database's films to match, so even with a key the
    // dashboard has no reason to ask.
    library({item(Kind::live, QStringLiteral("News"), QStringLiteral("News"))}, {}, {});
    DashboardView& view = openDashboard();
    EXPECT_TRUE(view.discoveryFinished());
    EXPECT_EQ(view.tmdbRequests(), 0);
    EXPECT_TRUE(view.rowTitles().isEmpty());
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(view.emptyState()->title(), QStringLiteral("Nothing here yet"));
    // Gives a request that was only queued the chance to go out before the hits are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(hits("/trending/movie/week") + hits("/movie/popular"), 0);
}

TEST_F(DiscoveryTest, ClosingTheDashboardDuringItsRequestsIsHarmless) {
    library({}, {item(Kind::movie, QStringLiteral("Scream"), QStringLiteral("Horror"))}, {});
    // The delay keeps the request open long enough for the dashboard to be destroyed in the middle
    // of it.
    server.setFault("/3/trending/movie/week", fake::Fault::delay(800));
    openDashboard();
    // Waits until the server has the request; closing before that would not test an answer
    // arriving for a closed screen.
    ASSERT_TRUE(waitUntil([&]() { return hits("/trending/movie/week") == 1; }));
    dashboard.reset();
    drain([](TmdbClient& client) -> QCoro::Task<void> { co_await client.trendingMovies(); });
    // One hit from the closed dashboard and one from drain(), so the dashboard did not ask again.
    EXPECT_EQ(hits("/trending/movie/week"), 2);
}

// ---- detail sheet

class DetailSheetTest : public DiscoveryTest {
protected:
    // The library must already hold a film, so signIn() comes first; first() on an empty list is
    // not allowed.
    Entry film() const {
        return state->library().movies().first();
    }
    // Sets what the provider says about film(), wrapped in the outer "info" object. It is filed
    // under the film's stream id, so only an entry with that id gets the answer.
    void filmInfo(const std::string& info) {
        provider->setDetail("get_vod_info", film().streamId().toStdString(), R"({"info":)" + info + "}");
    }
    // The sheet is created on the heap and kept in the one member pointer. A test that opens a
    // second sheet has to delete the first one before, or the pointer to it is lost. The callback
    // counts how often Play asked the caller to act.
    DetailModal& openSheet(const Entry& entry) {
        sheet = new DetailModal(entry, [this]() { ++plays; }, state.get(), &nav);
        sheet->resize(760, 760);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
        return *sheet;
    }
    // The sheet uses the state and the navigator, so it goes before the base class takes them
    // down. If no sheet is left the pointer is null, and deleting that does nothing.
    void TearDown() override {
        delete sheet;
        DiscoveryTest::TearDown();
    }
    // Becomes null by itself when the sheet is destroyed, so the delete in TearDown cannot hit a
    // sheet that is already gone.
    QPointer<DetailModal> sheet;
    int plays = 0;
};

TEST_F(DetailSheetTest, ProviderFactsWinTheDatabaseCompletesThemAndTwoVideosOpenThePicker) {
    signIn();
    const QString missing = server.baseUrl() + "/missing/";
    // The id "0" counts as no id, which forces the search by name. The year is given as a full
    // date, so the search must cut it to 1999, and the cover points at an address that fails.
    filmInfo(R"({"tmdb_id":"0","year":"1999-10-15","rating":"7.5","movie_image":")" + missing.toStdString() +
             R"(cover.jpg","youtube_trailer":"https://www.youtube.com/watch?v=abcdefghijk"})");
    // The database's backdrop fails as well: only its poster is left.
    QFile details(QStringLiteral(KESTROVA_SHARED_DATA "/tmdb/c-eg_themoviedbapi/movies/details.json"));
    ASSERT_TRUE(details.open(QIODevice::ReadOnly));
    // Starts from the recorded answer and changes only the backdrop, so the genres and running
    // time expected below remain those of the recording.
    QJsonObject answer = QJsonDocument::fromJson(details.readAll()).object();
    answer["backdrop_path"] = missing + "backdrop.jpg";
    tmdb->setAnswer("/movie/550", QJsonDocument(answer).toJson().toStdString());
    // Keeps the provider's answer back long enough for the loading state to be seen right after
    // opening.
    provider->setActionFault("get_vod_info", fake::Fault::delay(300));

    // The copy keeps the stream id, without which the provider's facts would not be found. Its
    // name gets the prefix "EN - ", which the search must strip again.
    EntryFields fields;
    fields.url = film().url();
    fields.streamId = film().streamId();
    const Entry withLogo(Kind::movie, QStringLiteral("EN - ") + film().name(), missing + "logo.png", fields);
    DetailModal& view = openSheet(withLogo);
    EXPECT_TRUE(view.showsLoading());
    EXPECT_EQ(view.playButton()->text(), QStringLiteral("Play"));
    ASSERT_TRUE(waitUntil([&]() { return view.enrichFinished(); }, 10000));
    EXPECT_FALSE(view.showsLoading());

    // Searched by the cleaned name and only the leading year.
    EXPECT_EQ(param("/search/movie", "query"), film().name().toStdString());
    EXPECT_EQ(param("/search/movie", "year"), "1999");
    const QStringList chips = view.chipTexts();
    ASSERT_GE(chips.size(), 4);
    // The date and the rating 7.5 come from the provider, which wins over the database's 8.433.
    // The genres and the 139 minutes come from the database, as the provider gave neither.
    EXPECT_EQ(chips.mid(0, 4), (QStringList{"1999-10-15", "Drama, Thriller, Comedy", "★ 7.5", "2h 19m"}));
    EXPECT_EQ(view.directorText(), QStringLiteral("David Fincher"));
    EXPECT_GT(view.castRow()->count(), 10);
    EXPECT_EQ(view.recommendRow()->count(), 21);

    // Backdrop, logo and cover fail; the fourth candidate, the poster, is shown.
    ASSERT_EQ(view.artCandidates().size(), 4);
    // Each failing picture moves the header on to the next candidate, so an image appears only
    // after three failed loads.
    ASSERT_TRUE(waitUntil([&]() { return view.header()->hasImage(); }, 10000));
    EXPECT_EQ(view.artAddress(), view.artCandidates().last());

    // Two database videos: the picker, whatever the provider names; a row opens its page.
    QTest::mouseClick(view.trailerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&]() { return nav.dialog != nullptr; }));
    auto* picker = qobject_cast<VideoPickerDialog*>(nav.dialog.data());
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(view.trailerBusy());
    ASSERT_EQ(picker->list()->count(), 2);
    QListWidget* list = picker->list();
    // Clicks the second row, so the address checked below shows that the row's own video is opened
    // and not simply the first.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("v=BdJKm16Co6M"))) << opened[0].toStdString();

    // Play closes the sheet and runs the caller's action.
    QTest::mouseClick(view.playButton(), Qt::LeftButton);
    EXPECT_EQ(plays, 1);
    EXPECT_FALSE(view.isVisible());
}

// The provider gives one address as both logo and cover, and it fails once both are known: the chain
// goes past the repeat to the database's poster.
TEST_F(DetailSheetTest, ARepeatedFailingPictureDoesNotStopTheChain) {
    signIn();
    const QString same = server.baseUrl() + "/missing/same.jpg";
    // The 404 comes 800 ms late so that the logo and the cover are both known when the first load
    // fails. An early failure would happen before the repeat is in the list.
    fake::Fault late = fake::Fault::statusCode(404);
    late.delayMs = 800;
    server.setFault("/missing/same.jpg", late);
    filmInfo(R"({"tmdb_id":"550","movie_image":")" + same.toStdString() + R"("})");
    QFile details(QStringLiteral(KESTROVA_SHARED_DATA "/tmdb/c-eg_themoviedbapi/movies/details.json"));
    ASSERT_TRUE(details.open(QIODevice::ReadOnly));
    QJsonObject answer = QJsonDocument::fromJson(details.readAll()).object();
    // Without a backdrop the poster is the only database picture left, so it must be the one that
    // ends up shown.
    answer.remove("backdrop_path");
    tmdb->setAnswer("/movie/550", QJsonDocument(answer).toJson().toStdString());

    EntryFields fields;
    fields.url = film().url();
    fields.streamId = film().streamId();
    DetailModal& view = openSheet(Entry(Kind::movie, film().name(), same, fields));
    ASSERT_TRUE(waitUntil([&]() { return view.enrichFinished(); }, 10000));
    const QStringList candidates = view.artCandidates();
    ASSERT_FALSE(candidates.isEmpty());
    EXPECT_EQ(candidates.first(), same);
    // The wait is ten times the delay of the fault, so a timeout means the chain stopped; the
    // message names the address it stopped on.
    ASSERT_TRUE(waitUntil([&]() { return view.header()->hasImage(); }, 8000))
        << "stalled on " << view.artAddress().toStdString();
    EXPECT_EQ(view.artAddress(), candidates.last());
    EXPECT_NE(view.artAddress(), same);
}

TEST_F(DetailSheetTest, TrailerMessagesAndASheetWithNothingToSay) {
    signIn();
    // Neither side has a trailer: the provider's is empty and the database's list is replaced by
    // an empty one.
    filmInfo(R"({"tmdb_id":"550","youtube_trailer":""})");
    tmdb->setAnswer("/movie/550/videos", R"({"id":550,"results":[]})");
    DetailModal& view = openSheet(film());
    ASSERT_TRUE(waitUntil([&]() { return view.enrichFinished(); }, 10000));
    // A usable id from the provider makes the search by name unnecessary.
    EXPECT_EQ(hits("/search/movie"), 0);
    QTest::mouseClick(view.trailerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&]() { return !nav.snacks.isEmpty(); }));
    EXPECT_EQ(nav.snacks.last(), QStringLiteral("No trailer available."));
    // After the message the button must be usable again, or the viewer could not try a second
    // time.
    EXPECT_TRUE(view.trailerButton()->isEnabled());

    // One video and a browser that does not open.
    tmdb->setAnswer("/movie/551/videos",
                    R"({"results":[{"site":"YouTube","type":"Trailer","key":"k1","name":"Official"}]})");
    filmInfo(R"({"tmdb_id":"551"})");
    browserWorks = false;
    // openSheet() overwrites the member pointer, so the first sheet has to be deleted here.
    delete sheet;
    DetailModal& second = openSheet(film());
    ASSERT_TRUE(waitUntil([&]() { return second.enrichFinished(); }, 10000));
    QTest::mouseClick(second.trailerButton(), Qt::LeftButton);
    // The first message is still in the list, so the new one is the second.
    ASSERT_TRUE(waitUntil([&]() { return nav.snacks.size() == 2; }));
    EXPECT_EQ(nav.snacks.last(), QStringLiteral("Could not open the trailer."));
    // With a single video the address goes to the browser directly, without the picker. It is
    // recorded even though the opener then reports failure.
    EXPECT_TRUE(opened.last().endsWith(QStringLiteral("v=k1")));

    // Neither the provider nor the database know it.
    tmdb->setAnswer("/search/movie", R"({"page":1,"results":[]})");
    // This entry has no stream id and the search is set to find nothing, so no source can fill the
    // sheet.
    const Entry unknown(Kind::movie, QStringLiteral("Nothing Known"), QString());
    delete sheet;
    DetailModal& bare = openSheet(unknown);
    ASSERT_TRUE(waitUntil([&]() { return bare.enrichFinished(); }, 10000));
    EXPECT_TRUE(bare.showsNoDetails());
    EXPECT_TRUE(bare.chipTexts().isEmpty());
    EXPECT_EQ(bare.castRow()->isVisible(), false);
}

TEST_F(DetailSheetTest, ClosingTheSheetDuringItsRequestsIsHarmless) {
    signIn();
    filmInfo(R"({"tmdb_id":"550"})");
    server.setFault("/3/movie/550/credits", fake::Fault::delay(800));
    DetailModal& view = openSheet(film());
    // The credits request must have reached the server, so that the answer is still due when the
    // sheet goes.
    ASSERT_TRUE(waitUntil([&]() { return hits("/movie/550/credits") == 1; }, 10000));
    // The sheet is first closed as a viewer would close it and then destroyed, both while the
    // request is open.
    view.reject();
    delete sheet;
    drain([](TmdbClient& client) -> QCoro::Task<void> { co_await client.credits(550, false); });
    EXPECT_EQ(hits("/movie/550/credits"), 2);
}

// ---- episode picker

TEST_F(DiscoveryTest, EpisodePickerDecoratesSeasonBySeasonWithKeysFromIntegers) {
    signIn();
    const Entry series = state->library().series().first();
    // Season 1 written with leading zeros, a season 0, and no usable film-database id: the series is
    // searched by its name without the language prefix.
    provider->setDetail(
        "get_series_info", series.seriesId().toStdString(),
        R"({"info":{"name":"x","tmdb_id":"0","releaseDate":"2011-04-17"},"episodes":{)"
        R"("1":[{"id":"1","episode_num":"01","title":"Provider one","container_extension":"mkv"},)"
        R"({"id":"2","episode_num":2,"title":"Provider two","container_extension":"mkv"}],)"
        R"("0":[{"id":"3","episode_num":1,"title":"Special","container_extension":"mkv"}]}})");
    // Holds back the database's season so that the provider's titles can be seen before they are
    // replaced.
    server.setFault("/3/tv/1396/season/1", fake::Fault::delay(200));
    // Only the series id ties this entry to the answer set above; the name is chosen so that the
    // search must drop the prefix "ES| ".
    EntryFields fields;
    fields.seriesId = series.seriesId();
    const Entry named(Kind::series, QStringLiteral("ES| Breaking Bad"), QString(), fields);
    EpisodePicker picker(named, state.get());
    picker.resize(720, 720);
    picker.show();
    EXPECT_TRUE(picker.showsLoader());
    // Two episodes of season 1 and the one of season 0.
    ASSERT_TRUE(waitUntil([&]() { return picker.episodes()->rowCount() == 3; }, 10000));
    // The provider's rows show at once, before the database answers.
    EXPECT_EQ(picker.episodes()->rowAt(0).name, QStringLiteral("Provider one"));
    ASSERT_TRUE(waitUntil([&]() { return picker.decorationFinished(); }, 10000));
    EXPECT_EQ(param("/search/tv", "query"), "Breaking Bad");
    EXPECT_EQ(param("/search/tv", "first_air_date_year"), "2011");
    // Season 1 is asked for once although it has two episodes, and season 0 is not asked for at
    // all.
    EXPECT_EQ(hits("/tv/1396/season/1"), 1);
    EXPECT_EQ(hits("/tv/1396/season/0"), 0);

    // The provider wrote this episode as "01" and the database as 1. They meet only if both are
    // compared as numbers; as texts they would differ and the row would keep "Provider one".
    const discovery::EpisodeRow first = picker.episodes()->rowAt(0);
    EXPECT_EQ(first.name, QStringLiteral("Winter Is Coming"));
    EXPECT_EQ(first.facts, QStringLiteral("S1·E01  ·  2011-04-17"));
    EXPECT_FALSE(first.still.isEmpty());
    EXPECT_EQ(picker.episodes()->rowAt(1).name, QStringLiteral("The Kingsroad"));
    // The special belongs to season 0, which got no data, so it keeps the provider's title and has
    // no picture.
    EXPECT_EQ(picker.episodes()->rowAt(2).name, QStringLiteral("Special"));
    EXPECT_TRUE(picker.episodes()->rowAt(2).still.isEmpty());

    // A click picks the episode.
    QListView* list = picker.list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(picker.episodes()->index(1)).center());
    ASSERT_TRUE(picker.result()->has_value());
    // The row shows "The Kingsroad", but the picked episode is still the provider's own, since
    // decoration changes only what is displayed.
    EXPECT_EQ((*picker.result())->title, QStringLiteral("Provider two"));
}

TEST_F(DiscoveryTest, EpisodePickerWithoutAProviderSaysSoAndAClosedOneStopsQuietly) {
    const Entry series = item(Kind::series, QStringLiteral("Show"), QStringLiteral("Drama"), QStringLiteral("3001"));
    {
        // There has been no sign-in yet, so there is no provider to ask. The inner block destroys
        // this picker before the sign-in below.
        EpisodePicker picker(series, state.get());
        picker.show();
        ASSERT_TRUE(waitUntil([&]() { return !picker.errorText().isEmpty(); }));
        EXPECT_EQ(picker.errorText(), QStringLiteral("Could not load episodes."));
    }
    signIn();
    server.setFault("/3/tv/1399/season/1", fake::Fault::delay(800));
    const Entry real = state->library().series().first();
    // Created on the heap so that it can be destroyed in the middle of its request.
    auto* picker = new EpisodePicker(real, state.get());
    picker->show();
    ASSERT_TRUE(waitUntil([&]() { return hits("/tv/1399/season/1") == 1; }, 10000));
    delete picker;
    // Asks for the same season again; when this returns, the closed picker's request is over and a
    // request for season 2 would have had its chance to go out.
    drain([](TmdbClient& client) -> QCoro::Task<void> { co_await client.seasonEpisodes(1399, 1); });
    // The closed picker asked for no further season.
    EXPECT_EQ(hits("/tv/1399/season/2"), 0);
}

// ---- person page

TEST_F(DiscoveryTest, PersonPageShowsAgeOnEitherSideOfTheBirthdayAndTheFilmsMostPopularFirst) {
    tmdb->setAnswer("/person/77", R"({"name":"Ann Actor","birthday":"1970-06-15","place_of_birth":"Paris",)"
                                  R"("known_for_department":"Acting","biography":"Born in Paris.","profile_path":null})");
    // Makes the first page show its loader; without the delay the films could arrive too soon to
    // see it.
    server.setFault("/3/person/77/movie_credits", fake::Fault::delay(300));
    bool first = true;
    // The birthday is 15 June 1970. On 14 June 2026 the year difference of 56 is reduced by one to
    // 55; a day later it counts in full.
    for (const auto& [day, expected] : {std::pair{QDate(2026, 6, 14), "Acting  ·  Born 1970-06-15 (55)  ·  Paris"},
                                        std::pair{QDate(2026, 6, 15), "Acting  ·  Born 1970-06-15 (56)  ·  Paris"}}) {
        ActorView page(77, QStringLiteral("Ann"), QStringLiteral("/passed.jpg"), state.get(), &nav);
        // Sets a fixed day before the page is shown, so the age does not depend on the clock of
        // the machine.
        page.setToday(day);
        page.resize(1280, 800);
        page.show();
        // The first page waits for the slow films; the second has both answers from the cache.
        EXPECT_EQ(page.showsLoader(), first);
        first = false;
        ASSERT_TRUE(waitUntil([&]() { return page.finished(); }, 10000));
        EXPECT_EQ(page.factsText(), QString::fromUtf8(expected));
        // The page was opened with "Ann"; the name from the database replaces it.
        EXPECT_EQ(page.nameText(), QStringLiteral("Ann Actor"));
        // No photo of its own: the one passed from the cast list.
        EXPECT_EQ(page.photoAddress(), tmdb->imageBase() + "w500/passed.jpg");
        ASSERT_EQ(page.films()->count(), 150);
        EXPECT_EQ(page.films()->items()->items().first().name, QStringLiteral("A Man Called Otto"));
    }
}

TEST_F(DiscoveryTest, PersonPageWithoutFilmsShowsTheEmptyStateAndAFilmOpensItsActions) {
    // An error status with a body that is not JSON. The page must treat it like a person without
    // films and still finish.
    tmdb->setAnswer("/person/5/movie_credits", "oops", 500);
    {
        ActorView page(5, QStringLiteral("Nobody"), QString(), state.get(), &nav);
        page.show();
        ASSERT_TRUE(waitUntil([&]() { return page.finished(); }, 10000));
        EXPECT_TRUE(page.emptyState()->isVisible());
        EXPECT_EQ(page.emptyState()->title(), QStringLiteral("No films found"));
    }
    // Only the first film can be a hit later on: the second contains the title but is in the
    // category that gets locked, and the series shares just the word Otto.
    library({}, {item(Kind::movie, QStringLiteral("A Man Called Otto (2022)"), QStringLiteral("Drama")),
                 item(Kind::movie, QStringLiteral("A Man Called Otto - Extended"), QStringLiteral("Adults"))},
            {item(Kind::series, QStringLiteral("Otto's Garden"), QStringLiteral("Kids"), QStringLiteral("9"))});
    // Another id, because the credits of person 5 are set to fail.
    ActorView page(6, QStringLiteral("Somebody"), QString(), state.get(), &nav);
    page.resize(1280, 800);
    page.show();
    ASSERT_TRUE(waitUntil([&]() { return page.finished(); }, 10000));
    PosterGrid* grid = page.films();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->items()->index(0)).center());
    ASSERT_TRUE(waitUntil([&]() { return nav.dialog != nullptr; }));
    auto* actions = qobject_cast<FilmActionsDialog*>(nav.dialog.data());
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->meta()->text().contains(QStringLiteral("2022")));

    // "Find Movie": the catalogue search, locked categories left out; a series hit picks an episode.
    settings->setParentalPin(QStringLiteral("1234"));
    settings->setLockedCategories({QStringLiteral("Adults")});
    QTest::mouseClick(actions->findButton(), Qt::LeftButton);
    // Waits for the type and not just for a dialog, as the navigator still holds the actions
    // dialog at first.
    ASSERT_TRUE(waitUntil([&]() { return qobject_cast<PlaylistSearchDialog*>(nav.dialog.data()) != nullptr; }));
    auto* search = qobject_cast<PlaylistSearchDialog*>(nav.dialog.data());
    // The heading shows that the film's title is searched, without the year.
    EXPECT_EQ(search->header()->text(), QStringLiteral("Results for \"A Man Called Otto\""));
    ASSERT_EQ(search->hits().size(), 1);
    EXPECT_EQ(search->hits()[0].name(), QStringLiteral("A Man Called Otto (2022)"));
}

TEST_F(DiscoveryTest, CatalogueSearchOpensASeriesThroughItsEpisodesAndFilmsInThePlayer) {
    library({}, {item(Kind::movie, QStringLiteral("Otto Film"), QStringLiteral("Drama"))},
            {item(Kind::series, QStringLiteral("Otto Show"), QStringLiteral("Kids"), QStringLiteral("9"))});
    nav.episodeAnswer = Episode{QStringLiteral("Otto S1E1"), QStringLiteral("http://127.0.0.1:9/series/91.mkv"),
                                QStringLiteral("1"), QStringLiteral("1")};
    // Tile 1 is the series and tile 0 the film. Taking the series first makes the episode the
    // first player record and the film the second, which the checks after the loop rely on.
    for (int tile : {1, 0}) {
        auto* search = new PlaylistSearchDialog(QStringLiteral("otto"), state.get(), &nav);
        search->resize(680, 640);
        search->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(search));
        ASSERT_EQ(search->hits().size(), 2);
        PosterGrid* grid = search->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->items()->index(tile)).center());
        ASSERT_TRUE(waitUntil([&]() { return nav.players.size() == (tile == 1 ? 1 : 2); }));
        // Choosing a hit must also close the search.
        EXPECT_FALSE(search->isVisible());
        delete search;
    }
    // Two hits were opened but only the series asked for an episode; the film went straight to the
    // player.
    ASSERT_EQ(nav.picked.size(), 1);
    EXPECT_EQ(nav.players[0].entry.url(), QStringLiteral("http://127.0.0.1:9/series/91.mkv"));
    EXPECT_EQ(nav.players[1].entry.name(), QStringLiteral("Otto Film"));

    auto* none = new PlaylistSearchDialog(QStringLiteral("zzz"), state.get(), &nav);
    none->show();
    // Checked without waiting, as the search runs on the loaded library and its result is there
    // once the dialog is shown.
    EXPECT_TRUE(none->emptyState()->isVisible());
    EXPECT_EQ(none->emptyState()->title(), QStringLiteral("Not in your playlist"));
    delete none;
}

} // namespace
