/*
 * Drives a LoginView with synthetic clicks and key presses, then checks the visible widgets, the
 * session in the app state and the playlists the panel holds. Tests prepare the panel, state or
 * config first and then call open(), which builds the view and waits for its playlist load to
 * finish. Sign-ins run asynchronously, so the tests poll busy(), formError() or sessionActive()
 * with waitUntil before checking a result. The status badge test is the exception: it calls
 * statusBadgeFor directly and opens no view.
 */
#include "../app/shell_world.h"
#include "core/platform/platform.h"
#include "views/login_view.h"

#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace testing_support;

namespace {

class LoginViewTest : public shell_test::ShellWorld {
protected:
    std::unique_ptr<LoginView> open() {
        // The view receives raw pointers into the fixture. Being a local of the test body, it is
        // destroyed before the fixture's members, so anything that replaces state must do so
        // before open().
        auto view = std::make_unique<LoginView>(state.get(), settings.get());
        view->resize(900, 800);
        view->show();
        // EXPECT rather than ASSERT, because ASSERT macros cannot be used in a function that
        // returns a value. On a timeout the test is marked failed but still gets its view.
        EXPECT_TRUE(waitUntil([&]() { return !view->loadingPlaylists(); }));
        return view;
    }
    static QString shown(QWidget* parent, const char* name) {
        auto* label = parent->findChild<QLabel*>(name);
        // A missing, hidden or blank label gives an empty string, so comparing with a non-empty
        // text checks visibility as well. isVisible() is also false when a parent is hidden.
        return label && label->isVisible() ? label->text() : QString();
    }
    static bool visible(QWidget* parent, const char* name) {
        auto* w = parent->findChild<QWidget*>(name);
        // Missing and hidden widgets both give false, so a renamed object is noticed only where
        // true is expected.
        return w && w->isVisible();
    }
    static void type(LoginView& v, const QString& name, const QString& user, const QString& pass) {
        v.nameField()->setText(name);
        v.usernameField()->setText(user);
        v.passwordField()->setText(pass);
    }
};

// Catches what the contact button hands to the system browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Looked up by its name "open" through the meta-object system, so it must remain a slot with
    // that name and a QUrl argument.
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

TEST_F(LoginViewTest, NewPlaylistSignsInThroughTheForm) {
    auto view = open();
    EXPECT_TRUE(view->panelPlaylists().isEmpty());
    EXPECT_TRUE(visible(view.get(), "loginWelcome"));
    EXPECT_FALSE(visible(view.get(), "loginBack"));
    EXPECT_EQ(shown(view.get(), "loginPrompt"), "Add your playlist. Pick a name and enter your username and password.");
    EXPECT_TRUE(view->findChild<QWidget*>("loginDeviceId")->isVisible());

    type(*view, "  Alice TV ", " alice ", "secret");
    QTest::mouseClick(view->submitButton(), Qt::LeftButton);
    // No events are processed after the click, so busy() must already be set inside the click
    // handler.
    EXPECT_TRUE(view->busy());
    EXPECT_EQ(view->submitButton()->text(), "Adding…");
    EXPECT_FALSE(view->submitButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&]() { return state->sessionActive() && !view->busy(); }, 10000));
    EXPECT_EQ(view->formError(), "");
    ASSERT_EQ(panel->playlists().size(), 1u);
    // "  Alice TV " and " alice " reach the panel without their outer spaces.
    EXPECT_EQ(panel->playlists()[0].name, "Alice TV");
    EXPECT_EQ(panel->playlists()[0].username, "alice");
}

TEST_F(LoginViewTest, WrongPasswordShowsTheStatesMessage) {
    auto view = open();
    type(*view, "Alice TV", "alice", "wrong");
    QTest::keyClick(view->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return !view->busy() && !view->formError().isEmpty(); }, 10000));
    EXPECT_EQ(view->formError(), "Invalid username or password for this service.");
    EXPECT_EQ(shown(view.get(), "loginError"), view->formError());
    EXPECT_FALSE(state->sessionActive());
}

