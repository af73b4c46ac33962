#pragma once

#include "fake_server.h"
#include "media_clips.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace player_test {

// Clips for the player tests, made once per test program: a 20-second HLS stream, a 2-second one
// that ends soon, and a 3-minute MP4, all tiny, with two audio languages and a subtitle track. No
// ffmpeg, no clips: the tests that need them fail, they are not skipped.
class MediaClips {
public:
    static MediaClips& instance() {
        static MediaClips clips;
        return clips;
    }
    bool ready() const { return _failure.empty(); }
    // Why the clips are missing; empty when they are there.
    const std::string& failure() const { return _failure; }
    QString dir() const { return _dir.path(); }
    QString shortDir() const { return _dir.filePath(QStringLiteral("short")); }

private:
    MediaClips() {
        if (!_dir.isValid()) {
            _failure = "no temporary folder for the clips";
            return;
        }
        if (!fake::haveFfmpeg()) {
            _failure = "ffmpeg is not on the PATH (scripts/setup installs it)";
            return;
        }
        fake::ClipSpec live;
        live.seconds = 20;
        fake::ClipSpec film;
        film.seconds = 180;
        film.fps = 5;
        fake::ClipSpec ending;
        ending.seconds = 2;
        if (!fake::makeHlsClip(_dir.path(), live) || !fake::makeMp4Clip(_dir.path(), film))
            _failure = "ffmpeg could not make the test clips";
        else if (!QDir().mkpath(shortDir()) || !fake::makeHlsClip(shortDir(), ending))
            _failure = "ffmpeg could not make the short clip";
    }
    QTemporaryDir _dir;
    std::string _failure;
};

// Serves the clips under "/media/" (and the short one under "/short/") of a server.
inline void serveClips(fake::FakeServer& server) {
    fake::serveMediaDirectory(server, "/media", MediaClips::instance().dir());
    fake::serveMediaDirectory(server, "/short", MediaClips::instance().shortDir());
}
inline QString hlsAddress(const fake::FakeServer& server) {
    return server.baseUrl() + QStringLiteral("/media/") + QLatin1String(fake::kHlsMaster);
}
inline QString mp4Address(const fake::FakeServer& server) {
    return server.baseUrl() + QStringLiteral("/media/") + QLatin1String(fake::kMp4Clip);
}
inline QString shortHlsAddress(const fake::FakeServer& server) {
    return server.baseUrl() + QStringLiteral("/short/") + QLatin1String(fake::kHlsMaster);
}

} // namespace player_test
