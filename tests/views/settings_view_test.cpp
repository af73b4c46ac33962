/*
 * Exercises the settings screen from its controls to the preferences file, the store, the panel
 * and the film database, all of it fake or isolated. The fixture owns one view, opened by the test
 * once the state it needs is ready, and the helpers reach widgets by object name, so renaming one
 * breaks its tests. A control is worked as a viewer would, then the stored value, the shown text
 * and the navigator's snacks are compared. Dialogs come through the navigator and must be answered
 * before the flow goes on. TearDown drops the view before the state and settings it points to.
 */
#include "../app/shell_world.h"
#include "core/i18n/strings.h"
#include "core/rules/settings_rules.h"
#include "core/tmdb/tmdb_client.h"
#include "fake_navigator.h"
#include "layout_check.h"
#include "visible_texts.h"
#include "settle.h"
#include "widgets/confirm_dialog.h"
#include "tmdb_routes.h"
#include "tmdb_test_access.h"
#include "views/settings_view.h"
#include "widgets/wheel_guard.h"
#include "widgets/pin_dialog.h"
#include "widgets/switch_toggle.h"
#include "theme/app_language.h"

#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

using namespace testing_support;
using testing_support::FakeNavigator;

namespace {

// Live: Sports HD ×3, UK sport ×2, News; films: Action ×2 and one without a group; series: Kids.
const char* kCatalogue = "#EXTM3U\n"
                         "#EXTINF:-1 group-title=\"Sports HD\",S1\nhttp://example.com/live/1.ts\n"
                         "#EXTINF:-1 group-title=\"Sports HD\",S2\nhttp://example.com/live/2.ts\n"
                         "#EXTINF:-1 group-title=\"Sports HD\",S3\nhttp://example.com/live/3.ts\n"
                         "#EXTINF:-1 group-title=\"UK sport\",U1\nhttp://example.com/live/4.ts\n"
                         "#EXTINF:-1 group-title=\"UK sport\",U2\nhttp://example.com/live/5.ts\n"
                         "#EXTINF:-1 group-title=\"News\",N1\nhttp://example.com/live/6.ts\n"
                         "#EXTINF:-1 group-title=\"Action\",A1\nhttp://example.com/movie/7.mp4\n"
                         "#EXTINF:-1 group-title=\"Action\",A2\nhttp://example.com/movie/8.mp4\n"
                         "#EXTINF:-1,Loose film\nhttp://example.com/movie/9.mp4\n"
                         "#EXTINF:-1 group-title=\"Kids\",K1\nhttp://example.com/series/10.mp4\n";

// Catches what a button hands to the system browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt calls this by its name, given as text to setUrlHandler, so it must remain a slot of this
    // name taking one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// Keeps the view as a member so the helpers can find widgets without being handed it. They must
// not be called before open().
class SettingsViewTest : public shell_test::ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        server.get("/lists/catalogue.m3u", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kCatalogue, "audio/x-mpegurl");
        });
    }
    void TearDown() override {
        // A download the test started ends before its state goes.
        waitUntil([&]() { return !state->loading() && state->loadingSections().isEmpty(); }, 15000);
        view.reset();
        // These caches are reached through the class and not through a client, so they would carry
        // over into the next test.
        TmdbClientTestAccess::resetCaches();
        ShellWorld::TearDown();
    }

    // Builds the view over the current state and settings; a second call replaces the one before.
    // It does not wait, so tests that need later results poll for them.
    SettingsView& open() {
        view = std::make_unique<SettingsView>(state.get(), settings.get(), &navigator);
        view->resize(1100, 900);
        view->show();
        return *view;
    }
    void loadCatalogue() { await(state->addM3uPlaylist("Home", server.baseUrl() + "/lists/catalogue.m3u")); }
    // Searches by type and object name and gives null when nothing fits. The round-trip test uses
    // that to tell a switch from a drop-down.
    template <typename T = QWidget> T* find(const char* name) { return view->findChild<T*>(name); }
    QString text(const char* name) { return find<QLabel>(name)->text(); }
    QPushButton* button(const char* name) { return find<QPushButton>(name); }
    bool shown(const char* name) {
        QWidget* w = find(name);
        // Asks whether the widget would show inside the view, so a part scrolled out of sight
        // still counts. A widget that does not exist counts as hidden.
        return w && w->isVisibleTo(view.get());
    }
    // Chooses a drop-down item as a viewer would: opening the list and picking the item.
    void choose(const char* name, const QString& value) {
        auto* box = find<QComboBox>(name);
        ASSERT_TRUE(box) << name;
        // Items are found by their stored value and not by their label, so the choice works in any
        // language. A value not on offer gives -1 and fails below.
        const int index = box->findData(value);
        ASSERT_GE(index, 0) << name << " " << value.toStdString();
        box->setCurrentIndex(index);
        // Setting the index from code does not send this signal, which Qt keeps for a viewer's
        // choice, so it is sent by hand.
        emit box->activated(index);
    }
    QString chosen(const char* name) { return find<QComboBox>(name)->currentData().toString(); }
    QString chosenText(const char* name) { return find<QComboBox>(name)->currentText(); }
    // Types into the PIN dialog that is open and answers it.
    void answerPin(const QString& pin, bool confirm = true) {
        auto* dialog = navigator.waitForDialog<PinDialog>();
        ASSERT_TRUE(dialog);
        QTest::keyClicks(dialog->field(), pin);
        FakeNavigator::answer(dialog, confirm);
        // Waits for the dialog to close, so that two calls in a row answer two different dialogs,
        // as when a PIN is changed.
        waitUntil([&]() { return !dialog->isVisible(); });
    }
    // A fresh program over the same preferences file.
    std::unique_ptr<Settings> restart() { return isolatedSettings(dir.path()); }

    FakeNavigator navigator;
    std::unique_ptr<SettingsView> view;
};

} // namespace

