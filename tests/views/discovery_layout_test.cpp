// The discovery screens pass the shared layout check in the four languages at the room a 900×600,
// 1280×800 and 1920×1080 window gives them.
#include "app_world.h"
#include "core/state/app_state.h"
#include "fake_navigator.h"
#include "layout_check.h"
#include "visible_texts.h"
#include "settle.h"
#include "theme/app_language.h"
#include "theme/app_theme.h"
#include "tmdb_routes.h"
#include "views/actor_view.h"
#include "views/dashboard_view.h"
#include "views/detail_modal.h"
#include "views/episode_picker.h"
#include "views/film_dialogs.h"

#include <QApplication>
#include <QTest>

using namespace testing_support;

namespace {

// Gives each test a signed-in state with a loaded library and a fake film database, so the screens
// are measured with content in them.
class DiscoveryLayoutTest : public AppWorld {
protected:
    void SetUp() override {
        openWorld("alice", "secret", 3, 6, 2, 0);
        // The fake database answers on the fixture's own server, and the Config must point at it
        // before a screen sends its first request.
        tmdb = std::make_unique<fake::FakeTmdb>(server, QStringLiteral(KESTROVA_SHARED_DATA "/tmdb"));
        Config config = Config::current();
        config.tmdbApiBase = tmdb->apiBase();
        config.tmdbApiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
        config.tmdbImageBase = tmdb->imageBase();
        Config::setCurrent(config);
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
        await(state->loginAndLoad(server.baseUrl(), "secret", "alice"));
        // Signing in can return while sections are still loading. If this wait fails, the test
        // body is skipped but TearDown still runs.
        ASSERT_TRUE(waitUntil([&]() { return !state->loading() && state->loadingSections().isEmpty(); }, 10000));
        const EntryList films = state->library().movies();
        // One film a tenth of the way through and one favourite give the screens viewer data to
        // show. The indices need a library of at least three films.
        await(state->saveProgress(films[1], 600000, 6000000));
        await(state->toggleFav(films[2]));
    }
    void TearDown() override {
        // The language belongs to the whole application, so it is reset here too, for a test that
        // stopped before its own reset.
        applyLanguage("en");
        closeWorld();
    }

    // Every language and size for one shown widget.
    void checkEverywhere(QWidget& widget, const QList<QSize>& sizes, const char* what) {
        widget.activateWindow();
        QApplication::setActiveWindow(&widget);
        // Each language is combined with each size, so three sizes make twelve checks. Arabic also
        // covers the right-to-left layout.
        for (const QString lang : {"en", "fr", "de", "ar"}) {
            applyLanguage(lang);
            for (const QSize& size : sizes) {
                widget.resize(size);
                // Both the new texts and the new size must have taken effect before measuring, or
                // the check would judge the previous geometry.
                EXPECT_TRUE(settleLayout(&widget)) << what << " " << lang.toStdString() << " " << size.width() << "x" << size.height();
                const QStringList problems = layout_check::check(&widget);
                // Non-fatal, so one run reports the problems of all combinations and not just the
                // first.
                EXPECT_TRUE(problems.isEmpty()) << what << " in " << lang.toStdString() << " at " << size.width()
                                                << "x" << size.height() << ":\n  "
                                                << problems.join("\n  ").toStdString();
            }
        }
        // The next widget of the same test is then built in English again.
        applyLanguage("en");
    }

    // One shown widget after a change of language to each other language: nothing left in English but
    // what the provider and the film database said.
    void expectNoEnglishLeft(QWidget& widget, QSize size, const char* what) {
        widget.resize(size);
        // Names from the library, the provider and the film database are data and stay as they
        // came, so they are excused from the search for English. The list is taken after the
        // screen has loaded, when the database has already served its texts.
        const QStringList names = visible_texts::namesOf(state->library()) +
                                  visible_texts::generatedProviderNames(3) + tmdb->servedTexts();
        const QStringList problems = visible_texts::englishAfterSwitch(&widget, names, applyLanguage,
                                                                       [&]() { settleLayout(&widget); });
        EXPECT_TRUE(problems.isEmpty()) << what << ":\n  " << problems.join("\n  ").toStdString();
    }

