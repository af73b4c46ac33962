/*
 * Drives the application shell, home view, sidebar, title bar and navigator with clicks, keys and
 * hand-made events, and checks what they then show. The fixture's world supplies the state, the
 * settings and a window controller that records its calls. Tests of sections build a HomeView on a
 * fake navigator, while tests of start-up and overlays build a whole AppShell or Root. Start-up is
 * asynchronous, so these wait for booting() to end and call settle() last, before the shell and
 * the state beneath it go. Replacing the state with makeState() plays the part of a restart.
 */
#include "shell_world.h"

#include "fake_navigator.h"

#include "app/app_shell.h"
#include "app/home_view.h"
#include "views/detail_modal.h"
#include "views/episode_picker.h"
#include "app/root.h"
#include "widgets/section_tile.h"
#include "app/shell_navigator.h"
#include "app/sidebar.h"
#include "player/player_view.h"
#include "core/i18n/strings.h"
#include "core/platform/log.h"
#include "theme/icons.h"
#include "widgets/snack_bar.h"
#include "widgets/title_bar.h"
#include "theme/app_language.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testing_support;
using shell_test::ShellWorld;

namespace {

// The navigator is a member, so it outlives the HomeViews that the test bodies create on a pointer
// to it.
class ShellTest : public ShellWorld {
protected:
    // Gives a shown view that already has the keyboard focus, which the shortcut tests rely on.
    // The window is made active explicitly because a widget gets the focus only in the active
    // window.
    std::unique_ptr<HomeView> home() {
        auto view = std::make_unique<HomeView>(state.get(), settings.get(), &navigator);
        view->resize(1200, 700);
        view->show();
        view->activateWindow();
        QApplication::setActiveWindow(view.get());
        EXPECT_TRUE(waitUntil([&]() { return view->hasFocus(); }));
        return view;
    }
    // The lines of the log that mark the end of start-up.
    static QStringList firstScreenLines() {
        // Each line is cut to start at the marker, so whatever the log writes before it does not
        // matter to the comparison. A log that cannot be opened gives an empty list, which fails
        // the callers' checks.
        QFile file(Log::path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList out;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.contains("first screen: "))
                out << line.mid(line.indexOf("first screen: "));
        return out;
    }
    // Start-up work holds the application state until it ends (its last steps find the country and
    // the latest version); a test ends after it.
    void settle(AppShell& shell) {
        // The end of booting() is not enough: country and version arrive later and still write to
        // the state.
        EXPECT_TRUE(waitUntil([&]() {
            return !shell.booting() && state->detectedCountry().has_value() && state->versionInfo().has_value();
        }, 10000));
    }

    FakeNavigator navigator;
};

} // namespace

TEST_F(ShellTest, StartWithoutProfileShowsSplashThenSignIn) {
    AppShell shell(state.get(), settings.get(), &windows);
    // Checked before the event loop has run, so the splash must be there from construction.
    EXPECT_EQ(shell.contentKind(), AppShell::Content::splash);
    shell.resize(1000, 700);
    shell.show();
    ASSERT_TRUE(waitUntil([&]() { return !shell.booting(); }, 10000));
    EXPECT_EQ(shell.contentKind(), AppShell::Content::login);
    EXPECT_TRUE(state->device().has_value());
    EXPECT_EQ(shell.layout()->itemAt(0)->widget(), shell.titleBar());
    // Compares the whole list, so a second mark or one for another screen fails as well.
    EXPECT_EQ(firstScreenLines(), QStringList{"first screen: sign-in"});
    settle(shell);
}

