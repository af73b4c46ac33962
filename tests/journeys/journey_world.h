#pragma once

#include "fake_server.h"
#include "panel_routes.h"
#include "provider_routes.h"
#include "test_env.h"
#include "tmdb_routes.h"
#include "viewer.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>
#include <string>

class AppState;
class ImageLoader;
class Secret;
class Settings;
class Store;
class WidgetWindowManager;
class WindowSaver;

namespace journey {

// The catalogue the fake provider serves; names a journey can look for on screen.
struct Catalogue {
    static inline const QString film = QStringLiteral("The Long Harbour");
    static inline const QString otherFilm = QStringLiteral("Quiet Engines");
    static inline const QString actionFilm = QStringLiteral("Iron Meridian");
    static inline const QString series = QStringLiteral("Harbour Lights");
    static inline const QString firstEpisode = QStringLiteral("Pilot");
    static inline const QStringList channels{QStringLiteral("Harbour News"), QStringLiteral("Summit Sports"),
                                             QStringLiteral("Lakeside Weather"), QStringLiteral("Static Channel"),
                                             QStringLiteral("Northern Lights TV")};
    // The provider answers 404 for every address of this channel.
    static inline const QString deadChannel = QStringLiteral("Static Channel");
    // Films of the "Action" category: Quiet Engines and Iron Meridian.
    static inline const QString lockedCategory = QStringLiteral("Action");
    // The TMDB id the provider gives every film; its recommendations name the series.
    static constexpr int filmTmdbId = 550;
};

// The real program, composed as start-up composes it (window, window manager, root with the shell and
// its navigator, every screen, the player on the software surface), against a panel, a provider with
// playable ffmpeg clips and a film database, all on 127.0.0.1; driven through a Viewer.
class JourneyWorld : public ::testing::Test {
protected:
    JourneyWorld();
    ~JourneyWorld() override;
    void SetUp() override;
    void TearDown() override;

    // Signs in once behind the scenes and keeps the library in the database, so the program starts on
    // a remembered profile as a returning viewer's does.
    void rememberProfile();
    // Builds and shows the window; returns once the first screen after the splash is up.
    void startProgram();
    // Closes the window and the state as an exit does, and starts again on the same database and preferences.
    void restartProgram();
    Viewer& viewer() { return *_viewer; }

    // Waits until the home shell shows, signed in (the account's name in the sidebar).
    ::testing::AssertionResult waitSignedIn(int timeoutMs = 15000);
    // Picks a section from the sidebar ("movies", "live", "guide", "favorites", "settings"...).
    void goTo(const QString& section);
    // The section screen shown now, found by its object name ("section_movies").
    QWidget* section(const QString& id) const;

    // The player page when it is the top layer of the window.
    QWidget* playerOnTop() const;
    // Plays until the player's clock passes `seconds`.
    ::testing::AssertionResult waitPlaying(double seconds = 1.0, int timeoutMs = 20000);

    // The last lines of the program's log, for failure messages.
    QString logTail(int lines = 12) const;

    // Makes every write of favourites fail in the database from now on (another writer's trigger).
    void breakFavouriteWrites();

    // What was asked of the catch-up playlist's channels ("/ch/<id>/<file>" and its query), in order.
    std::vector<std::string> channelRequests() const;

    testing_support::TempSupportDir dir;
    fake::FakeServer server;
    std::unique_ptr<fake::FakePanel> panel;
    std::shared_ptr<fake::FakeProvider> provider;
    std::unique_ptr<fake::FakeTmdb> tmdb;

    std::unique_ptr<ImageLoader> images;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Store> store;
    std::unique_ptr<Secret> secret;
    std::unique_ptr<AppState> state;
    std::unique_ptr<WidgetWindowManager> windows;
    std::unique_ptr<WindowSaver> saver;
    std::unique_ptr<QWidget> window;

private:
    void _serveCatalogue();
    void _serveStreams();
    std::unique_ptr<AppState> _makeState();

    std::unique_ptr<Viewer> _viewer;
    struct ChannelLog;
    std::shared_ptr<ChannelLog> _channelLog;
};

} // namespace journey
