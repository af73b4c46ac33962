// The demo management panel under "/panel": every PC that registers finds the demo playlist attached.
#include "fake_server.h"
#include "panel_routes.h"

#include <iostream>
#include <memory>

void installDemoPanel(fake::FakeServer& server) {
    // Kept for the life of the process, like the server itself.
    static std::unique_ptr<fake::FakePanel> panel = std::make_unique<fake::FakePanel>(server, "/panel");
    fake::PanelPlaylistRecord demo;
    demo.name = "Demo";
    demo.username = "demo";
    demo.password = "demo";
    panel->setWelcomePlaylists({demo});
    panel->setVersion("0.1.0", server.baseUrl().toStdString() + "/downloads", "");
    std::cout << "panel: " << panel->baseUrl().toStdString() << " (panelBase)" << std::endl;
}
