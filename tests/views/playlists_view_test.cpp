/*
 * Drives the playlists screen against a fake service, panel and web server, checking both what the
 * cards show and what reaches the store, the secrets and the session. A test typically prepares
 * accounts, opens the view, presses a button, answers the dialog caught by the navigator and then
 * waits for a snack or a card. Most effects arrive later through the event loop, so the tests poll
 * for what should happen and drain posted events before asserting that nothing did. The view is a
 * local of the test body and therefore goes before TearDown takes down the state it points to.
 */
#include "../app/shell_world.h"
#include "core/i18n/strings.h"
#include "core/rules/playlists_rules.h"
#include "fake_navigator.h"
#include "widgets/confirm_dialog.h"
#include "layout_check.h"
#include "visible_texts.h"
#include "settle.h"
#include "views/playlists_view.h"
#include "widgets/switch_toggle.h"
#include "widgets/ui_kit.h"
#include "theme/app_language.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace testing_support;
using testing_support::FakeNavigator;

namespace {

// One live channel and one film, so a successful load gives a live list of exactly one entry,
// which the add test counts.
const char* kPlaylist = "#EXTM3U\n"
                        "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",News One\n"
                        "http://example.com/live/1.ts\n"
                        "#EXTINF:-1 group-title=\"Films\",A Film\n"
                        "http://example.com/movie/2.mp4\n";

// Adds two downloads to the shell's world: a valid playlist and a web page. Helpers open the view,
// prepare accounts and find cards by name.
class PlaylistsViewTest : public shell_test::ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        server.get("/lists/good.m3u", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kPlaylist, "audio/x-mpegurl");
        });
        // This page is delivered successfully, so a refusal has to come from its content and not
        // from an HTTP error.
        server.get("/lists/page.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>Sign in</body></html>", "text/html");
        });
    }

    void TearDown() override {
        // A download the test started ends before its state goes.
        waitUntil([&]() { return !state->loading() && state->loadingSections().isEmpty(); }, 15000);
        ShellWorld::TearDown();
    }

    // Returns once nothing is pending, so the first cards already reflect the store. The caller
    // owns the view and must let it go before TearDown.
    std::unique_ptr<PlaylistsView> open() {
        auto view = std::make_unique<PlaylistsView>(state.get(), settings.get(), &navigator);
        view->resize(1000, 700);
        view->show();
        EXPECT_TRUE(waitUntil([&]() { return !view->pending(); }));
        return view;
    }
    // Signs in to the provider's account as the sign-in screen would.
    void signIn(const char* name = "Alice TV") {
        // The password comes before the user name in this call. The ASSERT below leaves only this
        // helper when it fails; the calling test carries on.
        await(state->addPlaylistAndLogin(QString::fromUtf8(name), "secret", "alice"));
        ASSERT_TRUE(state->sessionActive());
    }
    // A second stored account on the same service that the provider does not know.
    qint64 storeOther(const QString& name, const QString& user, const QString& password) {
        // Writes the row and its password directly, without signing in, so the current session
        // stays as it was. The id the store returns is the key the password is kept under.
        const qint64 id = await(store.upsertProfile(Profile{0, name, server.baseUrl(), user, ProfileType::xtream}));
        await(secret->savePassword(id, password));
        return id;
    }
    // Polls because the list is filled after the store answers. Gives null when no card has the
    // name before the timeout, and the last match if two share it. Tests look a card up again
    // after a change so as not to rely on an old pointer.
    PlaylistCard* card(PlaylistsView& view, const QString& name, int timeoutMs = 5000) {
        PlaylistCard* found = nullptr;
        waitUntil(
            [&]() {
                found = nullptr;
                for (PlaylistCard* c : view.cards())
                    if (c->row().name == name)
                        found = c;
                return found != nullptr;
            },
            timeoutMs);
        return found;
    }
    QPushButton* button(PlaylistsView& view, const char* name) { return view.findChild<QPushButton*>(name); }
    QString goodList() const { return server.baseUrl() + "/lists/good.m3u"; }

    FakeNavigator navigator;
};

} // namespace

