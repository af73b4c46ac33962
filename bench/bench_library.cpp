// The library screen over a generated catalogue of 20,000 channels, 100,000 films and 15,000 series,
// painted off-screen.
//
//   bench_library --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// BM_SearchBaseline     a plain loop testing nameLower.contains(query) over the films
// BM_SearchKeystroke    one applied search in the films section: filter, sort, model update and the
//                       blocks of the other sections (what the screen does when its search timer fires)
// BM_PaintScreenful     one paint of the visible cards of the 100k grid, posters from the decoded cache
// BM_OpenFilmsSection   a new films screen until its grid has painted once
#include "bench_main.h"
#include "catalogue_generator.h"
#include "core/state/app_state.h"
#include "core/rules/library_rules.h"
#include "core/rules/section.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "test_env.h"
#include "theme/app_theme.h"
#include "views/library_view.h"
#include "widgets/card_grid_view.h"
#include "widgets/image_loader.h"
#include "widgets/navigator.h"
#include "screen_application.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <memory>

// The screen's search as its timer applies it.
struct LibraryViewAccess {
    static void applySearch(LibraryView& view, const QString& query) {
        view._query = query;
        view._focusedIndex = -1;
        view._refresh();
    }
};

// Restores the library the way start-up does, without a provider.
struct AppStateTestAccess {
    static QCoro::Task<bool> loadCachedLibrary(AppState& state, qint64 id) { return state._loadCachedLibrary(id); }
};

namespace {

constexpr int kLive = 20000;
constexpr int kFilms = 100000;
constexpr int kSeries = 15000;
const QSize kWindow(1280, 800);

// Typed one after another, so every search changes what the grid holds.
const QStringList kQueries{QStringLiteral("night"), QStringLiteral("storm ri"), QStringLiteral("amélie"),
                           QStringLiteral("xq"), QStringLiteral("the")};

// The application state of a signed-in viewer whose catalogue came from the database.
struct World {
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings;
    Store store;
    std::unique_ptr<Secret> secret;
    std::unique_ptr<AppState> state;
    bench::NoShell shell;
    ImageLoader loader;

    World() {
        settings = testing_support::isolatedSettings(dir.path());
        testing_support::await(store.open(dir.filePath(QStringLiteral("kestrova.db"))));
        secret = std::make_unique<Secret>(*settings);
        testing_support::await(secret->init(dir.path()));
        testing_support::await(store.saveLibrarySection(0, Kind::live, benchgen::liveEntries(kLive)));
        testing_support::await(store.saveLibrarySection(0, Kind::movie, benchgen::movieEntries(kFilms)));
        testing_support::await(store.saveLibrarySection(0, Kind::series, benchgen::seriesEntries(kSeries)));
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        testing_support::await(AppStateTestAccess::loadCachedLibrary(*state, 0));
        // The posters of the first screens were seen before: no benchmark waits on (or asks) the network.
        QImage poster(180, 270, QImage::Format_RGB32);
        poster.fill(QColor(90, 60, 140));
        const EntryList& films = state->library().movies();
        for (int i = 0; i < 120 && i < films.size(); ++i) {
            if (!films[i].logo().isEmpty())
                loader.insertDecoded(films[i].logo(), poster);
        }
    }

    std::unique_ptr<LibraryView> open(Section section) {
        auto view = std::make_unique<LibraryView>(section, nullptr, state.get(), settings.get(), &shell);
        view->resize(kWindow);
        return view;
    }
};

World& world() {
    static World* w = new World();
    return *w;
}

// Counts paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_SearchBaseline(benchmark::State& s) {
    const EntryList& films = world().state->library().movies();
    int next = 0;
    for (auto _ : s) {
        const QString& query = kQueries[next++ % kQueries.size()];
        int matches = 0;
        for (const Entry& entry : films)
            matches += entry.nameLower().contains(query) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_SearchBaseline)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& s) {
    auto view = world().open(Section::movies);
    view->show();
    QCoreApplication::processEvents();
    int next = 0;
    for (auto _ : s)
        LibraryViewAccess::applySearch(*view, kQueries[next++ % kQueries.size()]);
    s.counters["films"] = double(view->grid()->catalogue()->items().size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_PaintScreenful(benchmark::State& s) {
    auto view = world().open(Section::movies);
    view->show();
    QCoreApplication::processEvents();
    CardGridView* grid = view->grid();
    // Every visible poster is already decoded, at the width it is shown at.
    const int width = library::decodeWidth(grid->tileRect(0).width(), 1.0);
    QImage poster(width, width * 3 / 2, QImage::Format_RGB32);
    poster.fill(QColor(90, 60, 140));
    int cards = 0;
    for (int row : grid->visibleRows()) {
        const QString& logo = grid->catalogue()->entryAt(row).logo();
        if (!logo.isEmpty())
            world().loader.insertDecoded(logo, poster);
        ++cards;
    }
    QImage target(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        target.fill(Qt::transparent);
        grid->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    s.counters["cards"] = cards;
}
BENCHMARK(BM_PaintScreenful)->Unit(benchmark::kMillisecond);

void BM_OpenFilmsSection(benchmark::State& s) {
    for (auto _ : s) {
        auto view = world().open(Section::movies);
        PaintCounter counter;
        view->grid()->viewport()->installEventFilter(&counter);
        view->show();
        while (counter.paints == 0)
            QCoreApplication::processEvents();
        s.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_OpenFilmsSection)->Unit(benchmark::kMillisecond);

} // namespace

const bench::Program program{{.application = bench::screenApplication, .before = [] { world(); }}};
