// Process entry: start-up sequence, window bounds, crash hooks.
#include "app/application.h"
#include "app/frameless_resizer.h"
#include "app/root.h"
#include "app/widget_window_manager.h"
#include "core/platform/async.h"
#include "core/platform/config.h"
#include "core/platform/crash.h"
#include "core/platform/log.h"
#include "core/state/app_state.h"
#include "core/panel/panel_client.h"
#include "core/platform/platform.h"
#include "core/xtream/xtream_body.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "core/store/store.h"
#include "core/tmdb/tmdb_client.h"
#include "core/platform/window_saver.h"
#include "widgets/image_loader.h"

#include <QMessageBox>
#include <QPixmapCache>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <clocale>
#include <memory>

namespace {

constexpr int kImageCacheKiB = 256 * 1024;
constexpr int kFatalReportWaitMs = 3000;

// The long-lived objects of the run, built once here and handed to the screens. Members go in reverse
// order: the window and every screen in it first (they listen to the window manager and point at the
// state), then the bounds saver and the window manager, then the state, the database (its queued writes
// finish first), the key and the preferences.
struct Composition {
    QString supportDir;
    // Posters and logos: one loader for the run, with its disk cache in the support directory.
    std::unique_ptr<ImageLoader> images;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Store> store;
    std::unique_ptr<Secret> secret;
    std::unique_ptr<AppState> state;
    std::unique_ptr<WidgetWindowManager> windows;
    std::unique_ptr<WindowSaver> saver;
    std::unique_ptr<QWidget> window;
};

QCoro::Task<void> start(Composition& c) {
    QThread* uiThread = QThread::currentThread();
    // Preferences, window manager and support directory are prepared together.
    QFuture<Settings*> settingsLoad = QtConcurrent::run([uiThread]() {
        auto settings = Settings::load();
        settings->moveWithStoreTo(uiThread);
        return settings.release();
    });
    QFuture<QString> supportDirLookup = QtConcurrent::run([]() { return platform::supportDir(); });

    c.window = std::make_unique<QWidget>();
    c.windows = std::make_unique<WidgetWindowManager>(c.window.get());
    c.windows->ensureInitialized();

    c.supportDir = co_await supportDirLookup;
    c.settings.reset(co_await settingsLoad);

    Log::init(c.supportDir);
    Config::setCurrent(Config::fromFile(platform::joinPath(c.supportDir, QStringLiteral("kestrova.conf"))));
    Config::setViewerTmdbKey(c.settings->tmdbApiKey());
    TmdbClient::initDiskCache(c.supportDir);
    c.images = std::make_unique<ImageLoader>(platform::joinPath(c.supportDir, QStringLiteral("image_cache")));
    Log::write(QStringLiteral("app start; support dir = ") + c.supportDir);

    // The database and the password key, together; both before any screen exists.
    c.store = std::make_unique<Store>();
    c.secret = std::make_unique<Secret>(*c.settings);
    QCoro::Task<void> opening = c.store->open(platform::joinPath(c.supportDir, QStringLiteral("kestrova.db")));
    QCoro::Task<void> keying = c.secret->init(c.supportDir);
    co_await std::move(opening);
    co_await std::move(keying);

    std::optional<QRect> saved = parseBounds(c.settings->windowBounds());
    // Bounds left over from a screen that is gone would put the window out of reach.
    if (saved && !c.windows->touchesAnyScreen(*saved))
        saved.reset();

    auto* frame = new QVBoxLayout(c.window.get());
    frame->setContentsMargins(0, 0, 0, 0);
    c.state = std::make_unique<AppState>(c.settings.get(), c.store.get(), c.secret.get());
    frame->addWidget(new Root(c.settings.get(), c.state.get(), c.windows.get(), c.window.get()));
    c.window->setMouseTracking(true);
    new FramelessResizer(c.window.get());

    WindowOptions options;
    options.size = saved ? saved->size() : QSize(1280, 800);
    options.center = !saved;
    WidgetWindowManager* windows = c.windows.get();
    const bool maximized = c.settings->windowMaximized();
    windows->waitUntilReadyToShow(options, [windows, saved, maximized]() {
        if (saved)
            windows->setBounds(*saved);
        windows->show();
        // Over the normal bounds, so restoring gives them back.
        if (maximized)
            windows->maximize();
        windows->focus();
    });

    c.saver = std::make_unique<WindowSaver>(c.settings.get(), windows);
    windows->addListener(c.saver.get());
}

QCoro::Task<void> guardedStart(Composition& c) {
    try {
        co_await start(c);
    } catch (...) {
        const QString error = crash::describe(std::current_exception());
        const QString stack = crash::currentStack();
        Log::write(QStringLiteral("UNCAUGHT: ") + error + QLatin1Char('\n') + stack);
        crash::reportAndWait(error, stack, kFatalReportWaitMs);
        QMessageBox::critical(nullptr, QStringLiteral("Kestrova Player"),
                              QStringLiteral("Kestrova Player could not start.\n\n") + error);
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    platform::limitHeapsPerThread();
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova Player"));
    KestrovaApplication app(argc, argv);
    crash::setReporter(reportFatal);
    // libmpv needs the C numeric locale, after the toolkit has set its own.
    std::setlocale(LC_NUMERIC, "C");
    QPixmapCache::setCacheLimit(kImageCacheKiB);

    int status = 0;
    {
        Composition composition;
        runDetached(guardedStart(composition));
        status = app.exec();
    }
    // A download cut off by the exit may still hold a reader thread; it ends before the statics go.
    xtream_detail::BodyWorker::stopAll();
    Log::shutdown();
    return status;
}