TEST_F(PlaylistsViewTest, NoProfilesShowsTheEmptyStateThenAddingListsAndSignsIn) {
    auto view = open();
    auto* empty = view->findChild<BrandedState*>("playlistsEmpty");
    ASSERT_TRUE(empty && empty->isVisible());
    EXPECT_EQ(empty->title(), "No playlists");
    EXPECT_EQ(empty->message(), "Add a playlist to get started.");

    // The blanks typed around the name and the user check trimming: "  Alice TV " becomes the card
    // "Alice TV" and " alice " reaches the panel as "alice".
    button(*view, "playlistsAdd")->click();
    auto* dialog = navigator.waitForDialog<PlaylistDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "Add playlist");
    EXPECT_EQ(dialog->passwordField()->echoMode(), QLineEdit::Password);
    FakeNavigator::type(dialog, "playlistName", "  Alice TV ");
    FakeNavigator::type(dialog, "playlistUsername", " alice ");
    FakeNavigator::type(dialog, "playlistPassword", "secret");
    FakeNavigator::answer(dialog, true);

    // The longer limit covers the sign-in that follows the dialog, not just the new row in the
    // list.
    PlaylistCard* added = card(*view, "Alice TV", 15000);
    ASSERT_TRUE(added);
    EXPECT_TRUE(waitUntil([&]() { return added->isCurrent(); }));
    ASSERT_EQ(panel->playlists().size(), 1u);
    EXPECT_EQ(panel->playlists()[0].username, "alice");
    EXPECT_EQ(added->subtitle(), "alice");
    ASSERT_TRUE(added->pill());
    EXPECT_EQ(added->pill()->text, "Active");
    EXPECT_EQ(added->pill()->color, QColor(0x22C55E));
    EXPECT_TRUE(navigator.snacks.isEmpty());
}

TEST_F(PlaylistsViewTest, AddingWithABlankNameOrUserDoesNothing) {
    auto view = open();
    // One field is blank in each round: first a name of three spaces, then a user of two. Either
    // alone must be enough to stop the adding.
    for (const auto& [name, user] : {std::pair{"   ", "alice"}, std::pair{"Alice", "  "}}) {
        button(*view, "playlistsAdd")->click();
        auto* dialog = navigator.waitForDialog<PlaylistDialog>();
        ASSERT_TRUE(dialog);
        FakeNavigator::type(dialog, "playlistName", name);
        FakeNavigator::type(dialog, "playlistUsername", user);
        FakeNavigator::type(dialog, "playlistPassword", "secret");
        FakeNavigator::answer(dialog, true);
        // The old dialog has to be gone before the next round waits for one, or it could be taken
        // for the new dialog.
        waitUntil([&]() { return !dialog->isVisible(); });
    }
    // What the answers start runs up to its first real wait.
    drainPostedEvents();
    EXPECT_TRUE(panel->playlists().empty());
    EXPECT_TRUE(navigator.snacks.isEmpty());
    EXPECT_FALSE(state->sessionActive());
}

TEST_F(PlaylistsViewTest, AFailedSignInWhileAddingShowsTheStatesMessage) {
    auto view = open();
    button(*view, "playlistsAdd")->click();
    auto* dialog = navigator.waitForDialog<PlaylistDialog>();
    ASSERT_TRUE(dialog);
    FakeNavigator::type(dialog, "playlistName", "Alice TV");
    FakeNavigator::type(dialog, "playlistUsername", "alice");
    // Only the password differs from the working account, so the message shown is the one for
    // refused credentials.
    FakeNavigator::type(dialog, "playlistPassword", "wrong");
    FakeNavigator::answer(dialog, true);
    EXPECT_TRUE(navigator.snackShown("Invalid username or password for this service."));
    EXPECT_FALSE(state->sessionActive());
}