TEST_F(ShellTest, StartWithCachedProfileGoesStraightHome) {
    await(state->registerDevice());
    await(state->addPlaylistAndLogin("Alice TV", "secret", "alice"));
    ASSERT_TRUE(waitUntil([&]() { return settings->sectionDigest(state->profileId(), "live").has_value(); }));
    // The old state goes here, before the shell is built, because the shell keeps a raw pointer to
    // the one it is given.
    state = makeState();

    AppShell shell(state.get(), settings.get(), &windows);
    std::vector<AppShell::Content> seen;
    // Samples the content at each change of the state, so a sign-in screen that shows only briefly
    // during start-up is caught too, not just the final one.
    QObject::connect(state.get(), &AppState::changed, [&]() { seen.push_back(shell.contentKind()); });
    shell.show();
    ASSERT_TRUE(waitUntil([&]() { return !shell.booting(); }, 10000));
    EXPECT_EQ(shell.contentKind(), AppShell::Content::home);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), AppShell::Content::login), 0);

    // Logging out from the sidebar returns to the sign-in screen.
    auto* view = qobject_cast<HomeView*>(shell.content());
    ASSERT_NE(view, nullptr);
    // Four is the number of live channels the test's provider delivers; the log mark below must
    // report the same count.
    EXPECT_EQ(view->sidebar()->item(Section::live)->count(), 4);
    QTest::mouseClick(view->sidebar()->logoutButton(), Qt::LeftButton);
    // No wait: the click has to switch the content before it returns.
    EXPECT_EQ(shell.contentKind(), AppShell::Content::login);
    // Only the first screen after start-up is marked, with the counts it showed.
    const QStringList marks = firstScreenLines();
    // The sign-in screen after logging out was shown as well, yet it must not add a second mark.
    ASSERT_EQ(marks.size(), 1);
    EXPECT_TRUE(marks[0].startsWith("first screen: home with 4 live, ")) << marks[0].toStdString();
    settle(shell);
}

// Movies, live, series and home are taken as they are. Guide and settings are real sections but
// not allowed as a start, "Movies" fails on its capital letter, and an empty value falls back too.
// "last" gives home because no section has been selected yet.
TEST_F(ShellTest, StartupSectionChoosesTheFirstScreen) {
    const struct {
        const char* preference;
        Section section;
    } cases[] = {{"movies", Section::movies}, {"live", Section::live},   {"series", Section::series},
                 {"home", Section::home},     {"last", Section::home},   {"guide", Section::home},
                 {"settings", Section::home}, {"Movies", Section::home}, {"", Section::home}};
    for (const auto& c : cases) {
        settings->setStartupSection(c.preference);
        HomeView view(state.get(), settings.get(), &navigator);
        EXPECT_EQ(view.currentSection(), c.section) << c.preference;
        EXPECT_TRUE(view.sidebar()->item(c.section)->selected());
    }
}

// The rows depend on their order, as the remembered section carries over from one to the next.
// Settings and guide expect live only because the live row ran before them.
TEST_F(ShellTest, LastUsedStartsWhereTheViewerLeftOff) {
    settings->setStartupSection("last");
    const struct {
        Section visited;
        Section next; // the first screen of the next start
    } cases[] = {{Section::movies, Section::movies},
                 {Section::series, Section::series},
                 {Section::live, Section::live},
                 // Screens the main screen may not start on leave the one seen before them.
                 {Section::settings, Section::live},
                 {Section::guide, Section::live},
                 {Section::home, Section::home}};
    for (const auto& c : cases) {
        {
            // The block destroys the first view before the next is built, so the section can only
            // come from what was remembered outside the view.
            HomeView view(state.get(), settings.get(), &navigator);
            view.selectSection(c.visited);
        }
        HomeView restarted(state.get(), settings.get(), &navigator);
        EXPECT_EQ(restarted.currentSection(), c.next) << sectionName(c.visited).toStdString();
    }
    // A chosen section still wins over the remembered one.
    settings->setStartupSection("series");
    // The last row left home as the remembered section, so series can come only from the
    // preference.
    EXPECT_EQ(HomeView(state.get(), settings.get(), &navigator).currentSection(), Section::series);
}

