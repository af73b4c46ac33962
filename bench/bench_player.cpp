// Channel switching in the player against a bare libmpv handle, over HLS clips served on 127.0.0.1.
//   BM_ZapToFirstFrame     a switch in the player page (its engine with all its options, software
//                          surface) until the new channel's first frame is drawn
//   BM_BareMpvFirstFrame   the same stream loaded into a bare libmpv handle drawing into the same
//                          kind of surface
//   BM_FiftyZaps           resident memory after 50 switches against after the first
//                          (counter rss_growth_pct)
// Run: build/bench/bench_player --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "bench_main.h"
#include "core/state/app_state.h"
#include "core/platform/async.h"
#include "core/platform/config.h"
#include "core/platform/log.h"
#include "core/platform/platform.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "fake_server.h"
#include "media_clips.h"
#include "fake_windows.h"
#include "player/mpv_engine.h"
#include "player/player_view.h"
#include "player/video_surface.h"
#include "provider_routes.h"
#include "test_env.h"
#include "theme/app_theme.h"
#include "screen_application.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <mpv/client.h>
#include <mpv/render.h>

#include <unistd.h>

#include <atomic>
#include <clocale>
#include <fstream>
#include <memory>
#include <vector>


namespace {

using testing_support::await;
using testing_support::waitUntil;

// Gives the paths /ch0 to /ch3 and the length of the cycle in the bare run.
constexpr int kChannels = 4;
// Shared by the player page and the bare handle, so both draw the same number of pixels.
const QSize kSurface(640, 360);

// The provider, the clips and a signed-in state, made once.
struct World {
    // Members are destroyed in reverse order, so the directories, declared first, are removed
    // last, after the server, settings and store that use them.
    QTemporaryDir support;
    QTemporaryDir media;
    fake::FakeServer server;
    std::shared_ptr<fake::FakeProvider> provider;
    std::unique_ptr<Settings> settings;
    Store store;
    std::unique_ptr<Secret> secret;
    std::unique_ptr<AppState> state;
    testing_support::FakeWindows windows;
    bool ready = false;

    // AppState was given plain pointers to the settings, store and secret, so it goes first, while
    // they are all alive. The log closes after it.
    ~World() {
        state.reset();
        Log::shutdown();
    }
    World() {
        windows.bounds = QRect(0, 0, 1280, 800);
        server.start();
        provider = fake::installProvider(server, "alice", "secret", {}, kChannels, 1, 1);
        fake::ClipSpec spec;
        spec.seconds = 30;
        // On this return ready stays false and settings, secret and state stay null, so each
        // benchmark tests ready before it touches them.
        if (!fake::haveFfmpeg() || !fake::makeHlsClip(media.path(), spec))
            return;
        // The channels are the same clip under different addresses, so a switch opens a new stream
        // while the content to decode stays equal.
        for (int i = 0; i < kChannels; ++i)
            fake::serveMediaDirectory(server, "/ch" + std::to_string(i), media.path());
        Log::init(support.path());
        settings = testing_support::isolatedSettings(support.path());
        settings->setReduceMotion(true);
        // Each step is awaited before the next: the store is open and the secret initialised
        // before the state receives them and signs in.
        await(store.open(support.filePath(QStringLiteral("kestrova.db"))));
        secret = std::make_unique<Secret>(*settings);
        await(secret->init(support.path()));
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        await(state->loginAndLoad(server.baseUrl(), QStringLiteral("secret"), QStringLiteral("alice")));
        ready = true;
    }
    QString channelAddress(int i) const {
        return server.baseUrl() + QStringLiteral("/ch%1/").arg(i) + QLatin1String(fake::kHlsMaster);
    }
    // Names count from one and paths from zero, so "Channel 1" plays from /ch0/.
    QList<Entry> channels() const {
        QList<Entry> list;
        for (int i = 0; i < kChannels; ++i) {
            EntryFields fields;
            fields.url = channelAddress(i);
            list.append(Entry(Kind::live, QStringLiteral("Channel %1").arg(i + 1), {}, fields));
        }
        return list;
    }
};

// Holding the world in a resettable slot lets the program destroy it at a chosen moment; a plain
// static object would live until the process exits.
std::unique_ptr<World>& worldSlot() {
    static std::unique_ptr<World> w;
    return w;
}

World& world() {
    auto& w = worldSlot();
    if (!w)
        w = std::make_unique<World>();
    return *w;
}

// The second field of statm is the resident size in pages; the first is read only to get past it.
// With 4096-byte pages each counts as 4 KiB, so 25,000 pages give 100,000. The result stays 0 if
// the file cannot be read.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One player page on the first channel, playing.
struct Page {
    std::unique_ptr<PlayerView> view;
    // Borrowed from the view, which owns the widget, so it must not be used after view.reset().
    SoftwareVideoSurface* surface = nullptr;
    double loadedMs = 0;