TEST_F(LoginViewTest, EnterWithoutANameAsksForOneAndSendsNothing) {
    auto view = open();
    // Drops the requests made while opening, so the final check sees only what the submit sends.
    server.clearRequests();
    // Three spaces count as no name, so a plain empty check would not be enough.
    type(*view, "   ", "alice", "secret");
    view->passwordField()->setFocus();
    QTest::keyClick(view->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return !view->formError().isEmpty(); }));
    EXPECT_EQ(view->formError(), "Please choose a name for this playlist.");
    EXPECT_FALSE(view->busy());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(LoginViewTest, ListedPlaylistsSignInWithOneClickAndIgnoreClicksWhileBusy) {
    attach("Alice TV", "alice", "secret");
    attach("", "bob", "nope", "expired");
    auto view = open();
    ASSERT_EQ(view->rows().size(), 2);
    EXPECT_FALSE(view->showAddForm());
    EXPECT_TRUE(visible(view.get(), "loginPlaylists"));
    EXPECT_FALSE(visible(view.get(), "loginForm"));
    // This playlist was attached without a name, so its row is titled with the username.
    EXPECT_EQ(view->rows()[1]->title(), "bob");

    // "Add another playlist" opens the form without the welcome box, with a way back.
    QTest::mouseClick(view->findChild<QPushButton*>("loginAddAnother"), Qt::LeftButton);
    EXPECT_TRUE(visible(view.get(), "loginForm"));
    EXPECT_FALSE(visible(view.get(), "loginWelcome"));
    EXPECT_EQ(shown(view.get(), "loginPrompt"), "Add a new playlist");
    QTest::mouseClick(view->findChild<QPushButton*>("loginBack"), Qt::LeftButton);
    EXPECT_TRUE(visible(view.get(), "loginPlaylists"));

    QTest::mouseClick(view->rows()[0], Qt::LeftButton);
    EXPECT_TRUE(view->busy());
    EXPECT_FALSE(view->rows()[1]->isEnabled());
    // Calling signInTo directly bypasses the disabled row and tests its own busy check. Bob's
    // request must not replace Alice's, which the username below confirms.
    view->signInTo(view->rows()[1]->item()); // ignored while the first runs
    ASSERT_TRUE(waitUntil([&]() { return !view->busy(); }, 10000));
    EXPECT_TRUE(state->sessionActive());
    EXPECT_EQ(state->client()->username(), "alice");
    EXPECT_EQ(view->formError(), "");
}

TEST_F(LoginViewTest, ListedPlaylistWithWrongPasswordEndsInAMessage) {
    attach("Bob", "bob", "nope");
    auto view = open();
    ASSERT_EQ(view->rows().size(), 1);
    QTest::mouseClick(view->rows()[0], Qt::LeftButton);
    // Relies on the click setting busy at once; otherwise this wait would end before the sign-in
    // began.
    ASSERT_TRUE(waitUntil([&]() { return !view->busy(); }, 10000));
    EXPECT_FALSE(view->formError().isEmpty());
    EXPECT_FALSE(state->sessionActive());
}

TEST_F(LoginViewTest, StatusBadges) {
    const QColor muted = currentPalette().textMuted;
    // An empty status counts as active, "BaNNed" shows that case is ignored, and the unknown
    // "trial" keeps its own text in the muted colour.
    const struct {
        const char* status;
        const char* text;
        QColor color;
    } cases[] = {
        {"", "Active", rgbHex(0x22C55E)},        {"Enabled", "Active", rgbHex(0x22C55E)},
        {"expired", "Expired", rgbHex(0xF59E0B)}, {"BaNNed", "Blocked", rgbHex(0xEF4444)},
        {"disabled", "Blocked", rgbHex(0xEF4444)}, {"trial", "trial", muted},
    };
    for (const auto& c : cases) {
        const StatusPill badge = statusBadgeFor(c.status);
        EXPECT_EQ(badge.text, c.text) << c.status;
        EXPECT_EQ(badge.color, c.color) << c.status;
    }
}

TEST_F(LoginViewTest, UnreachablePanelShowsTheNoticeAndTheForm) {
    Config config = Config::current();
    config.panelBase = "http://127.0.0.1:9/panel"; // nothing listens there
    Config::setCurrent(config);
    // Rebuilt after the config change and before open(), so the view works with a state created
    // under the new address.
    state = makeState();
    auto view = open();
    EXPECT_TRUE(visible(view.get(), "loginUnreachable"));
    EXPECT_TRUE(visible(view.get(), "loginForm"));
    EXPECT_FALSE(visible(view.get(), "loginDeviceId"));
}

TEST_F(LoginViewTest, ContactOpensOnlyWebAddresses) {
    UrlCatcher catcher;
    // URL handlers apply to the whole process. "file" and "javascript" are caught too, so a
    // wrongly accepted address would land in the catcher and raise the final count instead of
    // launching something.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QDesktopServices::setUrlHandler("javascript", &catcher, "open");
    EXPECT_TRUE(platform::openInBrowser("http://a.example/x"));
    EXPECT_FALSE(platform::openInBrowser("file:///etc/passwd"));
    EXPECT_FALSE(platform::openInBrowser("javascript:alert(1)"));

    panel->setSupportUrl("ftp://support.example/page");
    auto view = open();
    // contactAddress() reports the panel's value as it stands, even when it is not a web address.
    EXPECT_EQ(view->contactAddress(), "ftp://support.example/page");
    QTest::mouseClick(view->findChild<QPushButton*>("loginContact"), Qt::LeftButton); // not a web address

    panel->setSupportUrl("https://support.example/page");
    // Registering again brings in the new support address, and the view already open must pick it
    // up.
    await(state->registerDevice());
    EXPECT_EQ(view->contactAddress(), "https://support.example/page");
    QTest::mouseClick(view->findChild<QPushButton*>("loginContact"), Qt::LeftButton);
    // Done ahead of the ASSERT below, which returns from the test on failure and would leave the
    // handlers registered.
    for (const char* scheme : {"https", "http", "file", "javascript"})
        QDesktopServices::unsetUrlHandler(scheme);
    // One entry comes from the direct http call and one from the https click. The size must hold
    // before the list is indexed.
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened[0], QUrl("http://a.example/x"));
    EXPECT_EQ(catcher.opened[1], QUrl("https://support.example/page"));
}

#include "login_view_test.moc"