TEST_F(ShellTest, ShortcutsSwitchSectionsAndRepeatsKeepTheScreen) {
    auto view = home();
    // This pointer is only compared later, never followed, so it does not matter whether the old
    // screen still exists.
    QWidget* first = view->sectionScreen();
    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(view->currentSection(), Section::guide);
    QWidget* guide = view->sectionScreen();
    EXPECT_NE(guide, first);
    EXPECT_TRUE(view->lastSwitchFaded());

    QTest::keyClick(view.get(), Qt::Key_3, Qt::ControlModifier);
    // The same pointer means that the repeat did not rebuild the screen; the click on the sidebar
    // entry below must keep it as well.
    EXPECT_EQ(view->sectionScreen(), guide);
    QTest::mouseClick(view->sidebar()->item(Section::guide), Qt::LeftButton);
    EXPECT_EQ(view->sectionScreen(), guide);

    // Key 3 is missing because the guide was covered above.
    const struct {
        Qt::Key key;
        Section section;
    } keys[] = {{Qt::Key_1, Section::home},
                {Qt::Key_2, Section::live},
                {Qt::Key_4, Section::movies},
                {Qt::Key_5, Section::series},
                {Qt::Key_6, Section::favorites}};
    for (const auto& k : keys) {
        QTest::keyClick(view.get(), k.key, Qt::ControlModifier);
        EXPECT_EQ(view->currentSection(), k.section);
        EXPECT_TRUE(view->sidebar()->item(k.section)->selected());
    }
    // A request to focus the search is a counter, not a flag, so each Ctrl+F is a change that can
    // be observed. The test compares with the value just before, whatever the earlier switches
    // left.
    const int before = view->focusSearch()->value();
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(view->focusSearch()->value(), before + 1);

    // Set after the view was built: the setting has to be read at the time of the switch.
    settings->setReduceMotion(true);
    QTest::keyClick(view.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(view->currentSection(), Section::home);
    EXPECT_FALSE(view->lastSwitchFaded());
}

TEST_F(ShellTest, SidebarCollapsesAndShowsCounts) {
    auto view = home();
    Sidebar* side = view->sidebar();
    // A section without entries shows "0", while home and guide have no count at all and show an
    // empty text.
    EXPECT_EQ(side->item(Section::movies)->countText(), "0");
    EXPECT_EQ(side->item(Section::home)->countText(), "");
    EXPECT_EQ(side->item(Section::guide)->countText(), "");
    EXPECT_EQ(side->width(), Sidebar::kExpandedWidth);
    EXPECT_EQ(side->collapseButton()->toolTip(), "Collapse");

    QTest::mouseClick(side->collapseButton(), Qt::LeftButton);
    // The width is waited for because it need not reach its final value within the click.
    ASSERT_TRUE(waitUntil([&]() { return side->width() == Sidebar::kCollapsedWidth; }));
    EXPECT_FALSE(side->productWord()->isVisible());
    EXPECT_FALSE(side->logoutButton()->isVisible());
    // Logging out has two buttons that replace each other: the one with text when expanded, the
    // icon when collapsed. With the labels gone, tooltips carry the names.
    EXPECT_TRUE(side->logoutIconButton()->isVisible());
    EXPECT_EQ(side->logoutIconButton()->toolTip(), "Log out");
    EXPECT_EQ(side->item(Section::live)->toolTip(), "Live TV");
    EXPECT_EQ(side->collapseButton()->toolTip(), "Expand");
}

TEST_F(ShellTest, ArabicMirrorsSidebarAndTitleBar) {
    AppShell shell(state.get(), settings.get(), &windows);
    shell.resize(1200, 700);
    shell.show();
    HomeView view(state.get(), settings.get(), &navigator);
    view.resize(1200, 700);
    view.show();
    // Applied after both windows are shown, so they have to mirror in place.
    applyLanguage("ar");
    // The screen sits deeper in the widget tree, so its position is mapped to the view before it
    // is compared with the sidebar's.
    ASSERT_TRUE(waitUntil([&]() { return view.sidebar()->x() > view.sectionScreen()->mapTo(&view, QPoint(0, 0)).x(); }));
    EXPECT_EQ(view.sidebar()->item(Section::home)->label(), Strings("ar").t("nav.home"));
    // With the sidebar on the right, an entry's left edge is the one facing the screen.
    EXPECT_EQ(view.sidebar()->item(Section::home)->selectionBarRect().left(), 0);
    AppTitleBar* bar = shell.titleBar();
    // From the left the order is now close, maximise, minimise.
    EXPECT_LT(bar->closeButton()->x(), bar->maximizeButton()->x());
    EXPECT_LT(bar->maximizeButton()->x(), bar->minimizeButton()->x());
    EXPECT_GT(bar->findChild<QLabel*>("windowTitle")->mapTo(bar, QPoint(0, 0)).x(), bar->width() / 2);
    settle(shell);
}

TEST_F(ShellTest, ThemeAndScaleApplyInPlace) {
    QWidget window;
    // The outer window owns the root, so it is not deleted here.
    auto* root = new Root(settings.get(), state.get(), &windows, &window);
    window.resize(1200, 700);
    root->resize(1200, 700);
    window.show();
    auto home = std::make_unique<HomeView>(state.get(), settings.get(), &navigator);
    home->show();
    // This label and the sidebar entry below are kept across both changes; reading them afterwards
    // relies on the widgets being updated, not rebuilt.
    QLabel* title = root->findChild<QLabel*>("windowTitle");
    ASSERT_NE(title, nullptr);
    const double textBefore = title->font().pointSizeF();
    NavItem* item = home->sidebar()->item(Section::live);

    settings->setTheme("vantorix");
    EXPECT_EQ(currentPalette().id, u"vantorix");
    const QImage sidebar = home->sidebar()->grab().toImage();
    // Two pixels above the bottom at half width, the sidebar shows its plain ground. The position
    // is taken from the image's own size, which also holds when the grab has more pixels than the
    // widget.
    EXPECT_EQ(QColor(sidebar.pixel(sidebar.width() / 2, sidebar.height() - 2)), paletteFor(u"vantorix").sidebar);

    settings->setUiScale(1.3);
    // Measured against the size before the change, with a small tolerance for rounding in the font
    // size.
    EXPECT_TRUE(waitUntil([&]() { return qAbs(title->font().pointSizeF() - textBefore * 1.3) < 0.01; }));
    // The scale enlarges the text only: the sidebar keeps its width and the title bar its 38
    // pixels.
    EXPECT_EQ(home->sidebar()->width(), Sidebar::kExpandedWidth);
    EXPECT_EQ(item->height(), home->sidebar()->item(Section::home)->height());
    EXPECT_EQ(root->shell()->titleBar()->height(), 38);
    settle(*root->shell());
}

TEST_F(ShellTest, TitleBarFollowsTheWindowAndDrivesIt) {
    // Set before the bar exists, so the bar has to find out the initial state itself instead of
    // waiting for an event.
    windows.maximized = true;
    AppTitleBar bar(&windows);
    bar.resize(800, 38);
    bar.show();
    ASSERT_TRUE(waitUntil([&]() { return bar.maximizedFlag(); }));
    // Kept for comparison, so the test needs no knowledge of which glyph is used.
    const char32_t restoreGlyph = bar.maximizeButton()->glyph();

    // Double-click on the name restores, again maximises; the glyph follows the events only.
    QTest::mouseDClick(bar.dragArea(), Qt::LeftButton, {}, QPoint(30, 19));
    EXPECT_FALSE(bar.maximizedFlag());
    EXPECT_NE(bar.maximizeButton()->glyph(), restoreGlyph);
    QTest::mouseClick(bar.maximizeButton(), Qt::LeftButton);
    EXPECT_TRUE(bar.maximizedFlag());
    // Changed past the bar, which has to follow the window's event rather than its own clicks.
    windows.setMaximized(false); // e.g. the system's own shortcut
    EXPECT_FALSE(bar.maximizedFlag());

    // Dragging from the empty part moves the window.
    const QPoint empty(bar.dragArea()->width() - 20, 19);
    QTest::mousePress(bar.dragArea(), Qt::LeftButton, {}, empty);
    // Built by hand to state exactly what a drag looks like: no button changes, but the left one
    // is held, 12 pixels from the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(empty + QPoint(12, 0)), bar.dragArea()->mapToGlobal(QPointF(empty)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar.dragArea(), &move);
    QTest::mouseRelease(bar.dragArea(), Qt::LeftButton, {}, empty);

    QTest::mouseClick(bar.minimizeButton(), Qt::LeftButton);
    QTest::mouseClick(bar.closeButton(), Qt::LeftButton);
    // The exact list also proves what did not happen: the double-click started no drag, and the
    // direct setMaximized() above is not a request of the bar.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"unmaximize", "maximize", "startDragging", "minimize", "close"}));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(bar.closeButton(), &enter);
    // The close button has a fixed red when hovered, independent of the theme; the minimise button
    // gets a wash of the theme's text colour.
    EXPECT_EQ(bar.closeButton()->backgroundColor(), rgbHex(0xE81123));
    EXPECT_EQ(bar.closeButton()->glyphColor(), QColor(Qt::white));
    QApplication::sendEvent(bar.minimizeButton(), &enter);
    EXPECT_EQ(bar.minimizeButton()->backgroundColor(), withOpacity(currentPalette().text, 0.12));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar.closeButton(), &leave);
    EXPECT_EQ(bar.closeButton()->backgroundColor(), QColor(Qt::transparent));
}