TEST_F(SettingsViewTest, AccountOfASignedInProvider) {
    // Answers the request that names no action, which is the account information. It has to be set
    // before the sign-in that reads it.
    provider->setAnswer("", R"({"user_info":{"username":"alice","password":"secret","auth":1,"status":"Active",
        "exp_date":"1767225600","is_trial":"0","active_cons":"1","max_connections":"2"},
        "server_info":{"url":"127.0.0.1","server_protocol":"http"}})");
    await(state->addPlaylistAndLogin("Alice TV", "secret", "alice"));
    open();
    EXPECT_EQ(text("settingsUsername"), "alice");
    // As the account information holds it, untranslated.
    ASSERT_TRUE(state->authInfo());
    EXPECT_EQ(text("settingsStatus"), state->authInfo()->status);
    EXPECT_FALSE(text("settingsStatus").isEmpty());
    // The expected date goes through the program's own formatter, so the test checks which value
    // is shown and not how a date is written.
    EXPECT_EQ(text("settingsExpires"), *fmtExpiry(QStringLiteral("1767225600")));
    // Put together from active_cons and max_connections in the answer above, "1" and "2".
    EXPECT_EQ(text("settingsConnections"), "1 / 2");
    ASSERT_TRUE(state->device());
    EXPECT_TRUE(shown("settingsMac"));
    EXPECT_EQ(text("settingsMac"), state->device()->mac);
    EXPECT_EQ(text("settingsDeviceId"), state->device()->deviceId);

    // The copy button is worked from the keyboard, and the clipboard must then hold the address
    // itself and not its label.
    find<QWidget>("settingsMacCopy")->setFocus();
    QTest::keyClick(find<QWidget>("settingsMacCopy"), Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), state->device()->mac);
    // value(0) gives an empty string when there are no snacks, so a missing one fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(navigator.snacks.value(0), "Copied Device MAC");
}

TEST_F(SettingsViewTest, AccountOfAnM3uPlaylistAndOfNoSession) {
    // Opened before anything is signed in. The same view must then follow the playlist loaded
    // below without being opened again.
    open();
    EXPECT_EQ(text("settingsUsername"), "—");
    EXPECT_EQ(text("settingsStatus"), "—");
    EXPECT_EQ(text("settingsExpires"), "Never");
    EXPECT_EQ(text("settingsConnections"), "—");
    EXPECT_FALSE(shown("settingsMac"));
    EXPECT_FALSE(shown("settingsDeviceId"));

    loadCatalogue();
    EXPECT_EQ(text("settingsUsername"), "M3U playlist");
    EXPECT_EQ(text("settingsStatus"), "—");
    // A list from an address has no account behind it, so apart from the user line it shows the
    // same placeholders as no session.
    EXPECT_EQ(text("settingsExpires"), "Never");
    EXPECT_EQ(text("settingsConnections"), "—");
}

// Every drop-down and switch writes its preference at once, and a restarted program shows it again.
struct RoundTrip {
    // The object name of the widget; its type decides whether the value is clicked or chosen.
    const char* control;
    const char* value; // the item chosen; "on"/"off" for switches
    // Reads the preference through its typed getter, so it also checks the conversion from the
    // item's text, such as "1.15" to 1.15.
    std::function<bool(Settings&)> stored;
};

