// Playable clips for the demo account: an HLS stream with two audio languages and a subtitle track
// for channels and catch-up, an MP4 for films and episodes. Made once, then reused from the cache.
#include "demo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <iostream>
#include <sstream>
#include <vector>

namespace {

const QString kHlsMaster = QStringLiteral("live.m3u8");
const QString kClip = QStringLiteral("clip.mp4");

bool runFfmpeg(const QString& dir, const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(dir);
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y")};
    all += arguments;
    ffmpeg.start(QStringLiteral("ffmpeg"), all);
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

QStringList testInputs(int tracks) {
    QStringList in{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=1280x720:rate=25:duration=10")};
    const char* tones[] = {"440", "660"};
    for (int t = 0; t < tracks; ++t)
        in += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("sine=frequency=%1:duration=10").arg(QLatin1String(tones[t]))};
    return in;
}

bool makeHls(const QString& dir) {
    QFile subs(dir + QStringLiteral("/subs.srt"));
    if (!subs.open(QIODevice::WriteOnly))
        return false;
    subs.write("1\n00:00:00,500 --> 00:00:04,500\nKestrova demo subtitle\n\n"
               "2\n00:00:05,000 --> 00:00:09,500\nThe second line of the demo\n");
    subs.close();
    QStringList args = testInputs(2);
    args += QStringList{
        QStringLiteral("-i"), QStringLiteral("subs.srt"), QStringLiteral("-map"), QStringLiteral("0:v"),
        QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("2:a"),
        QStringLiteral("-map"), QStringLiteral("3:s"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
        QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
        QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-c:a"), QStringLiteral("aac"),
        QStringLiteral("-b:a"), QStringLiteral("96k"), QStringLiteral("-c:s"), QStringLiteral("webvtt"),
        QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=eng"), QStringLiteral("-f"),
        QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("2"), QStringLiteral("-hls_playlist_type"),
        QStringLiteral("vod"), QStringLiteral("-hls_segment_filename"), QStringLiteral("live_%v_%03d.ts"),
        QStringLiteral("-master_pl_name"), kHlsMaster, QStringLiteral("-var_stream_map"),
        QStringLiteral("v:0,agroup:aud,sgroup:subs,s:0 a:0,agroup:aud,language:eng,name:eng,default:yes "
                       "a:1,agroup:aud,language:ger,name:ger"),
        QStringLiteral("live_%v.m3u8")};
    return runFfmpeg(dir, args);
}

bool makeClip(const QString& dir) {
    // Same tracks as the stream, embedded, since not every HLS reader picks up subtitle renditions.
    QStringList args = testInputs(2);
    args += QStringList{QStringLiteral("-i"), QStringLiteral("subs.srt"), QStringLiteral("-map"), QStringLiteral("0:v"),
                        QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("2:a"),
                        QStringLiteral("-map"), QStringLiteral("3:s"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                        QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"),
                        QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                        QStringLiteral("96k"), QStringLiteral("-c:s"), QStringLiteral("mov_text"),
                        QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=eng"),
                        QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=ger"),
                        QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=eng"),
                        QStringLiteral("-movflags"), QStringLiteral("+faststart"), kClip};
    return runFfmpeg(dir, args);
}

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
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
            std::cout << "media: no ffmpeg on PATH, streams answer with stand-in bytes" << std::endl;
            return false;
        }
        std::cout << "media: making the demo clips in " << mediaDir << " ..." << std::endl;
        // A half-made set from an interrupted run is made again from scratch.
        QDir(dir).removeRecursively();
        if (!QDir().mkpath(dir) || !makeHls(dir) || !makeClip(dir)) {
            std::cout << "media: ffmpeg failed, streams answer with stand-in bytes" << std::endl;
            QDir(dir).removeRecursively();
            return false;
        }
    }

    server.get("/demo/media/[A-Za-z0-9_.]+", [dir](const httplib::Request& req, httplib::Response& res) {
        QFile file(dir + QLatin1Char('/') + QString::fromStdString(req.path.substr(req.path.rfind('/') + 1)));
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        const std::string name = req.path;
        const char* type = "application/octet-stream";
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".m3u8") == 0)
            type = "application/vnd.apple.mpegurl";
        else if (name.size() > 3 && name.compare(name.size() - 3, 3, ".ts") == 0)
            type = "video/mp2t";
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vtt") == 0)
            type = "text/vtt";
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mp4") == 0)
            type = "video/mp4";
        // Ranges are answered by the server from the whole body, which seeking in the MP4 needs.
        res.set_content(file.readAll().toStdString(), type);
    });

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
    std::cout << "media: " << mediaDir << " (channels and catch-up: HLS, eng/ger audio, subtitles; films and "
              << "episodes: MP4)" << std::endl;
    return true;
}
