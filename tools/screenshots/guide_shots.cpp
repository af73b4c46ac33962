// The TV guide in the whole window (three looks, a programme search), and over a dark player picture
// the top bar with the programme on air, the catch-up list and the information dialog of a film.
#include "shots.h"

#include "app/app_shell.h"
#include "app/home_view.h"
#include "app/root.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/rules/epg_rules.h"
#include "core/platform/settings.h"
#include "player/player_controls.h"
#include "player/player_programme.h"
#include "theme/app_language.h"
#include "theme/app_theme.h"
#include "views/guide_list.h"
#include "views/guide_timeline.h"
#include "views/guide_view.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>

namespace shots {
namespace {

// Opens the guide in a real Root window for each look, shoots it as a list and as a timeline, and
// then shoots the player's parts on a separate dark page. showGuide returns once the first fetches
// have ended or timed out, and its callers skip their guide pictures when it gives null. The last
// pictures, a programme search and the filter for channels without a guide, are taken once in the
// default look. Settings and the signed-in state are shared by both halves, so the player parts
// follow the same theme and language.
GuideView* showGuide(HomeView& home) {
    home.selectSection(Section::guide);
    GuideView* view = nullptr;
    // The view is picked up as soon as the section holds a GuideView. If that never happens the
    // pointer stays null and the fetch wait below is skipped.
    waitUntil([&]() {
        view = qobject_cast<GuideView*>(home.sectionScreen());
        return view != nullptr;
    }, 5000);
    // Programmes and logos arrive from the demo service.
    if (view)
        waitUntil([&]() { return view->fetchesStarted() > 0 && view->fetchesInFlight() == 0; }, 5000);
    spin(1500);
    return view;
}

// A black page standing in for the picture of the player.
class PlayerStandIn : public QWidget {
public:
    // The automatic fill paints with the palette's Window colour, so changing that one colour is
    // enough and no paint handler is needed.
    PlayerStandIn() {
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, QColor(12, 14, 20));
        setPalette(black);
        resize(1280, 720);
    }
};

// Builds one page and uses it for three pictures in turn: the controls with the programme, the
// catch-up list over them, and the information dialog with the controls hidden. Each dialog is
// closed before the next step, since the navigator's current dialog is what the waits look at.
void shootPlayerParts(Shooter& shooter, AppState& state, const QString& look) {
    QList<EpgItem> programme;
    const ProviderSession provider = state.provider();
    // Without an active provider the programme stays empty, and the pictures are still taken.
    if (provider.active())
        programme = testing_support::await(provider.shortEpg(QStringLiteral("1001")));
    // Read once, so the current programme, its progress, the next one and the catch-up list agree
    // on the same moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString channel = state.library().live().isEmpty() ? QStringLiteral("News 1")
                                                             : state.library().live().front().name();

    PlayerStandIn page;
    // The page is the parent and deletes the controls when it leaves scope.
    auto* controls = new PlayerControls(&page);
    controls->setGeometry(page.rect());
    PlayerStatus status;
    status.title = channel;
    status.live = true;
    status.videoHeight = 1080;
    const int on = epg::nowIndex(programme, now);
    const int next = epg::nextIndex(programme, now);
    // A negative index means no such programme. The status then keeps its defaults, and the list
    // is not read out of range.
    if (on >= 0) {
        status.epgNow = programme[on];
        status.epgProgress = epg::progress(programme[on], now);
    }
    if (next >= 0)
        status.epgNext = programme[next];
    controls->render(status);
    page.show();
    spin(200);
    shooter.shoot(page, QStringLiteral("42-player-programme-") + look);

    StillNavigator navigator(&page);
    // Not awaited, because the dialog must still be open when the picture is taken.
    runDetached(navigator.showDialog(new CatchupDialog(channel, programme, now)));
    waitUntil([&]() { return navigator.current && navigator.current->isVisible(); }, 5000);
    spin(150);
    shooter.shoot(page, QStringLiteral("43-catchup-") + look);
    if (navigator.current)
        navigator.current->reject();
    // Waits until the dialog is gone or hidden. Otherwise the next wait for a visible dialog could
    // be met by this one.
    waitUntil([&]() { return !navigator.current || !navigator.current->isVisible(); }, 5000);

    controls->hide();
    auto* info = new InfoDialog(QStringLiteral("Demo Film 1"), 1080, 6125, true);
    info->setDescription(QStringLiteral("A retired cartographer is drawn back into one last survey of a coast that "
                                        "no two maps agree on, and finds the reason the lines keep moving."));
    runDetached(navigator.showDialog(info));
    waitUntil([&]() { return navigator.current && navigator.current->isVisible(); }, 5000);
    spin(150);
    shooter.shoot(page, QStringLiteral("44-info-") + look);
    if (navigator.current)
        navigator.current->reject();
    waitUntil([&]() { return !navigator.current || !navigator.current->isVisible(); }, 5000);
}

} // namespace