TEST_F(ShellTest, SectionTileShowsItsCountAndRunsItsAction) {
    // A count of one checks the singular, "1 item".
    SectionTile tile("Movies", glyph::movies, 1);
    tile.resize(300, 84);
    tile.show();
    EXPECT_EQ(tile.countText(), "1 item");
    int taps = 0;
    QObject::connect(&tile, &SectionTile::clicked, [&]() { ++taps; });
    QTest::mouseClick(&tile, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    const QColor primary = currentPalette().toThemeData().scheme.primary;
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&tile, &enter);
    EXPECT_TRUE(tile.hovered());
    // The hover flag is set at once, but the border may take a while to reach the primary colour.
    ASSERT_TRUE(waitUntil([&]() { return tile.borderColor() == primary; }));
}

TEST_F(ShellTest, NavigatorShowsPagesSheetsAndDialogsOverTheShell) {
    AppShell shell(state.get(), settings.get(), &windows);
    shell.resize(1000, 700);
    shell.show();
    Navigator* nav = shell.navigator();
    ASSERT_NE(nav, nullptr);

    // The player page covers the shell below its title bar (whose window buttons stay where they are)
    // and goes when it closes (drawn in software: no GL here).
    const auto belowTitleBar = [&]() {
        // QRect::bottom() is the last row inside the bar, hence the + 1: a bar 38 high at the top
        // ends at row 37 and the page starts at 38. Worked out anew on each call, so it also holds
        // after the resize below.
        return shell.rect().adjusted(0, shell.findChild<AppTitleBar*>()->geometry().bottom() + 1, 0, 0);
    };
    settings->setHwVideoOutput(false);
    nav->openPlayer({});
    // A QPointer becomes null when the page is destroyed, which is how the test sees that closing
    // really deleted it.
    QPointer<PlayerView> page = shell.findChild<PlayerView*>();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page->geometry(), belowTitleBar());
    page->closePlayer();
    ASSERT_TRUE(waitUntil([&]() {
        // Deferred deletes wait for control to return to the event loop, which does not happen
        // inside a test body, so each round of the wait runs them.
        runDeferredDeletes();
        return page.isNull();
    }));

    // The detail sheet and the episode picker show over the shell; a closed picker gives no episode.
    nav->openDetails(Entry(Kind::movie, QStringLiteral("Film"), QString()), {});
    QPointer<DetailModal> sheet = shell.findChild<DetailModal*>();
    ASSERT_FALSE(sheet.isNull());
    // The sheet's parent is the layer that has to fill the shell, so its geometry is checked and
    // not the sheet's own.
    EXPECT_EQ(sheet->parentWidget()->geometry(), shell.rect());
    sheet->reject();
    // A QCoro task runs at once up to its first suspension, so the picker can be looked up right
    // after the call. It is awaited only after the rejection, as it cannot finish while the picker
    // is open.
    QCoro::Task<std::optional<Episode>> picking = nav->pickEpisode(Entry(Kind::series, QStringLiteral("Show"), QString()));
    QPointer<EpisodePicker> picker = shell.findChild<EpisodePicker*>();
    ASSERT_FALSE(picker.isNull());
    picker->reject();
    EXPECT_FALSE(await(std::move(picking)).has_value());
    ASSERT_TRUE(waitUntil([&]() {
        runDeferredDeletes();
        return sheet.isNull() && picker.isNull();
    }));

    // A full-window page covers the shell below the title bar until it closes itself.
    QPointer<QWidget> fullPage = new QWidget;
    nav->openPage(fullPage);
    EXPECT_EQ(fullPage->parentWidget(), &shell);
    EXPECT_EQ(fullPage->geometry(), belowTitleBar());
    // An open page has to follow the shell's size, not just take it once.
    shell.resize(1100, 720);
    EXPECT_EQ(fullPage->geometry(), belowTitleBar());
    delete fullPage;

    // Dialogs cover the whole shell, title bar included.
    auto* dialog = new QDialog;
    QCoro::Task<int> shown = nav->showDialog(dialog);
    EXPECT_EQ(dialog->parentWidget()->geometry(), shell.rect());
    dialog->done(3);
    // Three is neither Rejected (0) nor Accepted (1), so it can arrive only if the dialog's own
    // result code is passed on.
    EXPECT_EQ(await(std::move(shown)), 3);
    settle(shell);
}
