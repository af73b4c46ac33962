// Stand-alone fake services for the demo and for manual testing, on 127.0.0.1 only.
// Usage: kestrova-devserver [--port N]
#include "fake_server.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::cerr << "usage: kestrova-devserver [--port N]\n";
            return 2;
        }
    }
    fake::FakeServer server;
    server.get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    try {
        server.start(port);
    } catch (const std::exception& e) {
        std::cerr << "kestrova-devserver: " << e.what() << " (port " << port << ")\n";
        return 1;
    }
    std::cout << "kestrova-devserver listening on " << server.baseUrl().toStdString() << std::endl;
    installDemoProvider(server);
    installDemoPanel(server);
    installDemoTmdb(server);
    // The IP-location service the player asks for the viewer's country.
    server.get("/geo/country/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("DE\n", "text/plain");
    });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.stop();
    return 0;
}
