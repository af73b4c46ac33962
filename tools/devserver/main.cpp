// Stand-alone fake services for the demo and for manual testing, on 127.0.0.1 only.
// Usage: kestrova-devserver [--port N] [--demo [--media-dir DIR]]
// --demo: the full-size catalogue with pictures and, when ffmpeg is present, playable clips.
#include "demo.h"
#include "fake_server.h"

#include <QGuiApplication>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
} // namespace

void installDemoProvider(fake::FakeServer& server);
void installDemoPanel(fake::FakeServer& server);
void installDemoTmdb(fake::FakeServer& server);

int main(int argc, char** argv) {
    int port = 8470;
    bool demo = false;
    std::string mediaDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--demo") == 0) {
            demo = true;
        } else if (std::strcmp(argv[i], "--media-dir") == 0 && i + 1 < argc) {
            mediaDir = argv[++i];
        } else {
            std::cerr << "usage: kestrova-devserver [--port N] [--demo [--media-dir DIR]]\n";
            return 2;
        }
    }
    // Pictures are drawn with fonts, which need a GUI application even without a screen.
    std::unique_ptr<QGuiApplication> gui;
    if (demo) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        gui = std::make_unique<QGuiApplication>(argc, argv);
    }
    fake::FakeServer server;
    try {
        server.start(port);
    } catch (const std::exception& e) {
        std::cerr << "kestrova-devserver: " << e.what() << " (port " << port << ")\n";
        return 1;
    }
    std::cout << "kestrova-devserver listening on " << server.baseUrl().toStdString() << std::endl;
    if (demo) {
        installDemoCatalogue(server);
        installDemoMedia(server, mediaDir.empty() ? defaultDemoMediaDir() : mediaDir);
    } else {
        installDemoProvider(server);
    }
    installDemoPanel(server);
    installDemoTmdb(server);
    // The IP-location service the player asks for the viewer's country.
    server.get("/geo/country/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("DE\n", "text/plain");
    });
    // Answers only once every service above is in place: scripts wait for it before starting the player.
    server.get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.stop();
    return 0;
}
