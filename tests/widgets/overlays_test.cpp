/*
 * Exercises the overlays drawn inside a window: modal dialogs over a scrim, confirmations and
 * snack bars. A fixture gives each test a real window whose text field holds the focus, so a test
 * can check that focus comes back once its overlays are gone. Dialogs run as coroutine tasks: a
 * test starts one, sends keys or clicks while it is pending, then passes it to a helper that waits
 * for the result and runs deferred deletes. Confirmations reach the same dialog code through a
 * small navigator bound to the window.
 */
#include "test_env.h"

#include "core/i18n/strings.h"
#include "theme/app_theme.h"
#include "theme/tokens.h"
#include "widgets/language_picker.h"
#include "widgets/dialog_frame.h"
#include "widgets/dialog_host.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"
#include "theme/app_language.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// A window with a field that has the focus, as a screen would before it asks something.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Language and theme are set before the widgets exist, so each test starts from the same
        // state whatever the previous one left behind.
        applyLanguage("en");
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
        window.resize(1000, 700);
        field = new QLineEdit(&window);
        field->setGeometry(20, 20, 200, 30);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        // Activation and focus can arrive later through the event loop. A fatal failure here keeps
        // the test body from running, since its focus checks would mean nothing.
        ASSERT_TRUE(waitUntil([&]() { return field->hasFocus(); }));
    }
    // Puts English back even when a failed assertion leaves the confirmation test early, while
    // Arabic is still applied.
    void TearDown() override { applyLanguage("en"); }

    // A dialog with a text field, a plain button and a default button.
    struct Form {
        // Plain pointers that own nothing: the three controls are children of the dialog and die
        // with it, so none may be used once the dialog has been deleted.
        QDialog* dialog;
        QLineEdit* name;
        QPushButton* other;
        QPushButton* ok;
    };
    // The dialog starts without a parent and is handed over to showDialogOver, which is why the
    // tests don't delete it themselves, except where deletion is the case under test.
    static Form form() {
        auto* dialog = new QDialog;
        auto* column = new QVBoxLayout(dialog);
        auto* name = new QLineEdit(dialog);
        auto* other = new QPushButton("Other", dialog);
        auto* ok = new QPushButton("OK", dialog);
        ok->setDefault(true);
        column->addWidget(name);
        column->addWidget(other);
        column->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        // 7 differs from both Rejected (0) and Accepted (1), so a test can tell that the code
        // passed to done() came through unchanged.
        QObject::connect(other, &QPushButton::clicked, dialog, [dialog]() { dialog->done(7); });
        return {dialog, name, other, ok};
    }

    // A value member, so each test gets a new window, and its destruction also deletes the field
    // and any overlay still parented to it.
    QWidget window;
    QLineEdit* field = nullptr;
};

// Navigation that only knows dialogs and snack bars, over one host (what the shell does for them).
class OverlayNavigator : public Navigator {
public:
    explicit OverlayNavigator(QWidget* host) : _host(host) {}
    void openPlayer(PlayerRequest) override {}
    void openDetails(Entry, std::function<void()>) override {}
    // Finishes at once with no choice, because these tests never pick an episode.
    QCoro::Task<std::optional<Episode>> pickEpisode(Entry) override { co_return std::nullopt; }
    QCoro::Task<int> showDialog(QDialog* dialog) override { return showDialogOver(_host, dialog); }
    void showSnack(const QString& text) override { SnackBar::show(_host, text); }

private:
    QWidget* _host;
};

// The result of a dialog task, or nothing when it did not end in time.
template <typename T>
std::optional<T> ended(QCoro::Task<T>& task) {
    // An empty optional equals no value, so a timeout fails even a comparison with false or
    // QDialog::Rejected instead of passing for a refusal.
    if (!waitUntil([&]() { return task.isReady(); }))
        return std::nullopt;
    runDeferredDeletes();
    // The task is moved from here, so call this only once for each task.
    return await(std::move(task));
}

// Finds the button among the dialog's descendants by object name, so it depends on the dialog
// keeping that name.
QPushButton* confirmButton(QDialog* dialog) {
    return dialog->findChild<QPushButton*>("dialogConfirm");
}
QPushButton* cancelButton(QDialog* dialog) {
    return dialog->findChild<QPushButton*>("dialogCancel");
}

} // namespace