TEST_F(PlaylistsViewTest, TheCurrentCardIsMarkedAndInertAnotherSwitchesOrSaysWhyNot) {
    signIn();
    // This account exists in the store but not at the provider, so its card can be pressed while
    // the switch is bound to fail.
    storeOther("Bob TV", "bob", "nope");
    auto view = open();
    PlaylistCard* alice = card(*view, "Alice TV");
    PlaylistCard* bob = card(*view, "Bob TV");
    ASSERT_TRUE(alice && bob);
    EXPECT_TRUE(alice->isCurrent());
    EXPECT_FALSE(bob->isCurrent());
    EXPECT_FALSE(bob->pill());
    // The current card takes no focus, so the keyboard cannot land on it. The click below checks
    // the same inertness for the mouse.
    EXPECT_EQ(alice->focusPolicy(), Qt::NoFocus);

    const qint64 before = state->profileId();
    QTest::mouseClick(alice, Qt::LeftButton);
    // A switch wrongly started by the click would get its first turn here, before the id and the
    // snacks are compared.
    drainPostedEvents();
    EXPECT_EQ(state->profileId(), before);
    EXPECT_TRUE(navigator.snacks.isEmpty());

    // Bob's account is unknown to the service: the switch fails and says so.
    bob->setFocus();
    // Return on the focused card stands in for a click, so this also covers switching by keyboard.
    QTest::keyClick(bob, Qt::Key_Return);
    EXPECT_TRUE(navigator.snackShown("Could not switch to that playlist."));
}

TEST_F(PlaylistsViewTest, SwitchingBetweenAnM3uPlaylistAndAnAccountMovesTheHighlight) {
    signIn();
    // Adding the list after the sign-in makes it the current playlist, which leaves Alice's card
    // free to be switched to.
    await(state->addM3uPlaylist("My list", goodList()));
    ASSERT_TRUE(state->m3uMode());
    auto view = open();
    PlaylistCard* m3u = card(*view, "My list");
    PlaylistCard* alice = card(*view, "Alice TV");
    ASSERT_TRUE(m3u && alice);
    EXPECT_TRUE(m3u->isCurrent());
    EXPECT_EQ(m3u->row().type, ProfileType::m3u);
    // An account's subtitle is its user name, but a list shows just the host of its address,
    // without port or path.
    EXPECT_EQ(m3u->subtitle(), "127.0.0.1");

    QTest::mouseClick(alice, Qt::LeftButton);
    // Two signs are needed: the provider client exists again and the M3U mode is off.
    ASSERT_TRUE(waitUntil([&]() { return state->client() && !state->m3uMode(); }, 15000));
    // The card is fetched anew on each poll because the list may be rebuilt while the switch
    // completes.
    EXPECT_TRUE(waitUntil([&]() { return card(*view, "Alice TV")->isCurrent(); }));
    EXPECT_FALSE(card(*view, "My list")->isCurrent());
}

TEST_F(PlaylistsViewTest, EditingKeepsTheStoredPasswordUnlessOneIsTyped) {
    signIn();
    const qint64 bob = storeOther("Bob TV", "bob", "old pass");
    auto view = open();

    card(*view, "Bob TV")->editButton()->click();
    auto* dialog = navigator.waitForDialog<PlaylistDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "Edit playlist");
    EXPECT_EQ(dialog->nameField()->text(), "Bob TV");
    EXPECT_EQ(dialog->usernameField()->text(), "bob");
    // The stored password is not put into the field. Leaving it empty means "unchanged", which the
    // first edit relies on.
    EXPECT_TRUE(dialog->passwordField()->text().isEmpty());
    FakeNavigator::type(dialog, "playlistName", "  Bob at home ");
    FakeNavigator::answer(dialog, true);
    ASSERT_TRUE(navigator.snackShown("Playlist updated"));
    EXPECT_TRUE(card(*view, "Bob at home"));
    EXPECT_EQ(await(secret->readPassword(bob)), QString("old pass"));

    // The second edit shows the same message, so the first one has to be cleared or the next wait
    // would succeed at once.
    navigator.snacks.clear();
    card(*view, "Bob at home")->editButton()->click();
    dialog = navigator.waitForDialog<PlaylistDialog>();
    ASSERT_TRUE(dialog);
    FakeNavigator::type(dialog, "playlistUsername", " bobby ");
    // User and password are treated differently: " bobby " is stored as "bobby", while " new pass
    // " keeps its blanks, since they may belong to the password.
    FakeNavigator::type(dialog, "playlistPassword", " new pass ");
    FakeNavigator::answer(dialog, true);
    ASSERT_TRUE(navigator.snackShown("Playlist updated"));
    EXPECT_EQ(await(secret->readPassword(bob)), QString(" new pass "));
    // The list follows once the store answers.
    EXPECT_TRUE(waitUntil([&]() { return card(*view, "Bob at home")->row().username == "bobby"; }));
    EXPECT_EQ(card(*view, "Bob at home")->row().type, ProfileType::xtream);
}

