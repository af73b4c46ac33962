// Every screen of the home shell follows a change of language and of theme in place: a text and a
// painted icon of each are checked after both change while the screen is shown.
#include "shell_world.h"

#include "app/app_shell.h"
#include "app/home_view.h"
#include "app/root.h"
#include "app/sidebar.h"
#include "core/i18n/strings.h"
#include "settle.h"
#include "core/rules/section.h"
#include "widgets/section_tile.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

using namespace testing_support;
using shell_test::ShellWorld;

namespace {

// Has to differ from the default theme, since the test ends by requiring that an icon's colour
// changed between the two.
constexpr QStringView kOtherTheme = u"vantorix";

// The colour an icon is drawn in: its most opaque pixel.
QColor inkOf(const QIcon& icon) {
    // An icon without a pixmap gives an empty image here; the loops then find nothing and the
    // result is opaque black.
    const QImage image = icon.pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Antialiased edge pixels have a lower alpha and lose to the glyph's solid inside;
            // among equals the first one found stays.
            if (c.alpha() > best.alpha())
                best = c;
        }
    }
    best.setAlpha(255);
    return best;
}

// A miss is recorded under the object name and null is returned. EXPECT is used because ASSERT
// cannot stand in a function that returns a value.
template <typename T> T* named(QWidget* root, const char* name) {
    T* found = root->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// One row of the table the test is run over. The ink and wanted members are set or left null
// together, because the test looks only at ink before it calls both.
struct Probe {
    // Parsed with sectionFromName(), so it must be the name of a section.
    const char* section;
    // What a text of the screen shows, and the key it must show in the new language.
    std::function<QString(QWidget*)> text;
    const char* key;
    // The colour a painted icon of the screen has, and the one it must have in the new theme (none for a
    // screen with nothing of its own to restyle).
    std::function<QColor(QWidget*)> ink;
    // Takes the theme as an argument, so one function gives the expected colour before and after
    // the change.
    std::function<QColor(const ThemeData&)> wanted;
};

QString labelText(QWidget* root, const char* name) {
    auto* label = named<QLabel>(root, name);
    return label ? label->text() : QString();
}
QColor buttonInk(QWidget* root, const char* name) {
    auto* button = named<QAbstractButton>(root, name);
    return button ? inkOf(button->icon()) : QColor();
}

// The list is built on first use and then kept, so the suite's instantiation and the test bodies
// index the same rows.
const std::vector<Probe>& probes() {
    static const std::vector<Probe> list{
        {"home",
         [](QWidget* r) {
             auto* tile = named<SectionTile>(r, "dashboardTile_live");
             return tile ? tile->label() : QString();
         },
         "nav.live", nullptr, nullptr},
        {"live", [](QWidget* r) { return named<QAbstractButton>(r, "libraryClearFilters")->text(); },
         "lib.clearFilters", [](QWidget* r) { return buttonInk(r, "librarySort"); },
         [](const ThemeData& d) { return d.text; }},
        {"live", [](QWidget* r) { return named<QLineEdit>(r, "railFilter")->placeholderText(); },
         "lib.searchCategories",
         [](QWidget* r) {
             // This icon belongs to an action inside the line edit, not to a button, so
             // buttonInk() cannot read it.
             auto* field = named<QLineEdit>(r, "railFilter");
             return field && !field->actions().isEmpty() ? inkOf(field->actions().front()->icon()) : QColor();
         },
         [](const ThemeData& d) { return d.textMuted; }},
        {"guide", [](QWidget* r) { return labelText(r, "guideTitle"); }, "guide.title",
         [](QWidget* r) { return buttonInk(r, "guideHideNoEpg"); },
         [](const ThemeData& d) { return d.text; }},
        {"playlists", [](QWidget* r) { return labelText(r, "playlistsTitle"); }, "pl.title",
         [](QWidget* r) { return buttonInk(r, "playlistsSync"); },
         [](const ThemeData& d) { return d.outlinedButtonForeground; }},
        {"settings", [](QWidget* r) { return labelText(r, "settingsTitle"); }, "settings.title",
         [](QWidget* r) { return buttonInk(r, "settingsContact"); },
         [](const ThemeData& d) { return d.outlinedButtonForeground; }},
        // The sidebar beside any screen.
        {"settings", [](QWidget* r) { return named<NavItem>(r, "nav_guide")->label(); }, "nav.guide",
         [](QWidget* r) { return buttonInk(r, "sidebarLogout"); }, [](const ThemeData& d) { return d.text; }},
    };
    return list;
}

class AppearanceFollowTest : public ShellWorld, public testing::WithParamInterface<size_t> {
protected:
    // The root goes first, while the settings, state and windows it was given as raw pointers
    // still exist. Language and theme are put back before the base class takes its world down.
    void TearDown() override {
        root.reset();
        settings->setLang("en");
        settings->setTheme(kDefaultThemeId.toString());
        ShellWorld::TearDown();
    }

    // A member rather than a local, so that TearDown() controls when it goes, also after a failed
    // ASSERT.
    std::unique_ptr<Root> root;
};

TEST_P(AppearanceFollowTest, ScreenFollowsLanguageAndTheme) {
    const Probe& probe = probes()[GetParam()];
    await(state->registerDevice());
    await(state->addPlaylistAndLogin("Alice TV", "secret", "alice"));
    // The digest shows that the live section has been stored for this profile; the state made next
    // starts from that stored library.
    ASSERT_TRUE(waitUntil([&]() { return settings->sectionDigest(state->profileId(), "live").has_value(); }));
    state = makeState();
    root = std::make_unique<Root>(settings.get(), state.get(), &windows);
    root->resize(1280, 800);
    root->show();
    ASSERT_TRUE(waitUntil([&]() { return !root->shell()->booting(); }, 10000));
    auto* home = qobject_cast<HomeView*>(root->shell()->content());
    ASSERT_NE(home, nullptr);
    const Section section = sectionFromName(QString::fromLatin1(probe.section)).value();
    home->selectSection(section);
    ASSERT_TRUE(waitUntil([&]() { return home->currentSection() == section; }));
    settleLayout(root.get());

    const QString key = QLatin1String(probe.key);
    // Checked in English first, so that a probe reading the wrong widget stops here and the German
    // match below proves a change.
    ASSERT_EQ(probe.text(root.get()), Strings(QStringLiteral("en")).t(key));
    settings->setLang("de");
    // Read without a wait: the screen has to take the new language within setLang().
    EXPECT_EQ(probe.text(root.get()), Strings(QStringLiteral("de")).t(key))
        << probe.section << " " << probe.key;

    if (!probe.ink)
        return;
    const QColor before = probe.ink(root.get());
    // Only rgb() is compared, because inkOf() makes its result opaque whatever alpha the theme's
    // colour has.
    EXPECT_EQ(before.rgb(), probe.wanted(paletteFor(kDefaultThemeId).toThemeData()).rgb()) << probe.section;
    settings->setTheme(kOtherTheme.toString());
    const QColor after = probe.ink(root.get());
    EXPECT_EQ(after.rgb(), probe.wanted(paletteFor(kOtherTheme).toThemeData()).rgb()) << probe.section;
    // Without this, a colour that both themes share would pass even if the icon were never
    // repainted.
    EXPECT_NE(after.rgb(), before.rgb());
}

// The parameter is an index into probes(): seven rows give the tests 0 to 6, and a new row is
// picked up by itself.
INSTANTIATE_TEST_SUITE_P(EveryScreen, AppearanceFollowTest, testing::Range(size_t(0), probes().size()));

} // namespace