TEST_F(OverlayTest, DialogSitsCentredOverTheWindowAndTakesTheKeyboard) {
    Form f = form();
    // Becomes null when the dialog is deleted, which lets the end of the test check for deletion
    // without touching a dangling pointer.
    QPointer<QDialog> dialog(f.dialog);
    f.name->setFocus(); // the caller's choice of first control
    QCoro::Task<int> shown = showDialogOver(&window, f.dialog);

    // A QDialog without a parent is a window of its own; here it must have become an ordinary
    // child of the host window.
    ASSERT_FALSE(dialog->isWindow());
    EXPECT_EQ(dialog->window(), &window);
    auto* scrim = window.findChild<DialogScrim*>();
    ASSERT_NE(scrim, nullptr);
    EXPECT_EQ(scrim->geometry(), window.rect());
    // QRect's right edge is left + width - 1, so at 1000 by 700 the shared centre is (499, 349).
    EXPECT_EQ(dialog->geometry().center(), window.rect().center());
    EXPECT_TRUE(f.name->hasFocus());

    // Tab and Shift+Tab go round the dialog's controls and never reach the field under the scrim.
    for (int i = 0; i < 6; ++i) {
        // Six presses for three controls, so the focus has to wrap round. Each key goes to
        // whichever widget has the focus at that moment.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << i;
    }
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << i;
    }
    // Clicks on the scrim reach nothing under it.
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(30, 30));
    // The click at (30, 30) lies over the field, which covers x 20 to 219 and y 20 to 49, so
    // without the scrim it would have taken the focus.
    EXPECT_FALSE(field->hasFocus());

    window.resize(1200, 800);
    ASSERT_TRUE(waitUntil([&]() { return scrim->geometry() == window.rect(); }));
    // Checked with no further wait: the dialog must already be centred again when the scrim
    // reaches its new size.
    EXPECT_EQ(dialog->geometry().center(), window.rect().center());

    QTest::keyClick(f.name, Qt::Key_Escape);
    EXPECT_EQ(ended(shown), QDialog::Rejected);
    EXPECT_TRUE(waitUntil([&]() {
        runDeferredDeletes();
        return dialog.isNull() && !window.findChild<DialogScrim*>();
    }));
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(OverlayTest, DialogResultCodes) {
    // Enter in the text field presses the default button; the other button ends with its own code.
    {
        Form f = form();
        QCoro::Task<int> shown = showDialogOver(&window, f.dialog);
        // Nothing called setFocus on this form, so showDialogOver itself must have chosen the text
        // field.
        EXPECT_TRUE(f.name->hasFocus()) << "a dialog that asks for text takes the keys in its field at once";
        QTest::keyClicks(QApplication::focusWidget(), "typed");
        EXPECT_EQ(f.name->text(), "typed");
        QTest::keyClick(f.name, Qt::Key_Return);
        EXPECT_EQ(ended(shown), QDialog::Accepted);
    }
    {
        Form f = form();
        QCoro::Task<int> shown = showDialogOver(&window, f.dialog);
        QTest::mouseClick(f.other, Qt::LeftButton);
        EXPECT_EQ(ended(shown), 7);
    }
    // A dialog deleted while shown, and one without a window, end as rejected.
    {
        Form f = form();
        QCoro::Task<int> shown = showDialogOver(&window, f.dialog);
        // The task must still finish although its dialog is gone, and the scrim must not stay
        // behind to block the window.
        delete f.dialog;
        EXPECT_EQ(ended(shown), QDialog::Rejected);
        EXPECT_TRUE(waitUntil([&]() {
            runDeferredDeletes();
            return !window.findChild<DialogScrim*>();
        }));
    }
    {
        Form f = form();
        QPointer<QDialog> dialog(f.dialog);
        QCoro::Task<int> shown = showDialogOver(nullptr, f.dialog);
        EXPECT_EQ(ended(shown), QDialog::Rejected);
        // Even with no host to show it over, the dialog is taken over and deleted, so the caller
        // has nothing to free.
        EXPECT_TRUE(dialog.isNull());
    }
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(OverlayTest, StackedDialogsGiveFocusBackInTurn) {
    Form first = form();
    QCoro::Task<int> outer = showDialogOver(&window, first.dialog);
    // Set after showing, so this is the widget the inner dialog has to give the focus back to.
    first.name->setFocus();
    Form second = form();
    // Without a field to type in, the default button takes the keys.
    second.name->setReadOnly(true);
    QCoro::Task<int> inner = showDialogOver(&window, second.dialog);
    EXPECT_TRUE(second.ok->hasFocus());
    QTest::keyClick(second.ok, Qt::Key_Escape);
    // Escape ends only the inner dialog; the outer task is still pending and needs its own Return
    // below.
    EXPECT_EQ(ended(inner), QDialog::Rejected);
    EXPECT_TRUE(first.name->hasFocus());
    QTest::keyClick(first.name, Qt::Key_Return);
    EXPECT_EQ(ended(outer), QDialog::Accepted);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(OverlayTest, SnackBarFloatsAtTheBottomAndANewOneReplacesIt) {
    SnackBar* first = SnackBar::show(&window, "Saved");
    QPointer<SnackBar> firstGuard(first);
    EXPECT_EQ(SnackBar::current(&window), first);
    EXPECT_EQ(first->text(), "Saved");
    const QRect at = first->geometry();
    // Compares the left and right gaps. A bar 200 wide at x 400 has its right edge at 599, and
    // 1000 - 599 - 1 is 400 again.
    EXPECT_EQ(at.left(), window.width() - at.right() - 1) << "centred";
    EXPECT_EQ(window.height() - at.bottom() - 1, kSnackBarStyle.bottomGap);
    // Its look: raised surface with rounded corners, in the text colour.
    const QImage picture = window.grab(at).toImage();
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, 2)), currentPalette().surfaceRaised);
    // The grab includes what lies behind the bar, so the pixel cut off by the rounding shows the
    // window's background.
    EXPECT_EQ(QColor(picture.pixel(0, 0)), currentPalette().background) << "rounded corners";
    EXPECT_EQ(first->findChild<QLabel*>()->palette().color(QPalette::WindowText), currentPalette().text);

    SnackBar* second = SnackBar::show(&window, "Removed");
    EXPECT_EQ(SnackBar::current(&window), second);
    // The new bar is current at once, but the old one may live a little longer, so its deletion is
    // waited for before counting.
    EXPECT_TRUE(waitUntil([&]() {
        runDeferredDeletes();
        return firstGuard.isNull();
    }));
    EXPECT_EQ(window.findChildren<SnackBar*>().size(), 1);

    // It stays at the bottom centre as the window grows, and goes away by itself.
    window.resize(1300, 900);
    // A bar still centred for the old width of 1000 cannot satisfy this, so the wait ends only
    // after it has moved.
    ASSERT_TRUE(waitUntil([&]() { return second->geometry().left() == 1300 - second->geometry().right() - 1; }));
    EXPECT_EQ(window.height() - second->geometry().bottom() - 1, kSnackBarStyle.bottomGap);
    QPointer<SnackBar> secondGuard(second);
    EXPECT_TRUE(waitUntil([&]() {
        runDeferredDeletes();
        return secondGuard.isNull();
    }, tokens::kMotion.snackBarMs + 10000));
    EXPECT_EQ(SnackBar::current(&window), nullptr);
}

