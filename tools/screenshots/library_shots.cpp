// The library in the whole window: each section with its posters, a search with blocks from the other
// sections, the PIN prompt of a locked category, a failed section, compact cards and Arabic.
#include "shots.h"

#include "app/app_shell.h"
#include "app/home_view.h"
#include "app/root.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/settings.h"
#include "views/library_rail.h"
#include "views/library_view.h"
#include "widgets/card_grid_view.h"

#include <QDialog>
#include <QLineEdit>

namespace shots {
namespace {

// Walks one Root window through the library sections and shoots each, then the search, the PIN
// prompt, the compact density, the Arabic look and a failed reload. showSection switches the
// section and hands back its view, and openDialog finds a dialog that some action has opened. The
// order matters because settings and the provider's faults are shared: each variation is undone
// before the next one, and the PIN and the locked category are removed at the end so that later
// screens start without them.
LibraryView* showSection(HomeView& home, Section section) {
    home.selectSection(section);
    LibraryView* view = nullptr;
    // Several sections use the same view class, so the type alone could match the screen being
    // left. The section is compared too.
    waitUntil([&]() {
        view = qobject_cast<LibraryView*>(home.sectionScreen());
        return view && view->section() == section;
    }, 5000);
    // Posters arrive from the demo service and fade in.
    spin(1500);
    return view;
}

QDialog* openDialog(QWidget& root) {
    QDialog* dialog = nullptr;
    // The loop has no early exit, so with several visible dialogs the last one found is taken.
    // After the timeout the result is null.
    waitUntil([&]() {
        for (QDialog* d : root.findChildren<QDialog*>())
            if (d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }, 5000);
    return dialog;
}

} // namespace

void shootLibraryScreens(const ShotWorld& world) {
    Shooter& shooter = world.shooter;
    Settings* settings = world.settings;
    // The PIN and the lock belong together: choosing the locked Horror category below is what
    // brings up the prompt.
    settings->setParentalPin(QStringLiteral("1234"));
    settings->setLockedCategories({QStringLiteral("Horror")});
    auto state = world.signedInState();
    // A few favourites and films half seen, so those rows have something to show.
    const EntryList films = state->library().movies();
    for (int i = 0; i < 6 && i < films.size(); ++i)
        testing_support::await(state->toggleFav(films[i * 7]));
    // Positions run from 600000 to 3000000 of 6000000, which is 10 to 50 per cent watched.
    for (int i = 0; i < 5 && i < films.size(); ++i)
        testing_support::await(state->saveProgress(films[i * 3 + 1], (i + 1) * 600000, 6000000));
    if (!state->library().live().isEmpty())
        testing_support::await(state->toggleFav(state->library().live().front()));

    auto root = std::make_unique<Root>(settings, state.get(), world.windows);
    root->resize(1280, 800);
    root->show();
    waitUntil([&]() { return !root->shell()->booting(); }, 20000);
    spin(800);
    auto* home = qobject_cast<HomeView*>(root->shell()->content());
    if (!home) {
        std::cerr << "the home shell did not open for the library" << std::endl;
        return;
    }

    for (const Section section : {Section::live, Section::movies, Section::series, Section::favorites}) {
        showSection(*home, section);
        shooter.shoot(*root, QStringLiteral("20-library-") + sectionName(section));
    }

    if (LibraryView* view = showSection(*home, Section::movies)) {
        view->searchField()->setText(QStringLiteral("2"));
        // The grids with hits from other sections come after the typed text has been handled, so
        // their presence is the sign to wait for.
        waitUntil([&]() { return !view->blockGrids().isEmpty(); }, 3000);
        spin(1200);
        shooter.shoot(*root, QStringLiteral("21-library-search"));

        view->searchField()->clear();
        spin(400);
        // The category is found by its label, since its row depends on the catalogue. A partial
        // match is enough, so the label may hold more than the name.
        const QAbstractItemModel* rows = view->rail()->list()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            if (index.data(Qt::DisplayRole).toString().contains(QStringLiteral("Horror"))) {
                // Sends the list's own signal in place of a mouse click, so the row need not be
                // scrolled into view.
                emit view->rail()->list()->chosen(index);
                break;
            }
        }
        if (QDialog* prompt = openDialog(*root)) {
            spin(300);
            shooter.shoot(*root, QStringLiteral("22-library-pin-prompt"));
            // Cancelling leaves the category locked and takes the dialog off the window before the
            // next section is shown.
            prompt->reject();
            spin(300);
        } else {
            std::cerr << "the PIN prompt did not open" << std::endl;
        }
    }

    settings->setDensity(QStringLiteral("compact"));
    showSection(*home, Section::series);
    shooter.shoot(*root, QStringLiteral("23-library-compact"));
    settings->setDensity(QStringLiteral("comfortable"));

    settings->setLang(QStringLiteral("ar"));
    settings->setTheme(QStringLiteral("darkgreen"));
    spin(600);
    showSection(*home, Section::live);
    shooter.shoot(*root, QStringLiteral("24-library-arabic-live"));
    showSection(*home, Section::movies);
    shooter.shoot(*root, QStringLiteral("24-library-arabic-movies"));
    settings->setLang(QStringLiteral("en"));
    settings->setTheme(QStringLiteral("kestrova"));

    // The series list fails on a reload: banner above the rail, the failed state in place of the grid.
    world.provider.setActionFault("get_series", fake::Fault::statusCode(500));
    // The fault covers one action, so just the series list answers 500 while the other lists can
    // still load during the reload.
    LibraryView* series = showSection(*home, Section::series);
    testing_support::await(state->reloadLibrary());
    waitUntil([&]() { return series && series->retryBanner()->isVisible(); }, 10000);
    spin(800);
    shooter.shoot(*root, QStringLiteral("25-library-failed"));
    // Later screens sign in again on the same provider and need its series, for instance for the
    // episode picker.
    world.provider.clearActionFaults();

    root.reset();
    spin(300);
    // These settings outlive this function, and the screens that follow use the same object.
    settings->clearParentalPin();
    settings->setLockedCategories({});
}

} // namespace shots
