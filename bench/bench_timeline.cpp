// The guide's timeline over 20,000 channels with 7 days of programmes stored, painted off-screen, read
// through the program's own path (channel matching, the store on its thread).
//
//   bench_timeline --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// BM_TimelineOpen    a new timeline until its first screen is painted with every programme in sight
//                    read; counters: the store reads it made and the rows in sight
// BM_TimelinePaint   painting one screenful that is already read
// BM_TimelineScroll  one step, alternately a screen down and two hours later, until the rows and times
//                    it brings into sight are read and painted; reads ahead of the viewer go on behind
// Targets (medians): open <= 100 ms, paint <= 8 ms, scroll step <= 16 ms.
// The stored guide is written once into build/bench-data (about 3.4 million programmes).
#include "bench_main.h"
#include "guide_generator.h"
#include "screen_application.h"
#include "test_env.h"

#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/state/app_state.h"
#include "core/store/store.h"
#include "core/xmltv/guide_import.h"
#include "views/guide_timeline.h"

#include <QDir>
#include <QFileInfo>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

struct AppStateTestAccess {
    static QCoro::Task<bool> loadCachedLibrary(AppState& state, qint64 id) { return state._loadCachedLibrary(id); }
    static QCoro::Task<bool> useGuides(AppState& state, qint64 id) {
        state._profileId = id;
        return state._rereadGuideSources(id);
    }
};

namespace {

constexpr int kChannels = 20000;
constexpr int kDays = 7;
// Mid-guide, in the evening: blocks on both sides of the current-time line.
constexpr qint64 kNow = benchgen::kGuideStart + 3 * 86400 + 19 * 3600 + 1200;
const QSize kWindow(1280, 800);

QString dataDir() {
    const QString dir = QStringLiteral(KESTROVA_BINARY_DIR "/bench-data");
    QDir().mkpath(dir);
    return dir;
}

// Programmes back to back of 30 to 90 minutes from the guide's start, different per channel.
std::shared_ptr<xmltv::ParsedGuide> makeGuide(const QString& scratch) {
    auto guide = std::make_shared<xmltv::ParsedGuide>();
    guide->programmes = std::make_shared<xmltv::SpillFile>(scratch);
    const qint64 end = benchgen::kGuideStart + kDays * 86400;
    for (int c = 0; c < kChannels; ++c) {
        const std::string id = benchgen::guideChannelId(c).toStdString();
        guide->channels.push_back(xmltv::Channel{id, {"Channel " + std::to_string(c + 1)}, {}});
        guide->firstStart[id] = benchgen::kGuideStart;
        qint64 t = benchgen::kGuideStart;
        unsigned seed = unsigned(c) * 2654435761u;
        for (int n = 0; t < end; ++n) {
            seed = seed * 1103515245u + 12345u;
            const qint64 length = 1800 + qint64((seed >> 8) % 5) * 900;
            const std::string title = "Programme " + std::to_string(n % 97) + " of channel " + std::to_string(c + 1);
            xmltv::Programme p;
            p.channel = id;
            p.start = t;
            p.stop = t + length;
            p.title = title;
            guide->programmes->append(p);
            t += length;
        }
    }
    guide->programmes->close();
    guide->counts.channels = kChannels;
    guide->counts.programmes = guide->programmes->count();
    return guide;
}

struct World {
    std::unique_ptr<testing_support::TempSupportDir> dir = std::make_unique<testing_support::TempSupportDir>();
    std::unique_ptr<Settings> settings;
    // Never destroyed: a store closes on a running event loop, and this outlives the application.
    Store& store = *new Store;
    std::unique_ptr<Secret> secret;
    std::unique_ptr<AppState> state;
    QList<int> rows;

    World() {
        using testing_support::await;
        settings = testing_support::isolatedSettings(dir->path());
        const QString db = dataDir() + QStringLiteral("/timeline-%1.db").arg(kChannels);
        await(store.open(db));
        QList<Profile> profiles = await(store.listProfiles());
        const qint64 profile = profiles.isEmpty()
                                   ? await(store.upsertProfile(Profile{0, "Bench", "h", "u", ProfileType::m3u}))
                                   : profiles.first().id;
        const QList<GuideSource> sources = await(store.syncGuideSources(profile, {QStringLiteral("http://bench/t.xml")}));
        if (sources.first().programmes == 0) {
            std::fprintf(stderr, "storing %d channels x %d days once ...\n", kChannels, kDays);
            const std::shared_ptr<const xmltv::ParsedGuide> guide = makeGuide(dataDir());
            await(store.saveGuide(sources.first().id, guide, benchgen::kGuideStart, 0));
            EntryList live;
            live.reserve(kChannels);
            for (int c = 0; c < kChannels; ++c) {
                EntryFields fields;
                fields.url = QStringLiteral("http://bench.example/live/u/p/%1.ts").arg(c + 1);
                fields.tvgId = benchgen::guideChannelId(c);
                fields.streamId = QString::number(c + 1);
                live.append(Entry(Kind::live, QStringLiteral("Channel %1").arg(c + 1), QString(), fields));
            }
            await(store.saveLibrarySection(profile, Kind::live, live));
        }
        secret = std::make_unique<Secret>(*settings);
        await(secret->init(dir->path()));
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        await(AppStateTestAccess::loadCachedLibrary(*state, profile));
        await(AppStateTestAccess::useGuides(*state, profile));
        for (int i = 0; i < state->library().live().size(); ++i)
            rows.append(i);
    }