TEST_F(SettingsViewTest, EveryControlWritesItsKeyAndReadsItBackAfterARestart) {
    // The subtitle colour is chosen as hexadecimal text but kept as a number: 0xFF00E5FF is
    // 4278248959.
    const std::vector<RoundTrip> table = {
        {"settingsTheme", "darkgreen", [](Settings& s) { return s.theme() == "darkgreen"; }},
        {"settingsDensity", "compact", [](Settings& s) { return s.density() == "compact"; }},
        {"settingsUiScale", "1.15", [](Settings& s) { return s.uiScale() == 1.15; }},
        {"settingsStartOn", "movies", [](Settings& s) { return s.startupSection() == "movies"; }},
        {"settingsSubSize", "1.6", [](Settings& s) { return s.subScale() == 1.6; }},
        {"settingsSubColor", "0xFF00E5FF", [](Settings& s) { return s.subColor() == 4278248959u; }},
        {"settingsSubBackground", "70", [](Settings& s) { return s.subBackOpacity() == 70; }},
        {"settingsHwdec", "d3d11va-copy", [](Settings& s) { return s.hwdec() == "d3d11va-copy"; }},
        {"settingsAudio", "ara", [](Settings& s) { return s.audioLang() == "ara"; }},
        {"settingsLiveFormat", "ts", [](Settings& s) { return s.streamFormat() == "ts"; }},
        {"settingsAutoRefresh", "two_days", [](Settings& s) { return s.autoRefresh() == "two_days"; }},
        {"settingsCountry", "ARAB", [](Settings& s) { return s.country() == "ARAB"; }},
        {"settingsReduceMotion", "on", [](Settings& s) { return s.reduceMotion(); }},
        {"settingsSubtitlesOn", "on", [](Settings& s) { return s.subtitlesOn(); }},
        {"settingsHwVideoOutput", "off", [](Settings& s) { return !s.hwVideoOutput(); }},
    };
    open();
    for (const RoundTrip& row : table) {
        SCOPED_TRACE(row.control);
        const QString value = QString::fromLatin1(row.value);
        if (auto* toggle = find<SwitchToggle>(row.control)) {
            // A click flips the switch, so it is pressed only when it does not yet stand as the
            // row wants; otherwise the click would undo the value.
            if (toggle->isChecked() != (value == "on"))
                QTest::mouseClick(toggle, Qt::LeftButton);
        } else {
            choose(row.control, value);
        }
        EXPECT_TRUE(row.stored(*settings));
    }
    // The language is set directly and not through the screen. After the restart the drop-downs
    // are compared by value, so German labels do not matter.
    settings->setLang("de");
    // Writes the preferences out, since the second settings object reads the file and not this
    // object's memory.
    settings->sync();

    // The view holds pointers to both the settings and the state, so it must go before they are
    // replaced.
    view.reset();
    settings = restart();
    state = makeState();
    open();
    EXPECT_EQ(find<QComboBox>("settingsLanguage")->currentData().toString(), "de");
    // The second pass checks two things for a row: that the value came back from the file and that
    // its control shows it.
    for (const RoundTrip& row : table) {
        SCOPED_TRACE(row.control);
        EXPECT_TRUE(row.stored(*settings));
        if (auto* toggle = find<SwitchToggle>(row.control))
            EXPECT_EQ(toggle->isChecked(), QString::fromLatin1(row.value) == "on");
        else
            EXPECT_EQ(chosen(row.control), QString::fromLatin1(row.value));
    }
}

TEST_F(SettingsViewTest, StoredValuesShowAsTheNearestOfferedItem) {
    // 1.2 lies 0.05 above 1.15 and 0.10 below 1.30, so 115% is shown. None of these values is an
    // offered item; the screen has to pick one without an exact match.
    settings->setUiScale(1.2);
    settings->setSubBackOpacity(55);
    // A colour that is not on offer has no nearest item, so it shows as White.
    settings->setSubColor(0xFF123456);
    settings->setSubScale(1.5);
    open();
    EXPECT_EQ(chosenText("settingsUiScale"), "115%");
    EXPECT_EQ(chosenText("settingsSubBackground"), "Medium");
    EXPECT_EQ(chosenText("settingsSubColor"), "White");
    EXPECT_EQ(chosenText("settingsSubSize"), "Extra large");
    // 1.225 is halfway between 1.15 and 1.30, and the larger one is expected.
    settings->setUiScale(1.225);
    settings->setSubBackOpacity(20);
    // The settings were changed behind the open view's back; this signal makes it read them again.
    state->changed();
    EXPECT_EQ(chosenText("settingsUiScale"), "130%");
    EXPECT_EQ(chosenText("settingsSubBackground"), "Light");
    settings->setSubBackOpacity(10);
    state->changed();
    EXPECT_EQ(chosenText("settingsSubBackground"), "None");
}

TEST_F(SettingsViewTest, TheWheelChangesADropDownOnlyWhenItHasTheFocus) {
    // The guard is set on the application, so it must be in place before the wheel event is sent.
    guardWheels(*qApp);
    open();
    auto* box = find<QComboBox>("settingsHwdec");
    ASSERT_TRUE(box);
    // The wheel must not give it the focus on its way to the page either.
    EXPECT_NE(box->focusPolicy(), Qt::WheelFocus);
    const int before = box->currentIndex();
    const QString stored = settings->hwdec();
    // Sends one notch of the wheel, a delta of -120, to the middle of the box and reports whether
    // the box kept the event.
    auto turn = [&]() {
        const QPointF at = QRectF(box->rect()).center();
        QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        return wheel.isAccepted();
    };
    // Passed on, unanswered, so Qt offers it to the page around.
    EXPECT_FALSE(turn());
    EXPECT_EQ(box->currentIndex(), before);
    EXPECT_EQ(settings->hwdec(), stored);

    // A widget gets the keyboard focus only in an active window, so the view is made active before
    // the box is focused.
    QApplication::setActiveWindow(view.get());
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    turn();
    // With the focus the same turn must change the choice, which shows the guard does not switch
    // the wheel off altogether.
    EXPECT_NE(box->currentIndex(), before);
}

TEST_F(SettingsViewTest, AutoDetectStoresTheEmptyCountry) {
    settings->setCountry("DE");
    open();
    EXPECT_EQ(chosenText("settingsCountry"), "Germany");
    // The item carries "auto" but the preference becomes an empty string, so the two have to be
    // mapped in both directions. The last check covers the way back.
    choose("settingsCountry", "auto");
    EXPECT_EQ(settings->country(), "");
    EXPECT_EQ(chosenText("settingsCountry"), "Auto-detect");
}