TEST_F(PlaylistsViewTest, DeletingAsksFirstAndCancelKeepsEverything) {
    // Alice is the signed-in account and Bob only a stored one, so deleting Bob must leave the
    // session running.
    signIn();
    storeOther("Bob TV", "bob", "pass");
    auto view = open();

    card(*view, "Bob TV")->deleteButton()->click();
    auto* dialog = navigator.waitForDialog<ConfirmDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "Delete playlist");
    EXPECT_EQ(dialog->messageLabel()->text(), "Delete \"Bob TV\" and its local data (favorites, history, cache)?");
    FakeNavigator::answer(dialog, false);
    // A deletion the answer started would be queued in the database before this listing.
    drainPostedEvents();
    EXPECT_EQ(await(store.listProfiles()).size(), 2);

    // Closing the question is tried apart from pressing cancel, since it ends the dialog by
    // another path. Both must leave the two profiles stored.
    card(*view, "Bob TV")->deleteButton()->click();
    dialog = navigator.waitForDialog<ConfirmDialog>();
    ASSERT_TRUE(dialog);
    dialog->reject(); // Escape or a click outside
    drainPostedEvents();
    EXPECT_EQ(await(store.listProfiles()).size(), 2);

    card(*view, "Bob TV")->deleteButton()->click();
    dialog = navigator.waitForDialog<ConfirmDialog>();
    ASSERT_TRUE(dialog);
    FakeNavigator::answer(dialog, true);
    // The card disappears once the deletion has gone through the store, so the count is polled
    // down from two to one.
    ASSERT_TRUE(waitUntil([&]() { return view->cards().size() == 1; }));
    EXPECT_EQ(view->cards().front()->row().name, "Alice TV");
    EXPECT_TRUE(state->sessionActive());
    EXPECT_TRUE(navigator.snacks.isEmpty());
}

TEST_F(PlaylistsViewTest, SyncSaysSyncedAlsoWhenThePanelIsDown) {
    auto view = open();
    button(*view, "playlistsSync")->click();
    ASSERT_TRUE(navigator.snackShown("Synced with panel"));

    navigator.snacks.clear();
    // The playlist is put on the panel's side while the view is open, so a working sync has
    // something new to bring in.
    attach("Living room", "alice", "secret");
    server.setFault("/panel/api/playlists", fake::Fault::statusCode(503));
    server.setFault("*", fake::Fault::statusCode(503));
    button(*view, "playlistsSync")->click();
    ASSERT_TRUE(navigator.snackShown("Synced with panel"));
    // These two checks show the sync really did fail: the panel counts as unreachable and no card
    // appeared, although the message is the same.
    EXPECT_FALSE(state->panelReachable());
    EXPECT_TRUE(view->cards().isEmpty());

    // With the faults gone the same button fetches the waiting playlist, so an earlier failure
    // does not block later syncs.
    server.clearFaults();
    navigator.snacks.clear();
    button(*view, "playlistsSync")->click();
    ASSERT_TRUE(navigator.snackShown("Synced with panel"));
    EXPECT_TRUE(card(*view, "Living room"));
}

// Adding an M3U playlist by its address: each row is what the address gives back.
struct M3uCase {
    // Also becomes the end of the test's name through the generator below, so it must be unique
    // and made of letters and digits.
    const char* name;
    const char* path;  // on the fake server
    const char* error; // the message shown; empty when the playlist loads
};

// Joins the fixture to a table row, so each row runs with its own world, sign-in and view.
class AddM3u : public PlaylistsViewTest, public testing::WithParamInterface<M3uCase> {};

