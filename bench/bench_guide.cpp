// The TV guide over a generated catalogue of 20,000 live channels, painted off-screen.
//
//   bench_guide --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// BM_GuideOpen20k   a new guide screen until its channel list has painted once and the rows in sight
//                   have asked for their programmes; counters: the rows in sight and the programme
//                   requests made (equal: no row off screen is built or fetched)
// BM_GuideSearch20k one search keystroke over the 20,000 channels (filter and model update)
#include "bench_main.h"
#include "catalogue_generator.h"
#include "core/state/app_state.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "test_env.h"
#include "theme/app_theme.h"
#include "views/guide_list.h"
#include "views/guide_view.h"
#include "widgets/image_loader.h"
#include "widgets/navigator.h"
#include "screen_application.h"

#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <memory>

// Restores the library the way start-up does, without a provider.
struct AppStateTestAccess {
    static QCoro::Task<bool> loadCachedLibrary(AppState& state, qint64 id) { return state._loadCachedLibrary(id); }
};

namespace {

constexpr int kLive = 20000;
const QSize kWindow(1280, 800);

// A signed-in viewer's state whose catalogue came from the database.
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
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        testing_support::await(AppStateTestAccess::loadCachedLibrary(*state, 0));
        // Every logo was seen before: no benchmark waits on (or asks) the network.
        QImage logo(kGuideStyle.logo, QImage::Format_RGB32);
        logo.fill(QColor(40, 90, 160));
        for (const Entry& channel : state->library().live())
            if (!channel.logo().isEmpty())
                loader.insertDecoded(channel.logo(), logo);
    }
};

World& world() {
    static World* w = new World();
    return *w;
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_GuideOpen20k(benchmark::State& s) {
    int rows = 0;
    int fetched = 0;
    for (auto _ : s) {
        auto view = std::make_unique<GuideView>(world().state.get(), world().settings.get(), &world().shell);
        view->resize(kWindow);
        PaintCounter counter;
        view->list()->viewport()->installEventFilter(&counter);
        view->show();
        while (counter.paints == 0 || view->fetchesStarted() == 0)
            QCoreApplication::processEvents();
        s.PauseTiming();
        const auto [first, last] = view->list()->visibleRows();
        rows = last - first + 1;
        fetched = view->fetchesStarted();
        view.reset();
        QCoreApplication::processEvents();
        s.ResumeTiming();
    }
    s.counters["rowsInSight"] = rows;
    s.counters["requests"] = fetched;
    s.counters["channels"] = kLive;
}
BENCHMARK(BM_GuideOpen20k)->Unit(benchmark::kMillisecond);

void BM_GuideSearch20k(benchmark::State& s) {
    auto view = std::make_unique<GuideView>(world().state.get(), world().settings.get(), &world().shell);
    view->resize(kWindow);
    view->show();
    QCoreApplication::processEvents();
    const QStringList queries{QStringLiteral("sport"), QStringLiteral("news h"), QStringLiteral("xq"), QString()};
    int next = 0;
    for (auto _ : s)
        view->searchField()->setText(queries[next++ % queries.size()]);
}
BENCHMARK(BM_GuideSearch20k)->Unit(benchmark::kMillisecond);

} // namespace

const bench::Program program{{.application = bench::screenApplication, .before = [] { world(); }}};