    // Declared in this class, so it is destroyed before the server of the base class that it was
    // built on.
    std::unique_ptr<fake::FakeTmdb> tmdb;
    FakeNavigator nav;
};

// Each area is the matching window less 248 in width and 38 in height, the room left for a
// section: 900×600 gives 652×562, and 1920×1080 gives 1672×1042.
const QList<QSize> kSectionAreas = {{652, 562}, {1032, 762}, {1672, 1042}};
// The person page is checked at the full window size.
const QList<QSize> kWindows = {{900, 600}, {1280, 800}, {1920, 1080}};
// A dialog gets the window less its margins, up to its own limit.
const QList<QSize> kDialogRooms = {{720, 552}, {760, 752}};

TEST_F(DiscoveryLayoutTest, DashboardHolds) {
    DashboardView view(state.get(), settings.get(), &nav, {});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The rows arrive with asynchronous answers; measuring earlier would check a half-filled
    // screen.
    ASSERT_TRUE(waitUntil([&]() { return view.discoveryFinished(); }, 10000));
    checkEverywhere(view, kSectionAreas, "dashboard");
}

TEST_F(DiscoveryLayoutTest, DetailSheetEpisodePickerAndDialogsHold) {
    DetailModal sheet(state->library().movies().first(), {}, state.get(), &nav);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(waitUntil([&]() { return sheet.enrichFinished(); }, 10000));
    checkEverywhere(sheet, kDialogRooms, "detail sheet");
    // Hidden so that the next widget can become the active window; the sheet itself lives until
    // the end of the test.
    sheet.hide();

    EpisodePicker picker(state->library().series().first(), state.get());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    ASSERT_TRUE(waitUntil([&]() { return picker.decorationFinished(); }, 10000));
    checkEverywhere(picker, {{700, 552}, {720, 720}}, "episode picker");
    picker.hide();

    PlaylistSearchDialog search(QStringLiteral("demo"), state.get(), &nav);
    search.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&search));
    checkEverywhere(search, {{680, 552}, {680, 640}}, "catalogue search");
}

TEST_F(DiscoveryLayoutTest, PersonPageHolds) {
    ActorView page(31, QStringLiteral("Tom Hanks"), QString(), state.get(), &nav);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(waitUntil([&]() { return page.finished(); }, 10000));
    checkEverywhere(page, kWindows, "person page");
}

TEST_F(DiscoveryLayoutTest, DashboardKeepsNoEnglish) {
    DashboardView view(state.get(), settings.get(), &nav, {});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&]() { return view.discoveryFinished(); }, 10000));
    // One size is enough here, since this test looks at the wording and not at the fit; the middle
    // one is used.
    expectNoEnglishLeft(view, kSectionAreas[1], "dashboard");
}

TEST_F(DiscoveryLayoutTest, DetailSheetEpisodePickerAndSearchKeepNoEnglish) {
    DetailModal sheet(state->library().movies().first(), {}, state.get(), &nav);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(waitUntil([&]() { return sheet.enrichFinished(); }, 10000));
    expectNoEnglishLeft(sheet, kDialogRooms[1], "detail sheet");
    sheet.hide();

    EpisodePicker picker(state->library().series().first(), state.get());
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    ASSERT_TRUE(waitUntil([&]() { return picker.decorationFinished(); }, 10000));
    expectNoEnglishLeft(picker, {720, 720}, "episode picker");
    picker.hide();

    PlaylistSearchDialog search(QStringLiteral("demo"), state.get(), &nav);
    search.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&search));
    expectNoEnglishLeft(search, {680, 640}, "catalogue search");
}

TEST_F(DiscoveryLayoutTest, PersonPageKeepsNoEnglish) {
    ActorView page(31, QStringLiteral("Tom Hanks"), QString(), state.get(), &nav);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(waitUntil([&]() { return page.finished(); }, 10000));
    expectNoEnglishLeft(page, kWindows[1], "person page");
}

} // namespace
