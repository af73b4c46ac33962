// The sign-in screen and the home shell hold their layout in every language and window size, and can
// be used by keyboard alone.
#include "shell_world.h"

#include "app/app_shell.h"
#include "app/home_view.h"
#include "app/root.h"
#include "app/sidebar.h"
#include "layout_check.h"
#include "visible_texts.h"
#include "settle.h"
#include "views/login_view.h"
#include "widgets/title_bar.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace testing_support;
using shell_test::ShellWorld;

namespace {

const QStringList kLanguages = {"en", "fr", "de", "ar"};
const QList<QSize> kSizes = {{900, 600}, {1280, 800}, {1920, 1080}};

class LayoutTest : public ShellWorld {
protected:
    void TearDown() override {
        root.reset();
        settings->setLang("en");
        ShellWorld::TearDown();
    }

    void showRoot() {
        root = std::make_unique<Root>(settings.get(), state.get(), &windows);
        root->resize(kSizes[1]);
        root->show();
        root->activateWindow();
        QApplication::setActiveWindow(root.get());
        ASSERT_TRUE(waitUntil([&]() { return !root->shell()->booting(); }, 10000));
    }
    LoginView* login() const { return qobject_cast<LoginView*>(root->shell()->content()); }

    // The check in every language and size, with the screen's own state given a moment to follow.
    void checkEverywhere(const std::string& what, const std::function<void()>& settle = {}) {
        for (const QString& lang : kLanguages) {
            settings->setLang(lang);
            for (const QSize& size : kSizes) {
                root->resize(size);
                EXPECT_TRUE(settleLayout(root.get()));
                if (settle)
                    settle();
                const QStringList problems = layout_check::check(root.get());
                EXPECT_TRUE(problems.isEmpty()) << what << " in " << lang.toStdString() << " at " << size.width()
                                                << "x" << size.height() << ":\n  "
                                                << problems.join("\n  ").toStdString();
            }
        }
        settings->setLang("en");
        settleLayout(root.get());
    }

    // The widgets Tab visits from `start` until it comes back, in order.
    static QList<QWidget*> tabStops(QWidget* window) {
        QList<QWidget*> seen;
        QTest::keyClick(window, Qt::Key_Tab);
        for (int i = 0; i < 60; ++i) {
            QWidget* current = QApplication::focusWidget();
            if (!current || seen.contains(current))
                break;
            seen.append(current);
            QTest::keyClick(current, Qt::Key_Tab);
        }
        return seen;
    }

    // A signed-in home shell shown from the stored library.
    HomeView* showHome() {
        root.reset();
        await(state->addPlaylistAndLogin("Zalice", "secret", "alice"));
        if (!waitUntil([&]() { return settings->sectionDigest(state->profileId(), "live").has_value(); }))
            return nullptr;
        state = makeState();
        showRoot();
        return qobject_cast<HomeView*>(root->shell()->content());
    }

    // The whole window after a change of language to each other language: nothing left in English but
    // the names of the test's data.
    void checkNoEnglish(const std::string& what) {
        const DeviceInfo device = await(DeviceInfo::resolve());
        QStringList names = {"Zliving", "Zalice", "alice", device.deviceId, device.mac};
        names += visible_texts::namesOf(state->library()) + visible_texts::generatedProviderNames(4);
        names.append("active"); // the account's status, as the provider says it
        settleLayout(root.get());
        const QStringList problems = visible_texts::englishAfterSwitch(
            root.get(), names, [&](const QString& lang) { settings->setLang(lang); },
            [&]() { settleLayout(root.get()); });
        EXPECT_TRUE(problems.isEmpty()) << what << ":\n  " << problems.join("\n  ").toStdString();
    }

    std::unique_ptr<Root> root;
};

} // namespace

TEST_F(LayoutTest, SignInHoldsInEveryStateLanguageAndSize) {
    showRoot();
    ASSERT_TRUE(waitUntil([&]() { return login() && !login()->loadingPlaylists(); }, 10000));
    checkEverywhere("the welcome form");

    // The form with an error under it: fields and buttons keep their height.
    const int fieldHeight = login()->nameField()->height();
    const int buttonHeight = login()->submitButton()->height();
    login()->submit();
    ASSERT_FALSE(login()->formError().isEmpty());
    EXPECT_TRUE(settleLayout(root.get()));
    EXPECT_EQ(login()->nameField()->height(), fieldHeight);
    EXPECT_EQ(login()->submitButton()->height(), buttonHeight);
    checkEverywhere("the form with an error");

    // Busy: the provider takes its time to answer.
    provider->setActionFault("", fake::Fault::delay(6000));
    state->providerTimeoutMs = 30000;
    login()->nameField()->setText("Demo");
    login()->usernameField()->setText("alice");
    login()->passwordField()->setText("secret");
    login()->submit();
    ASSERT_TRUE(waitUntil([&]() { return login()->busy(); }));
    checkEverywhere("the busy form");
    // The sign-in ends before the world it runs in goes.
    EXPECT_TRUE(waitUntil([&]() { return root->shell()->contentKind() == AppShell::Content::home; }, 30000));
}