TEST_F(OverlayTest, ConfirmationAsksWithTwoButtons) {
    OverlayNavigator navigator(&window);
    const ConfirmRequest request{"Delete playlist?", "Alice TV will be removed from this PC.", "Cancel", "Delete",
                                 true};
    {
        QCoro::Task<bool> asked = ConfirmDialog::ask(navigator, request);
        // The dialog can be looked up straight away because the task runs up to showing it before
        // ask returns.
        auto* dialog = window.findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->titleLabel()->text(), "Delete playlist?");
        EXPECT_EQ(dialog->messageLabel()->text(), "Alice TV will be removed from this PC.");
        EXPECT_EQ(confirmButton(dialog)->property("variant").toString(), "destructive");
        EXPECT_TRUE(confirmButton(dialog)->isDefault());
        EXPECT_LT(cancelButton(dialog)->x(), confirmButton(dialog)->x());
        QTest::keyClick(confirmButton(dialog), Qt::Key_Return);
        EXPECT_EQ(ended(asked), true);
    }
    {
        QCoro::Task<bool> asked = ConfirmDialog::ask(navigator, request);
        // This finds the new dialog only if the previous one is gone, so each block ends its own
        // before the next begins.
        auto* dialog = window.findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(cancelButton(dialog), Qt::LeftButton);
        EXPECT_EQ(ended(asked), false);
    }
    {
        QCoro::Task<bool> asked = ConfirmDialog::ask(navigator, {"Log out?", "", "Stay", "Log out", false});
        auto* dialog = window.findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        // The last request field picks the variant: true gave "destructive" above, false gives
        // "filled".
        EXPECT_EQ(confirmButton(dialog)->property("variant").toString(), "filled");
        // A child of a hidden dialog would also report false, so this check needs the dialog to be
        // on screen already.
        EXPECT_FALSE(dialog->messageLabel()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(ended(asked), false);
    }
    // Right to left in Arabic: the confirm button comes first from the left.
    applyLanguage("ar");
    {
        QCoro::Task<bool> asked = ConfirmDialog::ask(navigator, request);
        auto* dialog = window.findChild<ConfirmDialog*>();
        ASSERT_NE(dialog, nullptr);
        // The dialog is built after the language switch and takes its direction from it, so the
        // button order is mirrored.
        EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
        EXPECT_GT(cancelButton(dialog)->x(), confirmButton(dialog)->x());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(ended(asked), false);
    }
    EXPECT_TRUE(field->hasFocus());
}