TEST_P(AddM3u, LoadsOrSaysWhyAndKeepsTheSession) {
    const M3uCase& c = GetParam();
    signIn();
    auto view = open();
    // Remembered so that a failed adding can be shown to leave the earlier session in place.
    const qint64 before = state->profileId();

    button(*view, "playlistsAddM3u")->click();
    auto* dialog = navigator.waitForDialog<PlaylistDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "Add M3U playlist");
    // The button stays off until the fields are filled in, and is checked again after a valid
    // address has been typed.
    EXPECT_FALSE(dialog->mainButton()->isEnabled());
    FakeNavigator::type(dialog, "playlistName", " Kitchen ");
    FakeNavigator::type(dialog, "playlistAddress", server.baseUrl() + c.path);
    ASSERT_TRUE(dialog->mainButton()->isEnabled());
    FakeNavigator::answer(dialog, true);

    // An empty error marks the row that should load; the other rows must show their message and
    // change nothing.
    if (*c.error == '\0') {
        PlaylistCard* added = card(*view, "Kitchen", 15000);
        ASSERT_TRUE(added);
        EXPECT_TRUE(waitUntil([&]() { return added->isCurrent(); }));
        EXPECT_EQ(added->row().type, ProfileType::m3u);
        EXPECT_TRUE(state->m3uMode());
        // A list from an address has no provider behind it, so the client of the earlier account
        // must be gone.
        EXPECT_EQ(state->client(), nullptr);
        EXPECT_EQ(state->library().live().size(), 1);
        // The new playlist must also be the one the settings remember as last used.
        EXPECT_EQ(settings->lastProfileId(), added->profileId());
        EXPECT_TRUE(navigator.snacks.isEmpty());
    } else {
        ASSERT_TRUE(navigator.snackShown(QString::fromUtf8(c.error)));
        EXPECT_EQ(state->profileId(), before);
        EXPECT_NE(state->client(), nullptr);
        EXPECT_FALSE(state->m3uMode());
        // The failed address must not leave a card behind, so Alice's remains the single one.
        EXPECT_EQ(view->cards().size(), 1);
    }
}

// A path with no route registered here and a web page lead to the same message, so the viewer is
// told the same for either.
INSTANTIATE_TEST_SUITE_P(
    Table, AddM3u,
    testing::Values(M3uCase{"good", "/lists/good.m3u", ""},
                    M3uCase{"missing", "/lists/missing.m3u", "That URL did not return a valid M3U playlist."},
                    M3uCase{"html", "/lists/page.html", "That URL did not return a valid M3U playlist."}),
    [](const testing::TestParamInfo<M3uCase>& param) { return std::string(param.param.name); });

TEST_F(PlaylistsViewTest, AnAddressThatIsNotHttpCannotBeAdded) {
    auto view = open();
    button(*view, "playlistsAddM3u")->click();
    auto* dialog = navigator.waitForDialog<PlaylistDialog>();
    ASSERT_TRUE(dialog);
    FakeNavigator::type(dialog, "playlistName", "Local");
    auto* error = dialog->findChild<QLabel*>("playlistAddressError");
    // Covers two other schemes and an address with no scheme at all. Each must keep the button off
    // and show the hint under the field.
    for (const char* address : {"file:///etc/passwd", "ftp://example.com/list.m3u", "example.com/list.m3u"}) {
        FakeNavigator::type(dialog, "playlistAddress", address);
        EXPECT_FALSE(dialog->mainButton()->isEnabled()) << address;
        EXPECT_TRUE(error->isVisible()) << address;
    }
    // A good address after the bad ones must bring the button back and hide the hint, so the field
    // is judged again on each change.
    FakeNavigator::type(dialog, "playlistAddress", goodList());
    EXPECT_TRUE(dialog->mainButton()->isEnabled());
    EXPECT_FALSE(error->isVisible());
    FakeNavigator::answer(dialog, false);

    // The state refuses such an address on its own too, before asking anything.
    server.clearRequests();
    EXPECT_THROW(await(state->addM3uPlaylist("Local", "file:///etc/passwd")), std::exception);
    EXPECT_EQ(state->error(), QString("That URL did not return a valid M3U playlist."));
    // No request and no stored profile show that the refusal came before both the download and the
    // database.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(await(store.listProfiles()).isEmpty());
}