TEST_F(LayoutTest, SignInWithPlaylistsHoldsAndIsUsedByKeyboard) {
    attach("Demo", "alice", "wrong");
    attach("Living room", "alice", "secret");
    attach("Old subscription", "alice", "secret", "expired");
    showRoot();
    ASSERT_TRUE(waitUntil([&]() { return login() && login()->rows().size() == 3; }, 10000));
    checkEverywhere("the playlists");

    // Every tab stop is something a viewer sees; the rows are among them and open with Enter.
    const QList<QWidget*> stops = tabStops(root.get());
    for (QWidget* stop : stops)
        EXPECT_TRUE(stop->isVisible() && !stop->visibleRegion().isEmpty()) << layout_check::describe(stop).toStdString();
    QList<QWidget*> rows;
    for (PlaylistRow* row : login()->rows())
        rows.append(row);
    for (QWidget* row : rows)
        EXPECT_TRUE(stops.contains(row)) << layout_check::describe(row).toStdString();

    // Down moves between the rows; Enter on the first signs in with its (wrong) password and fails.
    rows[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows[1], Qt::Key_Up);
    EXPECT_TRUE(rows[0]->hasFocus());
    QTest::keyClick(rows[0], Qt::Key_Down);
    EXPECT_TRUE(rows[1]->hasFocus());
    QTest::keyClick(rows[1], Qt::Key_Up);
    QTest::keyClick(rows[0], Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return !login()->busy() && !login()->formError().isEmpty(); }, 10000));
    checkEverywhere("the playlists with an error");

    // Enter on a focused button presses it: "Add another playlist" opens the form, "Back" returns and the
    // error of the list is not carried into the form or back.
    auto* addAnother = login()->findChild<QPushButton*>("loginAddAnother");
    addAnother->setFocus(Qt::TabFocusReason);
    QTest::keyClick(addAnother, Qt::Key_Return);
    ASSERT_TRUE(login()->showAddForm());
    EXPECT_TRUE(login()->formError().isEmpty());
    auto* back = login()->findChild<QPushButton*>("loginBack");
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Enter);
    EXPECT_FALSE(login()->showAddForm());
    checkEverywhere("the playlists again");
}

TEST_F(LayoutTest, HomeShellHoldsInEveryLanguageAndSize) {
    await(state->registerDevice());
    await(state->addPlaylistAndLogin("Alice TV", "secret", "alice"));
    ASSERT_TRUE(waitUntil([&]() { return settings->sectionDigest(state->profileId(), "live").has_value(); }));
    state = makeState();
    showRoot();
    auto* home = qobject_cast<HomeView*>(root->shell()->content());
    ASSERT_NE(home, nullptr);
    checkEverywhere("the home shell");

    // Enter on a focused sidebar entry opens its section.
    QWidget* entry = home->sidebar()->item(Section::settings);
    entry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(entry, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&]() { return home->currentSection() == Section::settings; }));
}

// Sign-in and the sections of the home shell, in the real composition, follow a change of language in
// place and keep no English; the playlists', the channels' and the films' names stay as they come.
TEST_F(LayoutTest, NoEnglishLeftInSignInAndTheSections) {
    attach("Zliving", "alice", "secret");
    showRoot();
    ASSERT_TRUE(waitUntil([&]() { return login() && login()->rows().size() == 1; }, 10000));
    checkNoEnglish("the playlists to sign in to");
    login()->findChild<QPushButton*>("loginAddAnother")->click();
    login()->submit();
    ASSERT_FALSE(login()->formError().isEmpty());
    checkNoEnglish("the form with an error");

    HomeView* home = showHome();
    ASSERT_NE(home, nullptr);
    for (const Section section : {Section::live, Section::guide, Section::movies, Section::series, Section::favorites,
                                  Section::playlists, Section::settings}) {
        home->selectSection(section);
        ASSERT_TRUE(waitUntil([&]() { return home->currentSection() == section; }));
        checkNoEnglish(sectionName(section).toStdString());
    }
}

TEST_F(LayoutTest, NoEnglishLeftOnTheDashboard) {
    HomeView* home = showHome();
    ASSERT_NE(home, nullptr);
    home->selectSection(Section::home);
    ASSERT_TRUE(waitUntil([&]() { return home->currentSection() == Section::home; }));
    checkNoEnglish("the dashboard");
}
