#pragma once

#include "fake_server.h"

#include <QString>

#include <string>

namespace fake {

// Synthetic clips made with ffmpeg: a test picture, one sine tone per audio track, English subtitles.
struct ClipSpec {
    int width = 160;
    int height = 90;
    int fps = 10;
    int seconds = 20;
    // Encoder speed preset; tests favour speed, the demo picture quality.
    const char* preset = "ultrafast";
};

bool haveFfmpeg();

// HLS in `dir`: master "live.m3u8", a video variant with a WebVTT subtitle group and two audio
// renditions (eng, ger), 2-second segments.
bool makeHlsClip(const QString& dir, const ClipSpec& spec);
inline const char* const kHlsMaster = "live.m3u8";

// MP4 "clip.mp4" in `dir`: H.264, two AAC tracks (eng, ger) and a mov_text subtitle track (eng).
bool makeMp4Clip(const QString& dir, const ClipSpec& spec);
inline const char* const kMp4Clip = "clip.mp4";

// Serves the files of `dir` under "<prefix>/<name>" with their media types (ranges answered).
void serveMediaDirectory(FakeServer& server, const std::string& prefix, const QString& dir);

} // namespace fake
