/*
 * Makes short test clips with the ffmpeg command-line program and serves such files over HTTP.
 * Both clip makers take the same path: write subs.srt into the target directory, build the shared
 * input and encoder arguments, append what their container needs, then run ffmpeg inside that
 * directory so that relative names resolve there. Serving is independent of making: a file is
 * opened when it is requested, so it may be written after the route is set up.
 */
#include "media_clips.h"

#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace fake {

namespace {

// Blocks until ffmpeg ends, for at most 300000 ms, which is five minutes. A program that cannot be
// started also ends up in the warning below, because waitForFinished then returns false.
bool runFfmpeg(const QString& dir, const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(dir);
    // ffmpeg's own messages go straight to the error output of the test process.
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // "-y" overwrites the output of an earlier run; without it ffmpeg would ask before replacing a
    // file.
    QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y")};
    all += arguments;
    ffmpeg.start(QStringLiteral("ffmpeg"), all);
    if (ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0)
        return true;
    // A clip that is not made fails the tests that need it; say why where they are read.
    qWarning("ffmpeg failed in %s: %s (exit code %d)", qPrintable(dir), qPrintable(ffmpeg.errorString()),
             ffmpeg.exitCode());
    return false;
}

// Two lines taking turns every five seconds, so a subtitle shows at almost any moment.
bool writeSubtitles(const QString& dir, int seconds) {
    // The name must match the subtitle input given in inputs().
    QFile subs(dir + QStringLiteral("/subs.srt"));
    if (!subs.open(QIODevice::WriteOnly))
        return false;
    // Hours, minutes, seconds and milliseconds as SRT wants them: 64800 ms becomes 00:01:04,800.
    const auto stamp = [](int ms) {
        return QStringLiteral("%1:%2:%3,%4")
            .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
            .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
            .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    };
    QString text;
    // For 12 seconds this gives cues starting at 0, 5000 and 10000 ms.
    for (int i = 0, start = 0; start < seconds * 1000; ++i, start += 5000) {
        // A cue lasts 4.8 seconds, leaving a gap of 200 ms, and is cut at the end of the clip:
        // with 12 seconds the last one ends at 12000, not 14800.
        const int end = std::min(start + 4800, seconds * 1000);
        text += QString::number(i + 1) + QLatin1Char('\n') + stamp(start) + QStringLiteral(" --> ") + stamp(end) +
                QLatin1Char('\n') +
                (i % 2 ? QStringLiteral("The second line of the demo") : QStringLiteral("Kestrova demo subtitle")) +
                QStringLiteral("\n\n");
    }
    // Zero seconds produce no cue, so nothing is written and the clip maker gives up before
    // starting ffmpeg.
    return subs.write(text.toUtf8()) > 0;
}

// The order of the inputs fixes the numbers in the "-map" options: 0 is the picture, 1 and 2 the
// tones, 3 the subtitles. The "-g" value puts a keyframe at least every two seconds (20 frames at
// 10 fps), which lets HLS cut its 2-second segments on time.
QStringList inputs(const ClipSpec& spec) {
    const QString seconds = QString::number(spec.seconds);
    QStringList in{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                       .arg(spec.width)
                       .arg(spec.height)
                       .arg(spec.fps)
                       .arg(seconds)};
    // The 440 Hz tone becomes the first audio track, labelled eng by the callers, and 660 Hz the
    // second, labelled ger.
    for (const char* tone : {"440", "660"})
        in += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("sine=frequency=%1:duration=%2").arg(QLatin1String(tone), seconds)};
    in += {QStringLiteral("-i"), QStringLiteral("subs.srt"), QStringLiteral("-map"), QStringLiteral("0:v"),
           QStringLiteral("-map"), QStringLiteral("1:a"), QStringLiteral("-map"), QStringLiteral("2:a"),
           QStringLiteral("-map"), QStringLiteral("3:s"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
           QStringLiteral("-preset"), QLatin1String(spec.preset), QStringLiteral("-pix_fmt"),
           QStringLiteral("yuv420p"), QStringLiteral("-g"), QString::number(spec.fps * 2), QStringLiteral("-c:a"),
           QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k")};
    return in;
}

} // namespace

bool haveFfmpeg() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

bool makeHlsClip(const QString& dir, const ClipSpec& spec) {
    if (!writeSubtitles(dir, spec.seconds))
        return false;
    QStringList args = inputs(spec);
    // "%v" becomes the variant's name, or its index if it has none, and "%03d" the segment number,
    // as in live_eng_000.ts. The stream numbers in the variant map count the mapped output
    // streams.
    args += QStringList{
        QStringLiteral("-c:s"), QStringLiteral("webvtt"), QStringLiteral("-metadata:s:s:0"),
        QStringLiteral("language=eng"), QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
        QStringLiteral("2"), QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"),
        QStringLiteral("-hls_segment_filename"), QStringLiteral("live_%v_%03d.ts"), QStringLiteral("-master_pl_name"),
        QLatin1String(kHlsMaster), QStringLiteral("-var_stream_map"),
        QStringLiteral("v:0,agroup:aud,sgroup:subs,s:0 a:0,agroup:aud,language:eng,name:eng,default:yes "
                       "a:1,agroup:aud,language:ger,name:ger"),
        QStringLiteral("live_%v.m3u8")};
    return runFfmpeg(dir, args);
}

bool makeMp4Clip(const QString& dir, const ClipSpec& spec) {
    if (!writeSubtitles(dir, spec.seconds))
        return false;
    QStringList args = inputs(spec);
    // The output name has to stay last, since ffmpeg applies the options before it to that file.
    // "+faststart" moves the index to the front, so playback can begin before the whole file is
    // read.
    args += QStringList{QStringLiteral("-c:s"), QStringLiteral("mov_text"), QStringLiteral("-metadata:s:a:0"),
                        QStringLiteral("language=eng"), QStringLiteral("-metadata:s:a:1"),
                        QStringLiteral("language=ger"), QStringLiteral("-metadata:s:s:0"),
                        QStringLiteral("language=eng"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                        QLatin1String(kMp4Clip)};
    return runFfmpeg(dir, args);
}

void serveMediaDirectory(FakeServer& server, const std::string& prefix, const QString& dir) {
    server.get(prefix + "/[A-Za-z0-9_.]+", [dir](const httplib::Request& req, httplib::Response& res) {
        // Keeps what follows the last slash: "/media/clip.mp4" gives "clip.mp4".
        const std::string name = req.path.substr(req.path.rfind('/') + 1);
        QFile file(dir + QLatin1Char('/') + QString::fromStdString(name));
        if (!file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        const auto endsWith = [&name](const char* suffix) {
            // The name must be longer than the suffix, so a file called just ".ts" keeps the
            // general type.
            const std::string s(suffix);
            return name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
        };
        const char* type = "application/octet-stream";
        if (endsWith(".m3u8"))
            type = "application/vnd.apple.mpegurl";
        else if (endsWith(".ts"))
            type = "video/mp2t";
        else if (endsWith(".vtt"))
            type = "text/vtt";
        else if (endsWith(".mp4"))
            type = "video/mp4";
        // Ranges are answered from the whole body, which seeking in the MP4 needs.
        res.set_content(file.readAll().toStdString(), type);
    });
}

} // namespace fake