TEST_F(SettingsViewTest, ReloadRunsOnlyWhenItCanAndSaysHowItWent) {
    open();
    // Nothing signed in: nothing to reload.
    EXPECT_FALSE(button("settingsReload")->isEnabled());

    await(state->addPlaylistAndLogin("Alice TV", "secret", "alice"));
    // The button comes on only after the sign-in and its loading are over, hence the wait.
    ASSERT_TRUE(waitUntil([&]() { return button("settingsReload")->isEnabled(); }, 10000));
    // The delay of 400 ms keeps the reload running long enough for the disabled button to be seen
    // right after the click.
    provider->setActionFault("get_live_streams", fake::Fault::delay(400));
    button("settingsReload")->click();
    EXPECT_FALSE(button("settingsReload")->isEnabled());
    ASSERT_TRUE(navigator.snackShown("Library reloaded"));
    EXPECT_TRUE(button("settingsReload")->isEnabled());

    // The opening sign-in of the reload fails: a message, not a crash report.
    navigator.snacks.clear();
    provider->clearActionFaults();
    // The empty action is the sign-in request, so the reload fails at its first step. The earlier
    // delay is cleared first so it does not add to this case.
    provider->setActionFault("", fake::Fault::statusCode(500));
    button("settingsReload")->click();
    ASSERT_TRUE(navigator.snackShown("Could not reach the service. Try again."));
    EXPECT_FALSE(navigator.snacks.contains("Library reloaded"));
    // The button must come back after a failure too, or the viewer could not try again.
    EXPECT_TRUE(button("settingsReload")->isEnabled());
}

TEST_F(SettingsViewTest, AnM3uPlaylistReloadsFromItsAddress) {
    loadCatalogue();
    open();
    ASSERT_TRUE(button("settingsReload")->isEnabled());
    // Forgets the download that loaded the playlist, so the count below belongs to the reload
    // alone.
    server.clearRequests();
    button("settingsReload")->click();
    ASSERT_TRUE(navigator.snackShown("Library reloaded"));
    EXPECT_EQ(server.requests().size(), 1u);
    // Reloading must refresh the stored playlist and not add it a second time.
    EXPECT_EQ(await(store.listProfiles()).size(), 1);
}

TEST_F(SettingsViewTest, ClearingAsksFirstAndCancelKeepsEverything) {
    await(state->addPlaylistAndLogin("Alice TV", "secret", "alice"));
    EntryFields fields;
    fields.url = "http://example.com/movie/1.mp4";
    const Entry film(Kind::movie, "A film", QString(), fields);
    // The film is left a tenth of the way through, 60000 of 600000, and is also made a favorite.
    // There is no series, so that button is tried with nothing to remove.
    await(state->saveProgress(film, 60000, 600000));
    await(state->toggleFav(film));
    await(state->reloadProgress());
    open();

    struct Case {
        const char* button;
        const char* title;
        const char* message;
        const char* done;
    };
    const Case cases[] = {
        {"settingsClearMovies", "Clear Movies history", "Remove all movies from Continue Watching?",
         "Movies history cleared"},
        {"settingsClearSeries", "Clear Series history", "Remove all series from Continue Watching?",
         "Series history cleared"},
        {"settingsClearFavorites", "Clear Favorites", "Remove all favorites?", "Favorites cleared"}};
    // Cancel, or closing the dialog any other way, changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Both ways out are tried on each button: the cancel button, then Escape.
        for (bool escape : {false, true}) {
            button(c.button)->click();
            auto* dialog = navigator.waitForDialog<ConfirmDialog>();
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->titleLabel()->text(), c.title);
            EXPECT_EQ(dialog->messageLabel()->text(), c.message);
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                FakeNavigator::answer(dialog, false);
            // The dialog must have closed before the next click, or the following wait could find
            // this one again.
            ASSERT_TRUE(waitUntil([&]() { return !dialog->isVisible(); }));
        }
    }
    // What the answers start runs first; a clearing would then be queued before the listing.
    drainPostedEvents();
    // The history is read from the store and not from the state, so a row deleted there would show
    // even if the state had not caught up.
    EXPECT_EQ(await(store.listProgress(state->profileId())).size(), 1);
    EXPECT_EQ(state->favorites().size(), 1);
    EXPECT_TRUE(navigator.snacks.isEmpty());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        button(c.button)->click();
        auto* dialog = navigator.waitForDialog<ConfirmDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->confirmButton()->text(), "Clear");
        FakeNavigator::answer(dialog, true);
        ASSERT_TRUE(navigator.snackShown(c.done));
        // The names are compared as strings, since comparing two char pointers would compare
        // addresses. Checking here, before the series button is pressed, ties the empty history to
        // the film button.
        if (c.button == std::string("settingsClearMovies")) {
            EXPECT_TRUE(state->progress().isEmpty());
        }
    }
    EXPECT_TRUE(state->progress().isEmpty());
    EXPECT_TRUE(state->favorites().isEmpty());
}