void shootGuideScreens(const ShotWorld& world) {
    Shooter& shooter = world.shooter;
    Settings* settings = world.settings;
    auto state = world.signedInState();
    // The account's stored guide, for the timeline.
    testing_support::await(state->refreshGuides());
    const EntryList live = state->library().live();
    // Indexes past the end are skipped: with eight channels 7, 2, 0 and 5 are pushed and 11 is
    // left out.
    for (int i : {7, 2, 11, 0, 5})
        if (i < live.size())
            settings->pushRecentChannel(live[i].uid());

    auto root = std::make_unique<Root>(settings, state.get(), world.windows);
    root->resize(1280, 800);
    root->show();
    waitUntil([&]() { return !root->shell()->booting(); }, 20000);
    spin(800);
    auto* home = qobject_cast<HomeView*>(root->shell()->content());
    if (!home) {
        std::cerr << "the home shell did not open for the guide" << std::endl;
        return;
    }

    struct Look {
        const char* theme;
        const char* lang;
    };
    for (const auto& [theme, lang] : {Look{"kestrova", "en"}, Look{"vantorix", "en"}, Look{"darkgreen", "ar"}}) {
        settings->setTheme(QString::fromLatin1(theme));
        settings->setLang(QString::fromLatin1(lang));
        spin(600);
        // Ends the file names, as in 40-guide-darkgreen-ar, so the looks do not overwrite each
        // other.
        const QString look = QString::fromLatin1(theme) + QLatin1Char('-') + QString::fromLatin1(lang);
        // Leaving for another section first makes opening the guide a real change of section, also
        // when it was already showing.
        home->selectSection(Section::live);
        spin(300);
        if (GuideView* view = showGuide(*home)) {
            shooter.shoot(*root, QStringLiteral("40-guide-") + look);
            // The same channels on the timeline, then back to the list the other shots expect.
            view->timelineChip()->click();
            // Nothing is in flight before the first load starts either, so the count of started
            // loads must be above zero as well.
            waitUntil([&]() { return view->timeline()->loadsStarted() > 0 && view->timeline()->loadsInFlight() == 0; },
                      10000);
            spin(1200);
            shooter.shoot(*root, QStringLiteral("45-guide-timeline-") + look);
            view->timelineChip()->click();
            spin(300);
        }
        // Stands outside the check for the guide view, so the player pictures are taken even if
        // the guide did not open.
        shootPlayerParts(shooter, *state, look);
    }
    settings->setLang(QStringLiteral("en"));
    settings->setTheme(QStringLiteral("kestrova"));
    spin(600);

    if (GuideView* view = showGuide(*home)) {
        view->searchEpgChip()->click();
        view->searchField()->setText(QStringLiteral("news"));
        waitUntil([&]() { return view->fetchesInFlight() == 0; }, 20000);
        spin(1200);
        shooter.shoot(*root, QStringLiteral("41-guide-programme-search"));
        // Clearing the text and clicking the chip a second time undo the search, so the next
        // picture shows the effect of the no-guide filter by itself.
        view->searchField()->clear();
        view->searchEpgChip()->click();
        view->hideNoEpgChip()->click();
        spin(600);
        shooter.shoot(*root, QStringLiteral("41-guide-hide-no-epg"));
    }

    root.reset();
    spin(300);
}

} // namespace shots