TEST_F(PlaylistsViewTest, EditingAnM3uPlaylistKeepsItsTypeAndLoadsANewAddress) {
    // This list has two live entries where the first had one, so a count of two later proves that
    // the new address was loaded.
    server.get("/lists/other.m3u", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("#EXTM3U\n#EXTINF:-1,Only One\nhttp://example.com/live/9.ts\n"
                        "#EXTINF:-1,Another\nhttp://example.com/live/10.ts\n",
                        "audio/x-mpegurl");
    });
    await(state->addM3uPlaylist("Kitchen", goodList()));
    auto view = open();
    card(*view, "Kitchen")->editButton()->click();
    auto* dialog = navigator.waitForDialog<PlaylistDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), "Edit M3U playlist");
    EXPECT_EQ(dialog->addressField()->text(), goodList());
    // An M3U playlist has no account, so its dialog is built without a user field instead of
    // showing an empty one.
    EXPECT_EQ(dialog->usernameField(), nullptr);
    FakeNavigator::type(dialog, "playlistName", "Kitchen TV");
    FakeNavigator::type(dialog, "playlistAddress", server.baseUrl() + "/lists/other.m3u");
    FakeNavigator::answer(dialog, true);
    ASSERT_TRUE(navigator.snackShown("Playlist updated"));
    PlaylistCard* edited = card(*view, "Kitchen TV");
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->row().type, ProfileType::m3u);
    EXPECT_TRUE(state->m3uMode());
    EXPECT_EQ(state->library().live().size(), 2);

    // The state's own edit of the account fields keeps the type too.
    await(state->editPlaylist(edited->profileId(), "Renamed", std::nullopt, "m3u"));
    EXPECT_EQ(await(store.listProfiles()).front().type, ProfileType::m3u);
}

TEST_F(PlaylistsViewTest, FollowsTheLanguage) {
    signIn();
    auto view = open();
    applyLanguage("de");
    ASSERT_TRUE(waitUntil([&]() { return view->findChild<QLabel*>("playlistsTitle")->text() == "Wiedergabelisten"; }));
    // The expected words come from the German string table, so this checks which text is used
    // without fixing its wording.
    EXPECT_EQ(button(*view, "playlistsAdd")->text(), ::Strings(QStringLiteral("de")).t("pl.addPlaylist"));
    EXPECT_EQ(card(*view, "Alice TV")->editButton()->toolTip(), ::Strings(QStringLiteral("de")).t("common.edit"));
}

// The list of playlists (the current one, another, an M3U address) in the four languages at the room
// the shell gives a section in a 900×600, 1280×800 and 1920×1080 window.
TEST_F(PlaylistsViewTest, LayoutHoldsInEveryLanguageAndSize) {
    signIn();
    storeOther("Living room with a rather long name", "bob", "pw");
    // Written straight to the store, since only its card matters here; nothing is downloaded and
    // Alice stays current.
    await(store.upsertProfile(Profile{0, "Kitchen", server.baseUrl() + "/lists/good.m3u", "m3u", ProfileType::m3u}));
    auto view = open();
    ASSERT_TRUE(waitUntil([&]() { return view->cards().size() == 3; }));
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    for (const QString lang : {"en", "fr", "de", "ar"}) {
        applyLanguage(lang);
        // Each area is its window less 248 pixels across and 38 down: 900×600 leaves 652×562 and
        // 1280×800 leaves 1032×762. A change of the shell's frame needs new numbers here.
        for (const QSize area : {QSize(652, 562), QSize(1032, 762), QSize(1672, 1042)}) {
            view->resize(area);
            // The layout has to come to rest after the change of language and size, or the check
            // would measure widgets still in their old places.
            EXPECT_TRUE(settleLayout(view.get()));
            const QStringList problems = layout_check::check(view.get());
            EXPECT_TRUE(problems.isEmpty()) << lang.toStdString() << " at " << area.width() << ":\n  "
                                            << problems.join("\n  ").toStdString();
        }
    }
    // The language is put back so that this test does not end in Arabic.
    applyLanguage("en");
}

// The list of playlists follows a change of language in place and keeps no English; the playlists'
// names and addresses stay as they come.
TEST_F(PlaylistsViewTest, NoEnglishLeftAfterAChangeOfLanguage) {
    signIn("Zalice");
    storeOther("Zliving", "bob", "pw");
    await(store.upsertProfile(Profile{0, "Zkitchen", goodList(), "m3u", ProfileType::m3u}));
    auto view = open();
    ASSERT_TRUE(waitUntil([&]() { return view->cards().size() == 3; }));
    // User names and addresses are listed beside the playlist names because the cards' subtitles
    // are made from them.
    const QStringList names = {"Zalice", "Zliving", "Zkitchen", "alice", "bob", goodList(), server.baseUrl()};
    const QStringList problems = visible_texts::englishAfterSwitch(view.get(), names, applyLanguage,
                                                                   [&]() { settleLayout(view.get()); });
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n  ").toStdString();
}