TEST_F(SettingsViewTest, ClearingTheCacheAlsoEmptiesTheFilmDatabaseCaches) {
    // Turns the disk cache on below the test's own directory. The files are expected in its
    // tmdb_cache folder.
    TmdbClient::initDiskCache(dir.path());
    fake::FakeTmdb tmdb(server, QString(KESTROVA_SHARED_DATA) + "/tmdb", "goodkey");
    TmdbClient client(tmdb.apiBase(), "goodkey");
    // A first answer fills the caches; without it the checks after clearing would pass with
    // nothing having been removed.
    ASSERT_FALSE(await(client.trendingMovies()).isEmpty());
    const QDir cacheDir(dir.file("tmdb_cache"));
    // The file may appear after the answer has been handed over, so its arrival is polled.
    ASSERT_TRUE(waitUntil([&]() { return !cacheDir.entryList(QDir::Files).isEmpty(); }));
    ASSERT_FALSE(TmdbClientTestAccess::cache().isEmpty());

    open();
    button("settingsClearCache")->click();
    auto* dialog = navigator.waitForDialog<ConfirmDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->messageLabel()->text(), "Clear cached posters and TMDB data?");
    FakeNavigator::answer(dialog, true);
    ASSERT_TRUE(navigator.snackShown("Cache cleared"));
    // Memory and disk are checked apart, since emptying just one would let old answers come back
    // from the other.
    EXPECT_TRUE(TmdbClientTestAccess::cache().isEmpty());
    EXPECT_TRUE(cacheDir.entryList({"*.json"}, QDir::Files).isEmpty());

    // The disk cache stays on: the next answer is kept again.
    server.clearRequests();
    // With the request list emptied first, exactly one request shows that this answer was fetched
    // again and not taken from a cache.
    ASSERT_FALSE(await(client.trendingMovies()).isEmpty());
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(waitUntil([&]() { return !cacheDir.entryList(QDir::Files).isEmpty(); }));
}

struct UpdateCase {
    // An empty version stands for a panel that fails, which the test turns into a 500 answer.
    const char* latest;
    const char* message;
    bool offered;
};

// Runs the settings fixture once for each row of the outcome table below.
class UpdateCheck : public SettingsViewTest, public testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateCheck, ShowsTheOutcomeInTheRow) {
    const UpdateCase& c = GetParam();
    // The answer is arranged before the view opens, though the check itself starts only with the
    // button.
    if (*c.latest)
        panel->setVersion(c.latest, "https://example.com/get", "Faster start");
    else
        server.setFault("/panel/api/version.php", fake::Fault::statusCode(500));
    open();
    EXPECT_EQ(text("updateMessage"), "You’re using Kestrova Player 0.1.0.");
    server.clearRequests();
    button("updateCheck")->click();
    // Read straight after the click, before the answer can have been handled, so it shows that the
    // button goes off at once.
    EXPECT_FALSE(button("updateCheck")->isEnabled());
    button("updateCheck")->click(); // a second press while checking starts nothing
    ASSERT_TRUE(waitUntil([&]() { return button("updateCheck")->isEnabled(); }, 10000));
    EXPECT_EQ(text("updateMessage"), QString::fromUtf8(c.message));
    // Adds one for each request whose path holds "version", so other traffic does not disturb the
    // count. Two presses must still give one check.
    size_t checks = 0;
    for (const auto& r : server.requests())
        checks += r.path.find("version") != std::string::npos;
    EXPECT_EQ(checks, 1u);
    // The download button and the notes go together: they show when a newer version is offered and
    // stay hidden otherwise.
    EXPECT_EQ(shown("updateDownload"), c.offered);
    EXPECT_EQ(shown("updateNotes"), c.offered);
    if (c.offered) {
        EXPECT_EQ(button("updateDownload")->text(), QStringLiteral("Download ") + c.latest);
        EXPECT_EQ(text("updateNotes"), "Faster start");
    }
}

// Covers a newer version, the running one (0.1.0) and a failed check.
INSTANTIATE_TEST_SUITE_P(Table, UpdateCheck,
                         testing::Values(UpdateCase{"0.2.0", "Update available: 0.2.0", true},
                                         UpdateCase{"0.1.0", "You are on the latest version.", false},
                                         UpdateCase{"", "Could not check for updates.", false}));

TEST_F(SettingsViewTest, OnlyWebAddressesOpen) {
    UrlCatcher catcher;
    // Handling https here keeps the test from starting a real browser. The file scheme is caught
    // as well, so an opened file would be counted below.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    open();
    button("settingsContact")->click();
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toString(), "https://contact.example/help");

    // The configuration is copied, changed and put back as current while the view is open, so the
    // button has to read the address when it is pressed.
    Config config = Config::current();
    config.contactUrl = "file:///etc/passwd";
    Config::setCurrent(config);
    button("settingsContact")->click();
    // The count stays at one, so the file address was not handed on; the viewer gets a message
    // with its path.
    EXPECT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(navigator.snacks.value(0), "Could not open /etc/passwd");
    // The handlers refer to a catcher that lives only in this test, so they are removed before it
    // goes.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
}

TEST_F(SettingsViewTest, LogOutEndsTheSessionAtOnce) {
    loadCatalogue();
    open();
    button("settingsLogout")->click();
    EXPECT_FALSE(state->sessionActive());
    // No dialog was opened, so logging out asks nothing and the session has ended by the time the
    // click returns.
    EXPECT_EQ(navigator.dialogs, 0);
}