    Page() {
        World& w = world();
        PlayerRequest request;
        request.channels = w.channels();
        request.entry = request.channels.front();
        request.channelIndex = 0;
        PlayerSetup setup;
        setup.softwareSurface = true;
        view = std::make_unique<PlayerView>(std::move(request), w.state.get(), w.settings.get(), &w.windows,
                                            nullptr, setup);
        view->resize(kSurface);
        view->show();
        // The cast yields the software surface only because the setup above asked for one; zapMs
        // connects to this pointer.
        surface = qobject_cast<SoftwareVideoSurface*>(view->surface()->widget());
        // Waits for a drawn frame, so that the first measured switch leaves a channel that is
        // already playing.
        waitUntil([&]() { return view->surface()->framesRendered() > 0; }, 20000);
    }
    ~Page() {
        view->closePlayer();
        view.reset();
        testing_support::spin(50);
    }

    // One switch to the next channel; the time until its first frame, or -1 when none came.
    double zapMs() {
        MpvEngine* engine = view->session()->engine();
        bool loaded = false;
        bool drawn = false;
        QElapsedTimer clock;
        // A blocking loop, as the program's own: a polling wait would take a core from the engine.
        QEventLoop loop;
        double ms = -1;
        // Connected before the switch starts, so the signal cannot be missed.
        QMetaObject::Connection onLoaded = QObject::connect(engine, &MpvEngine::fileLoaded, [&]() {
            loaded = true;
            loadedMs = clock.nsecsElapsed() / 1e6;
        });
        QMetaObject::Connection onFrame = QObject::connect(surface, &SoftwareVideoSurface::frameRendered, [&]() {
            // The old channel may still draw after the switch has begun, so a frame counts only
            // once the new file is loaded, and only the first such frame stops the clock.
            if (loaded && !drawn) {
                drawn = true;
                ms = clock.nsecsElapsed() / 1e6;
                loop.quit();
            }
        });
        // With the loop as context object, the timer call is dropped when the loop is destroyed,
        // so a timeout left over from one switch cannot reach a later one. If it fires, ms is
        // still -1.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        // Started before the request, so the session's own work for the switch is part of the
        // figure.
        clock.start();
        runDetached(view->session()->zap(1));
        loop.exec();
        const bool ok = drawn;
        // Both lambdas hold references to locals of this call. Left connected, the next signal
        // would write into a stack frame that is gone.
        QObject::disconnect(onLoaded);
        QObject::disconnect(onFrame);
        return ok ? ms : -1;
    }
};

void BM_ZapToFirstFrame(benchmark::State& st) {
    if (!world().ready) {
        st.SkipWithError("ffmpeg could not make the clips");
        return;
    }
    // Made outside the loop, so opening the page is not timed and each pass switches on from the
    // channel the last one reached.
    Page page;
    for (auto _ : st) {
        const double ms = page.zapMs();
        if (ms < 0) {
            st.SkipWithError("no frame after a switch");
            return;
        }
        st.SetIterationTime(ms / 1000.0);
        // The 10 is the iteration count registered below: ten passes of 80 ms add 8 each and end
        // at the mean, 80. Change both together.
        st.counters["loaded_ms"] += page.loadedMs / 10;
    }
}
BENCHMARK(BM_ZapToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A bare handle: no options but the video output for the render interface, drawing in software at
// the same size; the clock runs from the load command to the first frame of the new file.
class BareMpv {
public:
    BareMpv() : _handle(mpv_create()) {
        // This output makes mpv draw through the render context created below and not open a
        // window of its own.
        mpv_set_option_string(_handle, "vo", "libmpv");
        mpv_initialize(_handle);
        char api[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_create(&_render, _handle, params);
        // mpv may call this from one of its own threads and forbids calling its API from inside,
        // so the callback only raises an atomic flag; loadMs does the drawing on its own thread.
        mpv_render_context_set_update_callback(
            _render, [](void* self) { static_cast<BareMpv*>(self)->_update = true; }, this);
        // Four bytes per pixel: 640 x 360 x 4 is 921,600 bytes.
        _pixels.resize(size_t(kSurface.width()) * size_t(kSurface.height()) * 4);
    }
    ~BareMpv() {
        // libmpv requires the render context to be freed before the handle it was created from.
        mpv_render_context_free(_render);
        mpv_terminate_destroy(_handle);
    }

    double loadMs(const QString& address) {
        const QByteArray url = address.toUtf8();
        const char* command[] = {"loadfile", url.constData(), nullptr};
        QElapsedTimer clock;
        clock.start();
        // Queued without waiting, so the loop below is already serving events and frames while the
        // file opens.
        mpv_command_async(_handle, 0, command);
        bool loaded = false;
        while (clock.elapsed() < 20000) {
            // Returns after at most a millisecond even without an event, so a raised frame flag is
            // noticed soon.
            mpv_event* event = mpv_wait_event(_handle, 0.001);
            if (event->event_id == MPV_EVENT_FILE_LOADED) {
                loaded = true;
                loadedMs = clock.nsecsElapsed() / 1e6;
            }
            // The flag is cleared before mpv is asked for the reason, so an update arriving in
            // between raises it again and is not lost.
            if (_update.exchange(false) && (mpv_render_context_update(_render) & MPV_RENDER_UPDATE_FRAME)) {
                // Frames are drawn before the load event too, which takes leftovers of the
                // previous file out of the way, but they do not end the measurement.
                _draw();
                if (loaded)
                    return clock.nsecsElapsed() / 1e6;
            }
        }
        return -1;
    }

private:
    void _draw() {
        int size[2] = {kSurface.width(), kSurface.height()};
        char format[] = "rgb0";
        // Bytes from one row to the next: 640 x 4 = 2560, as rgb0 has a padding byte after each
        // three colours. The parameters hold pointers to these locals, which therefore have to
        // live until the render call returns.
        size_t stride = size_t(kSurface.width()) * 4;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, _pixels.data()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(_render, params);
    }

    mpv_handle* _handle;
    mpv_render_context* _render = nullptr;
    std::atomic<bool> _update{false};
    std::vector<unsigned char> _pixels;

public:
    double loadedMs = 0;
};

void BM_BareMpvFirstFrame(benchmark::State& st) {
    if (!world().ready) {
        st.SkipWithError("ffmpeg could not make the clips");
        return;
    }
    BareMpv bare;
    int channel = 0;
    // An untimed first load, so that each timed one replaces a file already opened, as a switch in
    // the player does.
    bare.loadMs(world().channelAddress(channel));
    for (auto _ : st) {
        // Runs 1, 2, 3, 0 and round again, so the address differs from the one playing.
        channel = (channel + 1) % kChannels;
        const double ms = bare.loadMs(world().channelAddress(channel));
        if (ms < 0) {
            st.SkipWithError("no frame after a load");
            return;
        }
        st.SetIterationTime(ms / 1000.0);
        st.counters["loaded_ms"] += bare.loadedMs / 10;
    }
}
BENCHMARK(BM_BareMpvFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);


void BM_FiftyZaps(benchmark::State& st) {
    if (!world().ready) {
        st.SkipWithError("ffmpeg could not make the clips");
        return;
    }
    for (auto _ : st) {
        Page page;
        // The first switch is made before the baseline is read, so memory that it takes once does
        // not count as growth. The 49 in the loop bring the total to 50.
        page.zapMs();
        const long first = residentKiB();
        for (int i = 1; i < 50; ++i) {
            if (page.zapMs() < 0) {
                st.SkipWithError("no frame after a switch");
                return;
            }
            if (i == 10 || i == 25)
                st.counters[i == 10 ? "rss_10_kib" : "rss_25_kib"] = double(residentKiB());
        }
        const long last = residentKiB();
        st.counters["rss_first_kib"] = double(first);
        st.counters["rss_after_50_kib"] = double(last);
        // Relative to the first reading: from 200,000 to 210,000 KiB is 5.
        st.counters["rss_growth_pct"] = 100.0 * double(last - first) / double(first);
    }
}
BENCHMARK(BM_FiftyZaps)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

const bench::Program program{{
    .application = bench::screenApplication,
    .programHeaps = true,
    .before = [] { world(); },
    // The state, the database thread and the server go while the application still exists.
    .after = [] { worldSlot().reset(); },
}};
