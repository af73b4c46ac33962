// The demo provider: one account ("demo" / "demo") with a small generated catalogue.
#include "fake_server.h"
#include "provider_routes.h"

#include <iostream>
#include <memory>

void installDemoProvider(fake::FakeServer& server) {
    // Kept for the life of the process, like the server itself.
    static std::shared_ptr<fake::FakeProvider> provider =
        fake::installProvider(server, "demo", "demo", {}, 120, 400, 60);
    std::cout << "provider: " << server.baseUrl().toStdString() << "/player_api.php (demo / demo)"
              << std::endl;
    std::cout << "guide: " << server.baseUrl().toStdString()
              << "/xmltv.php?username=demo&password=demo (gzip; named in the playlist's url-tvg)" << std::endl;
    std::cout << "M3U playlist: " << server.baseUrl().toStdString()
              << "/playlist.m3u (Playlists > Add M3U playlist; its header names the guide)" << std::endl;
    std::cout << "M3U playlist with catch-up: " << server.baseUrl().toStdString()
              << "/catchup.m3u (the same channels and guide; past programmes replay from the player's list)"
              << std::endl;
}