TEST_F(SettingsViewTest, HidingCategoriesPerSection) {
    open();
    // With no library there are no categories to hide, so the section stays out of sight until the
    // playlist is loaded.
    EXPECT_FALSE(shown("settingsCategories"));
    loadCatalogue();
    ASSERT_TRUE(shown("settingsCategories"));
    EXPECT_EQ(text("settingsHiddenSummary"), "All categories visible.");

    button("settingsHideCategories")->click();
    auto* dialog = navigator.waitForDialog<HideCategoriesDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->tabs()->tabText(0), "Live TV (3)");
    // Qt takes a single ampersand in a tab's text as a shortcut mark, so the text may hold a
    // doubled one; the pair is reduced before comparing.
    EXPECT_EQ(dialog->tabs()->tabText(1).replace("&&", "&"), "Movies & Series (3)");
    CategoryPicker* picker = dialog->picker();
    EXPECT_EQ(picker->shownNames(), (QStringList{"Sports HD", "UK sport", "News"}));

    // The filter ignores blanks around the text and upper or lower case, so this finds both
    // "Sports HD" and "UK sport" but not "News".
    QTest::keyClicks(picker->filterField(), "  SPORT ");
    EXPECT_EQ(picker->shownNames(), (QStringList{"Sports HD", "UK sport"}));
    QListView* list = picker->list();
    for (int row : {0, 1})
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    // Clearing the filter brings back the three rows, so index 2 is "News" again. The two
    // categories hidden while filtering must stay hidden.
    picker->filterField()->clear();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(2, 0));
    // Space does from the keyboard what a click does, and the preference is already written while
    // the dialog is open.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(settings->hiddenLiveCategories(), (QStringList{"Sports HD", "UK sport", "News"}));

    dialog->tabs()->setCurrentIndex(1);
    // Films and series share this tab. The film without a group is listed under "Uncategorized",
    // which can be hidden like a real group.
    EXPECT_EQ(picker->shownNames(), (QStringList{"Action", "Uncategorized", "Kids"}));
    QTest::keyClicks(picker->filterField(), "weather");
    EXPECT_TRUE(picker->noMatch()->isVisible());
    EXPECT_EQ(picker->noMatch()->text(), "No matching categories.");
    picker->filterField()->clear();
    for (int row : {0, 1})
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    EXPECT_EQ(settings->hiddenVodCategories(), (QStringList{"Action", "Uncategorized"}));
    // A second click on a hidden category shows it again and takes out just that name.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(settings->hiddenVodCategories(), QStringList{"Uncategorized"});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    // Hiding it once more puts "Action" at the end, so the stored order is the order of hiding and
    // not that of the list.
    EXPECT_EQ(settings->hiddenVodCategories(), (QStringList{"Uncategorized", "Action"}));

    FakeNavigator::answer(dialog, true);
    // Three live categories and two for films and series make the five in the summary.
    ASSERT_TRUE(waitUntil([&]() { return text("settingsHiddenSummary") == "5 categories hidden."; }));

    // "All categories visible." on the films tab leaves the live list alone.
    button("settingsHideCategories")->click();
    dialog = navigator.waitForDialog<HideCategoriesDialog>();
    ASSERT_TRUE(dialog);
    dialog->tabs()->setCurrentIndex(1);
    dialog->allVisibleButton()->click();
    EXPECT_TRUE(settings->hiddenVodCategories().isEmpty());
    EXPECT_EQ(settings->hiddenLiveCategories().size(), 3);
    // Closing the dialog this way does not bring the categories back, since the changes were
    // stored as they were made.
    dialog->reject();
    ASSERT_TRUE(waitUntil([&]() { return text("settingsHiddenSummary") == "3 categories hidden."; }));
    // The name is in no catalogue but still counts, so the summary goes by the stored list. One
    // entry also needs the singular wording.
    settings->setHiddenLiveCategories({"Gone"});
    state->changed();
    EXPECT_EQ(text("settingsHiddenSummary"), "1 category hidden.");
}

TEST_F(SettingsViewTest, SettingThePinWantsFourDigitsAndStoresItHashed) {
    open();
    EXPECT_EQ(text("parentalStatus"), "Set a PIN to lock categories behind it.");
    EXPECT_EQ(button("parentalPin")->text(), "Set PIN");
    // Without a PIN there is nothing to lock behind, so this button is off and the one for
    // disabling is hidden.
    EXPECT_FALSE(button("parentalLocked")->isEnabled());
    EXPECT_FALSE(shown("parentalDisable"));

    button("parentalPin")->click();
    auto* dialog = navigator.waitForDialog<PinDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "Set parental PIN");
    EXPECT_EQ(dialog->field()->placeholderText(), "4-digit PIN");
    EXPECT_TRUE(waitUntil([&]() { return dialog->field()->hasFocus(); }));
    // The "a" is dropped and "5" no longer fits, which leaves "1234".
    QTest::keyClicks(dialog->field(), "12a345");
    EXPECT_EQ(dialog->field()->text(), "1234"); // no letters, no fifth digit
    dialog->field()->clear();
    // Two digits can be typed and sent, so the length is judged after the answer and must leave
    // the PIN unset.
    QTest::keyClicks(dialog->field(), "12");
    FakeNavigator::answer(dialog, true);
    ASSERT_TRUE(navigator.snackShown("PIN must be 4 digits"));
    EXPECT_FALSE(settings->hasParentalPin());

    button("parentalPin")->click();
    answerPin("4321");
    ASSERT_TRUE(navigator.snackShown("Parental PIN set"));
    // The stored text differs from the digits and holds a colon, yet the check with the right
    // digits succeeds.
    EXPECT_NE(settings->parentalPin(), "4321");
    EXPECT_TRUE(settings->parentalPin().contains(':'));
    EXPECT_TRUE(settings->checkParentalPin("4321"));
    EXPECT_EQ(text("parentalStatus"), "PIN set. No categories locked yet.");
    EXPECT_EQ(button("parentalPin")->text(), "Change PIN");
    EXPECT_TRUE(button("parentalLocked")->isEnabled());
    EXPECT_TRUE(shown("parentalDisable"));
}

