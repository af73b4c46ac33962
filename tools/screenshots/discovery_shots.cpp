// The discovery screens over the whole window: the dashboard with rows from the demo film database, a
// detail sheet, the episode picker and a person page, in two themes and in Arabic.
#include "shots.h"

#include "app/app_shell.h"
#include "app/home_view.h"
#include "app/root.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/config.h"
#include "core/platform/settings.h"
#include "tmdb_routes.h"
#include "views/actor_view.h"
#include "views/dashboard_view.h"
#include "views/detail_modal.h"
#include "views/episode_picker.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace shots {
namespace {

// Takes four pictures per look and one more of the dashboard without an API key. The current
// Config is pointed at a film database mounted under its own path on the shared server, whose list
// answers are built from the signed-in library's films. One Root window is then driven through its
// navigator: a step opens a screen, waits for that screen's finished flag, lets it settle and
// shoots. Later screens share the process-wide Config and the settings, so both are put back once
// the window is gone.
QString sampleDir() {
    // From tools/screenshots three steps up lead to the folder that holds the checkout, so the
    // samples are looked for in shared/data/tmdb beside it.
    const QString beside = QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                           QStringLiteral("/../../../shared/data/tmdb"));
    return QFileInfo(beside).isDir() ? beside : QStringLiteral("/work/shared/data/tmdb");
}

// A list of the catalogue's own film names, so the rows have something "in your library".
std::string listOf(const EntryList& films, int from, int count) {
    QJsonArray results;
    // Takes every fifth film: from 3 and count 12 give indexes 3, 8 and so on up to 58. A short
    // catalogue ends the list early.
    for (int i = 0; i < count && from + i * 5 < films.size(); ++i) {
        const Entry& film = films[from + i * 5];
        // The id follows the start index, so the lists do not share ids: 3 gives 1003 to 1014, 40
        // gives 1040 to 1051, 90 gives 1090 to 1099.
        results.append(QJsonObject{{"id", 1000 + from + i}, {"title", film.name()}, {"poster_path", "/p.jpg"},
                                   {"release_date", "2023-03-01"}, {"vote_average", 7.1}});
    }
    return QJsonDocument(QJsonObject{{"page", 1}, {"results", results}}).toJson().toStdString();
}

void closeDialogs(QWidget& root) {
    for (QDialog* dialog : root.findChildren<QDialog*>()) {
        if (dialog->isVisible())
            dialog->reject();
    }
    spin(300);
}

} // namespace

