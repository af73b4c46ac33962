#pragma once

#include "app_world.h"
#include "core/platform/power.h"
#include "fake_windows.h"
#include "player/mpv_engine.h"
#include "player/player_controls.h"
#include "player/player_layers.h"
#include "player/player_view.h"
#include "player/video_surface.h"
#include "player_media.h"
#include "theme/app_theme.h"
#include "widgets/context_menu.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace player_test {

// A signed-in account, the test clips on the same server, and a player page opened on request.
class PlayerWorld : public testing_support::AppWorld {
protected:
    void SetUp() override {
        ASSERT_TRUE(MediaClips::instance().ready()) << MediaClips::instance().failure();
        openWorld("alice", "secret", 3, 2, 1, 0);
        serveClips(server);
        for (int i = 0; i < 5; ++i)
            fake::serveMediaDirectory(server, "/ch" + std::to_string(i), MediaClips::instance().dir());
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        state->providerTimeoutMs = 5000;
        state->providerListTimeoutMs = 5000;
        testing_support::await(state->loginAndLoad(server.baseUrl(), "secret", "alice"));
        applyTheme(*qApp, paletteFor(kDefaultThemeId), 1.0, true);
        settings->setReduceMotion(true);
    }
    void TearDown() override {
        views.clear();
        testing_support::runDeferredDeletes();
        // The engines shut down on workers; they are gone before the world is.
        QThreadPool::globalInstance()->waitForDone();
        closeWorld();
    }

    static Entry entry(Kind kind, const QString& name, const QString& url) {
        EntryFields fields;
        fields.url = url;
        return Entry(kind, name, {}, fields);
    }
    Entry film() const { return entry(Kind::movie, "Test Film", mp4Address(server)); }
    Entry channel(int i) const {
        return entry(Kind::live, QStringLiteral("Channel %1").arg(i + 1),
                     server.baseUrl() + QStringLiteral("/ch%1/").arg(i) + QLatin1String(fake::kHlsMaster));
    }
    QList<Entry> channels(int n) const {
        QList<Entry> list;
        for (int i = 0; i < n; ++i)
            list.append(channel(i));
        return list;
    }
    // A stream that always fails: the server answers 404.
    Entry deadChannel(const QString& name = "Dead Channel") const {
        return entry(Kind::live, name, server.baseUrl() + "/dead/live.m3u8");
    }

    static PlayerTimings fast() {
        PlayerTimings t;
        t.retryWaitStepMs = 100;
        t.probeTimeoutMs = 2000;
        t.fadeMs = 0;
        return t;
    }

    PlayerView* open(PlayerRequest request, PlayerTimings timings = fast(), bool softwareSurface = true) {
        PlayerSetup setup;
        setup.timings = timings;
        setup.softwareSurface = softwareSurface;
        views.push_back(std::make_unique<PlayerView>(std::move(request), state.get(), settings.get(), &windows,
                                                     nullptr, setup));
        PlayerView* view = views.back().get();
        view->resize(640, 360);
        view->show();
        view->activateWindow();
        view->setFocus();
        return view;
    }
    // A page inside a window of other widgets, as the shell shows it; the window owns it.
    PlayerView* openIn(QWidget* window, PlayerRequest request, PlayerTimings timings = fast()) {
        PlayerSetup setup;
        setup.timings = timings;
        setup.softwareSurface = true;
        auto* view = new PlayerView(std::move(request), state.get(), settings.get(), &windows, nullptr, setup, window);
        view->setGeometry(window->rect());
        view->show();
        view->setFocus();
        return view;
    }
    PlayerView* open(const Entry& e, qint64 resumeMs = 0, PlayerTimings timings = fast()) {
        PlayerRequest request;
        request.entry = e;
        request.resumeMs = resumeMs;
        return open(std::move(request), timings);
    }

    static bool waitPlaying(PlayerView* view, double beyond = 0.3, int timeoutMs = 20000) {
        return testing_support::waitUntil(
            [&]() { return view->session()->position() > beyond && view->surface()->framesRendered() > 0; },
            timeoutMs);
    }
    // Requests the engine made for a path (the probe introduces itself as a browser).
    int engineHits(const std::string& path) const {
        int n = 0;
        for (const fake::RecordedRequest& r : server.requests()) {
            const auto agent = r.headers.find("User-Agent");
            if (r.path == path && (agent == r.headers.end() || agent->second.find("Chrome") == std::string::npos))
                ++n;
        }
        return n;
    }
    int probeHits(const std::string& path) const {
        int n = 0;
        for (const fake::RecordedRequest& r : server.requests()) {
            const auto agent = r.headers.find("User-Agent");
            if (r.path == path && agent != r.headers.end() && agent->second.find("Chrome") != std::string::npos)
                ++n;
        }
        return n;
    }
    static void key(PlayerView* view, int k) { QTest::keyClick(view, Qt::Key(k)); }
    // A stream error as the engine reports it.
    static void engineError(PlayerView* view) {
        emit view->session()->engine()->logMessage(QStringLiteral("stream"), QStringLiteral("error"),
                                                   QStringLiteral("Failed to open x"));
    }
    // A key as the viewer presses it: to whatever has the keyboard focus.
    static void keyToFocus(QWidget* window, int k) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, Qt::Key(k));
    }
    // A click or a move at a point of the page, delivered as the window would: to the widget under it.
    static QWidget* under(QWidget* page, QPoint at) {
        // What the viewer sees is laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* target = page->childAt(at);
        return target ? target : page;
    }
    static void clickAt(QWidget* page, QPoint at) {
        QWidget* target = under(page, at);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(page, at));
    }
    // (QTest moves the platform cursor instead, which reaches whichever test window lies there.)
    static void moveAt(QWidget* page, QPoint at) {
        QWidget* target = under(page, at);
        const QPointF local = target->mapFrom(page, at);
        QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    static QPoint centreOf(QWidget* page, QWidget* widget) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return widget->mapTo(page, widget->rect().center());
    }

    testing_support::FakeWindows windows{QRect(100, 80, 1280, 800)};
    std::vector<std::unique_ptr<PlayerView>> views;
};

} // namespace player_test