TEST_F(SettingsViewTest, ChangingThePinAsksForTheCurrentOneFirst) {
    settings->setParentalPin("1111");
    // Kept to show that a wrong answer leaves the stored PIN exactly as it was.
    const QString before = settings->parentalPin();
    open();
    button("parentalPin")->click();
    auto* check = navigator.waitForDialog<PinDialog>();
    ASSERT_TRUE(check);
    EXPECT_EQ(check->titleLabel()->text(), "Enter PIN");
    EXPECT_EQ(check->findChild<QPushButton*>("dialogConfirm")->text(), "Unlock");
    answerPin("2222");
    ASSERT_TRUE(navigator.snackShown("Wrong PIN"));
    // The count is still one, so the dialog for a new PIN was not opened after the wrong answer.
    EXPECT_EQ(navigator.dialogs, 1);
    EXPECT_EQ(settings->parentalPin(), before);

    button("parentalPin")->click();
    // The first answer proves the current PIN and the second gives the new one, in two dialogs one
    // after the other.
    answerPin("1111");
    answerPin("5678");
    ASSERT_TRUE(navigator.snackShown("Parental PIN set"));
    EXPECT_TRUE(settings->checkParentalPin("5678"));
    // The old PIN must stop working, not just be joined by the new one.
    EXPECT_FALSE(settings->checkParentalPin("1111"));
}

TEST_F(SettingsViewTest, DisablingNeedsTheRightPinAndUnlocksEverything) {
    settings->setParentalPin("1111");
    settings->setLockedCategories({"Action", "Kids"});
    open();
    EXPECT_EQ(text("parentalStatus"), "PIN set. 2 categories locked.");

    button("parentalDisable")->click();
    // Cancelling is treated like a wrong answer: the same message, with the PIN and both locks
    // kept.
    answerPin("", false); // cancelled
    ASSERT_TRUE(navigator.snackShown("Wrong PIN"));
    EXPECT_TRUE(settings->hasParentalPin());
    EXPECT_EQ(settings->lockedCategories().size(), 2);

    button("parentalDisable")->click();
    answerPin("1111");
    ASSERT_TRUE(navigator.snackShown("Parental controls disabled"));
    EXPECT_FALSE(settings->hasParentalPin());
    // The locks go along with the PIN, since otherwise categories would remain locked with nothing
    // to open them.
    EXPECT_TRUE(settings->lockedCategories().isEmpty());
    EXPECT_EQ(text("parentalStatus"), "Set a PIN to lock categories behind it.");
    EXPECT_FALSE(button("parentalLocked")->isEnabled());
}

TEST_F(SettingsViewTest, LockingFilmAndSeriesCategoriesBehindThePin) {
    loadCatalogue();
    // An unhashed PIN from an older version still opens, and is hashed on the way.
    settings->setText("parentalPin", "2468");
    open();
    button("parentalLocked")->click();
    answerPin("2468");
    auto* dialog = navigator.waitForDialog<LockedCategoriesDialog>();
    ASSERT_TRUE(dialog);
    // The plain digits have been replaced by the hashed form just by unlocking, without the PIN
    // being set again.
    EXPECT_TRUE(settings->parentalPin().contains(':'));
    CategoryPicker* picker = dialog->picker();
    EXPECT_EQ(picker->filterField()->placeholderText(), "Filter categories…");
    // Live groups such as "News" are not offered here; only categories of films and series can be
    // locked.
    EXPECT_EQ(picker->shownNames(), (QStringList{"Action", "Uncategorized", "Kids"}));
    QListView* list = picker->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(settings->lockedCategories(), QStringList{"Uncategorized"});
    FakeNavigator::answer(dialog, true);
    ASSERT_TRUE(waitUntil([&]() { return text("parentalStatus") == "PIN set. 1 category locked."; }));

    // Opening the list again asks for the PIN again, so the earlier unlocking does not carry over.
    button("parentalLocked")->click();
    answerPin("0000");
    ASSERT_TRUE(navigator.snackShown("Wrong PIN"));
}

