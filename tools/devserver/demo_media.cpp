// Playable clips for the demo account: an HLS stream with two audio languages and a subtitle track
// for channels and catch-up, an MP4 for films and episodes. Made once, then reused from the cache.
#include "demo.h"
#include "media_clips.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <iostream>
#include <sstream>
#include <vector>

namespace {

const QString kHlsMaster = QString::fromLatin1(fake::kHlsMaster);
const QString kClip = QString::fromLatin1(fake::kMp4Clip);

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::stringstream in(path.substr(1));
    for (std::string part; std::getline(in, part, '/');)
        parts.push_back(part);
    return parts;
}

} // namespace

std::string defaultDemoMediaDir() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return (cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : cache).toStdString() + "/kestrova-demo";
}

bool installDemoMedia(fake::FakeServer& server, const std::string& mediaDir) {
    const QString dir = QString::fromStdString(mediaDir);
    const bool ready = QFileInfo::exists(dir + QLatin1Char('/') + kHlsMaster) &&
                       QFileInfo::exists(dir + QLatin1Char('/') + kClip);
    if (!ready) {
        if (!fake::haveFfmpeg()) {
            std::cout << "media: no ffmpeg on PATH, streams answer with stand-in bytes" << std::endl;
            return false;
        }
        std::cout << "media: making the demo clips in " << mediaDir << " ..." << std::endl;
        // A half-made set from an interrupted run is made again from scratch.
        QDir(dir).removeRecursively();
        fake::ClipSpec spec;
        spec.width = 1280;
        spec.height = 720;
        spec.fps = 25;
        spec.seconds = 10;
        spec.preset = "veryfast";
        if (!QDir().mkpath(dir) || !fake::makeHlsClip(dir, spec) || !fake::makeMp4Clip(dir, spec)) {
            std::cout << "media: ffmpeg failed, streams answer with stand-in bytes" << std::endl;
            QDir(dir).removeRecursively();
            return false;
        }
    }

    fake::serveMediaDirectory(server, "/demo/media", dir);

    // Registered after the provider's own stream routes, so these win; the account is still checked.
    auto redirect = [](bool timeshift) {
        return [timeshift](const httplib::Request& req, httplib::Response& res) {
            const std::vector<std::string> parts = split(req.path);
            if (parts.size() != (timeshift ? 6u : 4u)) {
                res.status = 404;
                res.set_content("<html><body>404 Not Found</body></html>", "text/html");
                return;
            }
            if (parts[1] != "demo" || parts[2] != "demo") {
                res.status = 401;
                res.set_content("<html><body>401 Unauthorized</body></html>", "text/html");
                return;
            }
            const bool live = timeshift || parts[0] == "live";
            res.set_redirect(live ? "/demo/media/live.m3u8" : "/demo/media/clip.mp4", 302);
        };
    };
    server.get("/(live|movie|series)/.+", redirect(false));
    server.get("/timeshift/.+", redirect(true));
    // The catch-up playlist's channels, live and from their archive alike.
    server.get("/ch/.+", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/demo/media/live.m3u8", 302);
    });
    std::cout << "media: " << mediaDir << " (channels and catch-up: HLS, eng/ger audio, subtitles; films and "
              << "episodes: MP4)" << std::endl;
    return true;
}
