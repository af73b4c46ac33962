#pragma once

#include "fake_server.h"
#include "media_clips.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace player_test {

// Clips for the player tests, made once per test program: a 20-second HLS stream and a 3-minute MP4,
// both tiny, with two audio languages and a subtitle track.
class MediaClips {
public:
    static MediaClips& instance() {
        static MediaClips clips;
        return clips;
    }
    bool ready() const { return _ready; }
    QString dir() const { return _dir.path(); }

private:
    MediaClips() {
        if (!fake::haveFfmpeg() || !_dir.isValid())
            return;
        fake::ClipSpec live;
        live.seconds = 20;
        fake::ClipSpec film;
        film.seconds = 180;
        film.fps = 5;
        _ready = fake::makeHlsClip(_dir.path(), live) && fake::makeMp4Clip(_dir.path(), film);
    }
    QTemporaryDir _dir;
    bool _ready = false;
};

// Serves the clips under "/media/" of a server; the addresses of the two streams.
inline void serveClips(fake::FakeServer& server) {
    fake::serveMediaDirectory(server, "/media", MediaClips::instance().dir());
}
inline QString hlsAddress(const fake::FakeServer& server) {
    return server.baseUrl() + QStringLiteral("/media/") + QLatin1String(fake::kHlsMaster);
}
inline QString mp4Address(const fake::FakeServer& server) {
    return server.baseUrl() + QStringLiteral("/media/") + QLatin1String(fake::kMp4Clip);
}

#define REQUIRE_CLIPS()                                                                                    \
    do {                                                                                                   \
        if (!::player_test::MediaClips::instance().ready())                                                \
            GTEST_FAIL() << "ffmpeg could not make the test clips";                                        \
    } while (0)

} // namespace player_test