TEST_F(SettingsViewTest, TheFilmDatabaseKeyIsCheckedBeforeItIsKept) {
    fake::FakeTmdb tmdb(server, QString(KESTROVA_SHARED_DATA) + "/tmdb", "goodkey");
    // The address of the film database is set to the fake one before the view opens, so no key is
    // checked against the real service.
    Config config = Config::current();
    config.tmdbApiBase = tmdb.apiBase();
    Config::setCurrent(config);
    open();
    EXPECT_EQ(text("settingsFilmKey"), "Not set");
    EXPECT_FALSE(shown("settingsFilmKeyRemove"));

    button("settingsFilmKeySet")->click();
    auto* dialog = navigator.waitForDialog<FilmKeyDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // A refused key leaves the dialog open with its reason and stores nothing, so the viewer can
    // correct it in place.
    QTest::keyClicks(dialog->keyField(), "wrongkey");
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return !dialog->checking(); }));
    EXPECT_EQ(dialog->statusLabel()->text(), "The film database did not accept this key.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(settings->tmdbApiKey().isEmpty());

    // The connection now breaks off without an answer. That must read differently from a refusal,
    // since the key itself may be good.
    server.setFault("/3/authentication", fake::Fault::of(fake::Fault::Kind::Drop));
    dialog->keyField()->setText(" goodkey ");
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&]() { return !dialog->checking(); }));
    EXPECT_EQ(dialog->statusLabel()->text(), "Could not reach the film database. Try again.");
    EXPECT_TRUE(settings->tmdbApiKey().isEmpty());

    server.clearFaults();
    // The field still holds " goodkey " from the failed try. Return sends it again, and it is
    // stored without the blanks.
    QTest::keyClick(dialog->keyField(), Qt::Key_Return);
    ASSERT_TRUE(navigator.snackShown("Film database key saved"));
    EXPECT_EQ(settings->tmdbApiKey(), "goodkey");
    // The running configuration must take the key at once as well, not just the preferences.
    EXPECT_EQ(Config::current().tmdbKey(), "goodkey");
    // The mask has eight bullets while this key has seven letters, so it gives away neither the
    // key nor its length.
    EXPECT_EQ(text("settingsFilmKey"), QString(8, QChar(0x2022)));
    EXPECT_EQ(button("settingsFilmKeySet")->text(), "Change key");
    EXPECT_FALSE(text("settingsFilmKey").contains("goodkey"));
    // A second settings object finds the key, so it has reached the file.
    EXPECT_EQ(restart()->tmdbApiKey(), "goodkey");

    button("settingsFilmKeyRemove")->click();
    auto* confirm = navigator.waitForDialog<ConfirmDialog>();
    ASSERT_TRUE(confirm);
    FakeNavigator::answer(confirm, true);
    ASSERT_TRUE(navigator.snackShown("Film database key removed"));
    // Removing clears both places the key was put in, the preferences and the running
    // configuration.
    EXPECT_TRUE(settings->tmdbApiKey().isEmpty());
    EXPECT_TRUE(Config::current().tmdbKey().isEmpty());
    EXPECT_EQ(text("settingsFilmKey"), "Not set");
}

TEST_F(SettingsViewTest, FollowsTheLanguage) {
    open();
    applyLanguage("fr");
    ASSERT_TRUE(waitUntil([&]() { return text("settingsTitle") == "Paramètres"; }));
    // The text of a chosen drop-down item has to change too, although its stored value stays the
    // same.
    EXPECT_EQ(chosenText("settingsDensity"), ::Strings(QStringLiteral("fr")).t("settings.comfortable"));
    EXPECT_EQ(button("settingsLogout")->text(), "Déconnexion");
}

#include "settings_view_test.moc"

// The whole settings screen in the four languages at the room the shell gives a section in a
// 900×600, 1280×800 and 1920×1080 window.
TEST_F(SettingsViewTest, LayoutHoldsInEveryLanguageAndSize) {
    // The categories section is hidden without a library, so the catalogue is loaded to have it
    // measured with the rest.
    loadCatalogue();
    open();
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    for (const QString lang : {"en", "fr", "de", "ar"}) {
        applyLanguage(lang);
        // As for the playlists, each area is the window less 248 pixels across and 38 down;
        // 1920×1080 leaves 1672×1042.
        for (const QSize area : {QSize(652, 562), QSize(1032, 762), QSize(1672, 1042)}) {
            view->resize(area);
            // The check waits for the layout to settle, since a new language changes the widths of
            // the labels.
            EXPECT_TRUE(settleLayout(view.get()));
            const QStringList problems = layout_check::check(view.get());
            EXPECT_TRUE(problems.isEmpty()) << lang.toStdString() << " at " << area.width() << ":\n  "
                                            << problems.join("\n  ").toStdString();
        }
    }
    // English is put back so that this test does not end in Arabic.
    applyLanguage("en");
}

// The whole settings screen follows a change of language in place and keeps no English.
TEST_F(SettingsViewTest, NoEnglishLeftAfterAChangeOfLanguage) {
    loadCatalogue();
    open();
    // Names from the library are data and stay as they are, so they are collected to be told apart
    // from untranslated text.
    QStringList names = visible_texts::namesOf(state->library());
    const DeviceInfo device = await(DeviceInfo::resolve());
    // The playlist's name and the two device values are shown on this screen but come from outside
    // the string tables.
    names += {"Home", device.mac, device.deviceId};
    // The account information can be absent, so it is tested before its status is read.
    if (state->authInfo())
        names.append(state->authInfo()->status); // as the provider says it
    // The last argument lets the layout settle as part of the check, with the view still open and
    // not rebuilt.
    const QStringList problems =
        visible_texts::englishAfterSwitch(view.get(), names, applyLanguage, [&]() { settleLayout(view.get()); });
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n  ").toStdString();
}
