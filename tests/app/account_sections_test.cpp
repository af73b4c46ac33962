// The playlists and settings sections of the home shell, with the shell's own dialogs and messages.
#include "app/app_shell.h"
#include "app/home_view.h"
#include "settle.h"
#include "shell_world.h"
#include "views/playlists_view.h"
#include "views/settings_view.h"
#include "widgets/confirm_dialog.h"
#include "widgets/dialog_host.h"
#include "widgets/pin_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/switch_toggle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace testing_support;

namespace {

class AccountSectionsTest : public shell_test::ShellWorld {};

} // namespace

TEST_F(AccountSectionsTest, SectionsOpenTheirScreensAndAskInTheWindow) {
    await(state->registerDevice());
    await(state->addPlaylistAndLogin("Alice TV", "secret", "alice"));
    ASSERT_TRUE(waitUntil([&]() { return settings->sectionDigest(state->profileId(), "live").has_value(); }));
    state = makeState();
    AppShell shell(state.get(), settings.get(), &windows);
    shell.resize(1280, 800);
    shell.show();
    ASSERT_TRUE(waitUntil([&]() { return !shell.booting(); }, 10000));
    auto* home = qobject_cast<HomeView*>(shell.content());
    ASSERT_NE(home, nullptr);

    home->selectSection(Section::playlists);
    auto* playlists = qobject_cast<PlaylistsView*>(home->sectionScreen());
    ASSERT_NE(playlists, nullptr);
    ASSERT_TRUE(waitUntil([&]() { return playlists->cards().size() == 1; }));
    playlists->cards().front()->deleteButton()->click();
    ConfirmDialog* confirm = nullptr;
    ASSERT_TRUE(waitUntil([&]() { return (confirm = shell.findChild<ConfirmDialog*>()) && confirm->isVisible(); }));
    EXPECT_EQ(confirm->titleLabel()->text(), "Delete playlist");
    QPointer<ConfirmDialog> asked(confirm);
    QTest::keyClick(confirm, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&]() { return !asked || !asked->isVisible(); }));
    // What the answer starts runs first; a deletion would then be queued before the listing.
    drainPostedEvents();
    EXPECT_EQ(await(store.listProfiles()).size(), 1);

    home->selectSection(Section::settings);
    auto* view = qobject_cast<SettingsView*>(home->sectionScreen());
    ASSERT_NE(view, nullptr);
    view->findChild<QPushButton*>("parentalPin")->click();
    PinDialog* pin = nullptr;
    ASSERT_TRUE(waitUntil([&]() { return (pin = shell.findChild<PinDialog*>()) && pin->isVisible(); }));
    // The PIN field has the focus at once and Enter saves.
    ASSERT_TRUE(waitUntil([&]() { return pin->field()->hasFocus(); }));
    QTest::keyClicks(pin->field(), "2580");
    QTest::keyClick(pin->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&]() { return SnackBar::current(&shell) != nullptr; }));
    EXPECT_EQ(SnackBar::current(&shell)->text(), "Parental PIN set");
    EXPECT_TRUE(settings->checkParentalPin("2580"));

    // The switch works by keyboard alone.
    auto* motion = view->findChild<SwitchToggle*>("settingsReduceMotion");
    const bool before = settings->reduceMotion();
    motion->setFocus();
    QTest::keyClick(motion, Qt::Key_Space);
    EXPECT_EQ(settings->reduceMotion(), !before);
    QTest::keyClick(motion, Qt::Key_Return);
    EXPECT_EQ(settings->reduceMotion(), before);

    // The start-up steps end with the country and the latest version; the test ends after them.
    EXPECT_TRUE(waitUntil([&]() {
        return !state->loading() && state->loadingSections().isEmpty() && !shell.booting() &&
               state->detectedCountry().has_value() && state->versionInfo().has_value();
    }, 15000));
    drainPostedEvents();
}