void shootDiscoveryScreens(const ShotWorld& world) {
    Shooter& shooter = world.shooter;
    Settings* settings = world.settings;
    fake::FakeTmdb tmdb(world.server, sampleDir(), std::string(), "/shots-tmdb/3", "/shots-tmdb/t/p/");
    const Config before = Config::current();
    Config config = before;
    config.tmdbApiBase = tmdb.apiBase();
    config.tmdbApiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    config.tmdbImageBase = tmdb.imageBase();
    // Set before the state and the window are made, so that what they read while starting is
    // already this configuration.
    Config::setCurrent(config);
    settings->setCountry(QStringLiteral("DE"));

    auto state = world.signedInState();
    const EntryList films = state->library().movies();
    tmdb.setAnswer("/trending/movie/week", listOf(films, 3, 12));
    tmdb.setAnswer("/movie/popular", listOf(films, 40, 12));
    tmdb.setAnswer("/discover/movie", listOf(films, 90, 10));
    // The saved positions run from 700000 to 3500000 of 6000000, about 12 to 58 per cent, so the
    // progress bars differ.
    for (int i = 0; i < 5 && i < films.size(); ++i)
        testing_support::await(state->saveProgress(films[i * 11 + 2], (i + 1) * 700000, 6000000));
    for (int i = 0; i < 6 && i < films.size(); ++i)
        testing_support::await(state->toggleFav(films[i * 13 + 1]));
    if (!state->library().live().isEmpty())
        testing_support::await(state->toggleFav(state->library().live().front()));

    auto root = std::make_unique<Root>(settings, state.get(), world.windows);
    root->resize(1280, 800);
    root->show();
    waitUntil([&]() { return !root->shell()->booting(); }, 20000);
    auto* home = qobject_cast<HomeView*>(root->shell()->content());
    if (!home) {
        std::cerr << "the home shell did not open for the dashboard" << std::endl;
        return;
    }
    Navigator* navigator = root->shell()->navigator();
    const Entry film = films.value(7);
    const Entry series = state->library().series().value(0);

    struct Look {
        const char* theme;
        const char* lang;
        const char* suffix;
    };
    for (const Look& look : {Look{"kestrova", "en", "a"}, Look{"vantorix", "en", "b"}, Look{"darkgreen", "ar", "arabic"},
                            Look{"kestrova", "de", "german"}}) {
        const QString suffix = QString::fromLatin1(look.suffix);
        settings->setTheme(QString::fromLatin1(look.theme));
        settings->setLang(QString::fromLatin1(look.lang));
        spin(400);
        // A new dashboard each time: it asks the film database when it starts.
        home->selectSection(Section::live);
        spin(300);
        home->selectSection(Section::home);
        auto* dashboard = qobject_cast<DashboardView*>(home->sectionScreen());
        // A null dashboard never meets the condition, so the wait runs to its timeout and the
        // picture is still taken.
        waitUntil([&]() { return dashboard && dashboard->discoveryFinished(); }, 10000);
        spin(1500);
        shooter.shoot(*root, QStringLiteral("30-dashboard-") + suffix);

        navigator->openDetails(film, {});
        DetailModal* sheet = nullptr;
        // The sheet may not exist yet when openDetails returns, so it is looked up again at each
        // check.
        waitUntil([&]() {
            sheet = root->findChild<DetailModal*>();
            return sheet && sheet->enrichFinished();
        }, 10000);
        spin(1500);
        shooter.shoot(*root, QStringLiteral("31-detail-") + suffix);
        // The sheet has to go before the next look, because findChild could otherwise return the
        // old one, which already reports that it finished.
        closeDialogs(*root);

        // Started without waiting for its result, so that the picker can be photographed while it
        // is still open.
        runDetached(navigator->pickEpisode(series));
        EpisodePicker* picker = nullptr;
        waitUntil([&]() {
            picker = root->findChild<EpisodePicker*>();
            return picker && picker->decorationFinished();
        }, 10000);
        spin(1500);
        shooter.shoot(*root, QStringLiteral("32-episodes-") + suffix);
        closeDialogs(*root);

        auto* person = new ActorView(17419, QStringLiteral("Bryan Cranston"), QString(), state.get(), navigator);
        // The pointer turns null if the page is deleted, which keeps the wait and the back button
        // below from touching a dead page.
        QPointer<ActorView> page(person);
        navigator->openPage(person);
        waitUntil([&]() { return page && page->finished(); }, 10000);
        spin(1500);
        shooter.shoot(*root, QStringLiteral("33-person-") + suffix);
        if (page)
            page->backButton()->click();
        spin(300);
    }
    // Without a key: the viewer's own rows and one line about the key.
    Config noKey = config;
    // The service addresses stay as they were and just the key goes, so the picture shows the
    // effect of the key alone.
    noKey.tmdbApiKey.clear();
    Config::setCurrent(noKey);
    settings->setTheme(QStringLiteral("kestrova"));
    settings->setLang(QStringLiteral("en"));
    home->selectSection(Section::live);
    spin(300);
    home->selectSection(Section::home);
    spin(1200);
    shooter.shoot(*root, QStringLiteral("34-dashboard-no-key"));

    // The window goes first and its pending work gets time to run, and then the country and
    // configuration under it change back.
    root.reset();
    spin(300);
    settings->setCountry(QString());
    Config::setCurrent(before);
}

} // namespace shots