    std::unique_ptr<GuideTimeline> timeline() {
        AppState* s = state.get();
        auto view = std::make_unique<GuideTimeline>(
            [s](EntryList channels, qint64 from, qint64 to) { return s->guideWindow(std::move(channels), from, to); });
        view->setClock([]() { return kNow; });
        view->setDays(kDays, kDays);
        return view;
    }
};

World& world() {
    static World* w = new World();
    return *w;
}

// Counts the paints that show every row in sight with all its programmes for the time in sight.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const GuideTimeline& view) : _view(view) {}
    int complete = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && _view.sightComplete())
            ++complete;
        return false;
    }

private:
    const GuideTimeline& _view;
};

int rowsWithProgrammes(const GuideTimeline& view) {
    const auto [first, last] = view.visibleRows();
    int n = 0;
    for (int row = first; row >= 0 && row <= last; ++row)
        if (view.programmesOf(row) && !view.programmesOf(row)->isEmpty())
            ++n;
    return n;
}

void BM_TimelineOpen(benchmark::State& s) {
    World& w = world();
    int reads = 0;
    int filled = 0;
    for (auto _ : s) {
        std::unique_ptr<GuideTimeline> view = w.timeline();
        view->resize(kWindow);
        PaintCounter counter(*view);
        view->viewport()->installEventFilter(&counter);
        view->setChannels(w.state->library().live(), w.rows);
        view->show();
        while (counter.complete == 0)
            QCoreApplication::processEvents();
        s.PauseTiming();
        reads = view->loadsStarted();
        filled = rowsWithProgrammes(*view);
        view.reset();
        QCoreApplication::processEvents();
        s.ResumeTiming();
    }
    s.counters["reads"] = reads;
    s.counters["rowsWithProgrammes"] = filled;
}
BENCHMARK(BM_TimelineOpen)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TimelinePaint(benchmark::State& s) {
    World& w = world();
    std::unique_ptr<GuideTimeline> view = w.timeline();
    view->resize(kWindow);
    view->setChannels(w.state->library().live(), w.rows);
    view->show();
    while (view->loadsStarted() == 0 || view->loadsInFlight() != 0)
        QCoreApplication::processEvents();
    for (auto _ : s)
        view->viewport()->repaint();
    s.counters["rowsWithProgrammes"] = rowsWithProgrammes(*view);
}
BENCHMARK(BM_TimelinePaint)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TimelineScroll(benchmark::State& s) {
    World& w = world();
    std::unique_ptr<GuideTimeline> view = w.timeline();
    view->resize(kWindow);
    PaintCounter counter(*view);
    view->viewport()->installEventFilter(&counter);
    view->setChannels(w.state->library().live(), w.rows);
    view->show();
    while (view->loadsStarted() == 0 || view->loadsInFlight() != 0)
        QCoreApplication::processEvents();
    QScrollBar* down = view->verticalScrollBar();
    QScrollBar* across = view->horizontalScrollBar();
    const int before = view->loadsStarted();
    int step = 0;
    for (auto _ : s) {
        const int painted = counter.complete;
        if (step++ % 2 == 0)
            down->setValue(down->value() + down->pageStep() > down->maximum() ? 0 : down->value() + down->pageStep());
        else
            across->setValue(across->value() + 120 > across->maximum() ? 0 : across->value() + 120);
        // The step ends when the new screen is painted whole, whatever it had to read first.
        while (counter.complete == painted)
            QCoreApplication::processEvents();
    }
    s.counters["readsPerStep"] = double(view->loadsStarted() - before) / double(std::max(1, step));
    s.counters["rowsWithProgrammes"] = rowsWithProgrammes(*view);
}
BENCHMARK(BM_TimelineScroll)->UseRealTime()->Unit(benchmark::kMillisecond);

void printSummary(const bench::Medians& value) {
    std::printf("Summary (medians):\n");
    std::printf("  open to first painted screen: %.1f ms (target <= 100)\n", value("BM_TimelineOpen"));
    std::printf("  paint one screenful: %.2f ms (target <= 8)\n", value("BM_TimelinePaint"));
    std::printf("  scroll step with its reads: %.2f ms (target <= 16)\n", value("BM_TimelineScroll"));
}

} // namespace

const bench::Program program{
    {.application = bench::screenApplication, .before = [] { world(); }, .summary = printSummary}};
