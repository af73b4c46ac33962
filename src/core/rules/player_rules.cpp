/*
 * Turns entries, playback preferences and account data into plain values for a video player:
 * engine settings, addresses, display texts, stepped numbers and error messages. The functions
 * keep no changing state; their statics are constant tables. Engine setup comes in two parts,
 * engineOptions for creation and engineProperties once the engine runs, the latter formatting
 * subtitle values through subScaleText, mpvColor and subBackAlpha. On a failure, failureMessage
 * looks up the text that failureKey chooses, while failureHint consults connectionLimitReached,
 * which reads the provider's texts through connectionCount.
 */
#include "core/rules/player_rules.h"

#include "core/i18n/lang.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace player {

EngineSettings engineOptions(bool live, const QString& cacheDir) {
    // 16 MiB for live, 64 MiB otherwise. The same figure limits the data read ahead and the data
    // kept behind, so the two together may reach twice that amount.
    const QString buffer = live ? QStringLiteral("16777216") : QStringLiteral("67108864");
    const QString yes = QStringLiteral("yes");
    const QString no = QStringLiteral("no");
    // A list of pairs rather than a map, so the settings keep the order written here. The square
    // brackets in the demuxer options are mpv's quoting: without them the commas between protocols
    // would be read as separators between options.
    return {
        {QStringLiteral("title"), QStringLiteral("Kestrova Player")},
        {QStringLiteral("demuxer-max-bytes"), buffer},
        {QStringLiteral("demuxer-max-back-bytes"), buffer},
        {QStringLiteral("demuxer-lavf-o"),
         QStringLiteral("seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
                        "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]")},
        {QStringLiteral("idle"), yes},
        {QStringLiteral("pause"), yes},
        {QStringLiteral("keep-open"), yes},
        {QStringLiteral("cache"), yes},
        {QStringLiteral("cache-on-disk"), yes},
        // Without a directory the engine cannot keep its cache on disk.
        {QStringLiteral("cache-dir"), cacheDir},
        {QStringLiteral("network-timeout"), QStringLiteral("5")},
        {QStringLiteral("hr-seek"), yes},
        {QStringLiteral("hr-seek-framedrop"), no},
        {QStringLiteral("scale"), QStringLiteral("bilinear")},
        {QStringLiteral("dscale"), QStringLiteral("bilinear")},
        {QStringLiteral("dither"), no},
        {QStringLiteral("correct-downscaling"), no},
        {QStringLiteral("linear-downscaling"), no},
        {QStringLiteral("sigmoid-upscaling"), no},
        {QStringLiteral("hdr-compute-peak"), no},
        {QStringLiteral("audio-display"), no},
        {QStringLiteral("subs-fallback"), yes},
        {QStringLiteral("subs-with-matching-audio"), yes},
        {QStringLiteral("osc"), no},
        {QStringLiteral("osd-level"), QStringLiteral("0")},
        {QStringLiteral("sub-ass"), no},
        {QStringLiteral("sub-visibility"), no},
        {QStringLiteral("secondary-sub-visibility"), no},
        {QStringLiteral("vo"), QStringLiteral("null")},
        {QStringLiteral("vid"), no},
        // Addresses come from providers: the engine must not hand them to an external downloader.
        {QStringLiteral("ytdl"), no},
    };
}

// The hwdec choice always comes first, and the codec list follows only when decoding in hardware
// is not switched off with "no".
EngineSettings engineProperties(const PlaybackPreferences& p, bool live) {
    EngineSettings out{{QStringLiteral("hwdec"), p.hwdec}};
    if (p.hwdec != QStringLiteral("no"))
        out.append({QStringLiteral("hwdec-codecs"), QStringLiteral("h264,hevc,av1,vp9,vc1,mpeg2video")});
    out.append({QStringLiteral("cache"), QStringLiteral("yes")});
    out.append({QStringLiteral("sub-scale"), subScaleText(p.subScale)});
    out.append({QStringLiteral("sub-color"), mpvColor(p.subColor, 255)});
    // The background is always black; the preference changes only its alpha. An opacity of 0 gives
    // "#00000000", 100 gives "#FF000000".
    out.append({QStringLiteral("sub-back-color"), mpvColor(0xFF000000, subBackAlpha(p.subBackOpacity))});
    // Live playback is limited by seconds as well as by the byte limits from engineOptions.
    if (live) {
        out.append({QStringLiteral("cache-secs"), QStringLiteral("10")});
        out.append({QStringLiteral("demuxer-readahead-secs"), QStringLiteral("5")});
    }
    // A blank or "auto" preference leaves "alang" out altogether, so no language is asked for.
    // Otherwise the related codes go in as one comma-separated value, which mpv reads as an order
    // of preference.
    const QString lang = p.audioLang.trimmed();
    if (!lang.isEmpty() && lang != QStringLiteral("auto"))
        out.append({QStringLiteral("alang"), languageCodesLike(lang).join(QLatin1Char(','))});
    return out;
}

namespace {

// Whether the address is the one built for an account's channel: ".../{stream id}.m3u8" (or ".ts").
// Only the account's catalogue gives a live entry a stream id; the M3U parser never does.
bool isAccountLiveAddress(const Entry& entry) {
    const QString& id = entry.streamId();
    if (id.isEmpty())
        return false;
    const QString& url = entry.url();
    // Without a slash lastIndexOf gives -1, so slash + 1 is 0 and the whole text counts as the
    // last segment.
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    const QStringView last = QStringView(url).sliced(slash + 1);
    // What follows the id must be exactly the extension. Id "12" matches "12.ts" but not "123.ts",
    // where "3.ts" is left over, nor "12.ts?x=1".
    return last.startsWith(id) && (last.sliced(id.size()) == QLatin1String(".m3u8") ||
                                   last.sliced(id.size()) == QLatin1String(".ts"));
}

} // namespace

QString streamUrl(const Entry& entry, const QString& streamFormat) {
    const QString& url = entry.url();
    // Both tests matter: a film may carry an id, and a playlist's channel may end in ".ts" without
    // its server offering another container.
    if (entry.kind() != Kind::live || !isAccountLiveAddress(entry))
        return url;
    // Swaps the ending only when it differs from the wanted one: "12.m3u8" loses 5 characters and
    // becomes "12.ts"; the reverse case below removes 3. An address already in the wanted
    // container falls through unchanged.
    if (streamFormat == QStringLiteral("ts") && url.endsWith(QStringLiteral(".m3u8")))
        return url.chopped(5) + QStringLiteral(".ts");
    if (streamFormat == QStringLiteral("m3u8") && url.endsWith(QStringLiteral(".ts")))
        return url.chopped(3) + QStringLiteral(".m3u8");
    return url;
}

bool isPlayableAddress(const QString& address) {
    static const QStringList schemes{
        QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("rtmp"), QStringLiteral("rtmps"),
        QStringLiteral("rtsp"), QStringLiteral("rtsps"), QStringLiteral("rtp"),  QStringLiteral("udp"),
        QStringLiteral("srt"),  QStringLiteral("mms"),   QStringLiteral("mmsh")};
    const QString trimmed = address.trimmed();
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    // Rejects both a missing colon (-1) and an empty scheme (0).
    if (colon <= 0)
        return false;
    // An address the engine reads must say "//" after its scheme; "http:foo" is not one.
    if (!trimmed.mid(colon + 1).startsWith(QStringLiteral("//")) || trimmed.size() <= colon + 3)
        return false;
    // Lower-cased first because schemes ignore case and the list holds lower case only.
    return schemes.contains(trimmed.left(colon).toLower());
}

QString fmt(double seconds) {
    // NaN, infinity and negative values become 0 before the cast, since converting a non-finite
    // double to an integer is undefined. Fractions are cut, not rounded: 59.9 shows as 0:59.
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = total / 3600;
    const qint64 m = (total / 60) % 60;
    const qint64 s = total % 60;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Minutes are padded only behind an hour: 3725 seconds give h 1, m 2, s 5 and "1:02:05", while
    // 65 gives "1:05".
    if (h >= 1)
        return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return QString::number(m) + QLatin1Char(':') + two(s);
}

QString mpvColor(quint32 argb, int alpha) {
    const auto hex = [](unsigned v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); };
    // Each shift brings one channel into the low byte, which hex masks out. The colour's own alpha
    // is never read: 0x80FFEB3B with alpha 255 gives "#FFFFEB3B".
    return QLatin1Char('#') + hex(unsigned(alpha)) + hex(argb >> 16) + hex(argb >> 8) + hex(argb);
}

// Multiplies before dividing, as percent / 100 in integers would be 0 for everything under 100.
// The result is cut down: 70 gives 17850 / 100 = 178.
int subBackAlpha(int percent) { return std::clamp(percent, 0, 100) * 255 / 100; }

QString subScaleText(double scale) { return QString::number(scale, 'f', 2); }

// Tests the higher threshold first, so 2160 is "4K" and 1600 is "1440p". Heights below 1400 show
// their own number, such as "1080p" or "576p".
QString qualityLabel(int videoHeight) {
    if (videoHeight <= 0)
        return {};
    if (videoHeight >= 2000)
        return QStringLiteral("4K");
    if (videoHeight >= 1400)
        return QStringLiteral("1440p");
    return QString::number(videoHeight) + QLatin1Char('p');
}

QString speedLabel(double speed, const Strings& s) {
    if (speed == 1.0)
        return s.t(QStringLiteral("player.speedNormal"));
    // The 'g' format drops trailing zeros, so 2.0 arrives as "2" and gets its ".0" back below,
    // while 0.75 stays as it is.
    QString text = QString::number(speed, 'g', 6);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('x');
}

// Cycles contain, cover, fill and back to contain. The last case leaves the switch for the final
// return, so a value outside the enum also gives contain.
Fit nextFit(Fit fit) {
    switch (fit) {
    case Fit::contain:
        return Fit::cover;
    case Fit::cover:
        return Fit::fill;
    case Fit::fill:
        break;
    }
    return Fit::contain;
}

// The labels do not follow the enum names: cover is the one shown as "Fill", and fill is shown as
// "Stretch".
QString fitLabel(Fit fit, const Strings& s) {
    switch (fit) {
    case Fit::contain:
        return s.t(QStringLiteral("player.fitFit"));
    case Fit::cover:
        return s.t(QStringLiteral("player.fitFill"));
    case Fit::fill:
        break;
    }
    return s.t(QStringLiteral("player.fitStretch"));
}

const PipSize& pipSize(int index) {
    static constexpr PipSize sizes[kPipSizeCount] = {
        {"player.sizeSmall", {420, 236}},
        {"player.sizeMedium", {560, 315}},
        {"player.sizeLarge", {720, 405}},
        {"player.sizeXLarge", {960, 540}}};
    // An index out of range, such as one from an old preference, gives the nearest end of the
    // table. The reference stays valid for the whole run because the table is static.
    return sizes[std::clamp(index, 0, kPipSizeCount - 1)];
}

int zapIndex(int index, int delta, int count) {
    if (count <= 0)
        return 0;
    // The remainder of a negative number is negative in C++, hence the added count: index 0, delta
    // -1, count 5 gives -1, then 4. Widening to 64 bits first keeps index + delta from
    // overflowing. An empty list gives 0, which is then no valid index.
    return int(((qint64(index) + delta) % count + count) % count);
}

double stepVolume(double volume, double delta) { return std::clamp(volume + delta, 0.0, 100.0); }

// The level before muting is not remembered here: 35 goes to 0, and the next press gives 100.
double muteToggled(double volume) { return volume > 0 ? 0.0 : 100.0; }

// Only the lower end is limited; the length of the title is not an input.
double seekTarget(double position, double delta) { return std::max(0.0, position + delta); }

int connectionCount(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

bool connectionLimitReached(const Entry& entry, const std::optional<AuthInfo>& auth) {
    if (entry.kind() != Kind::live || !auth)
        return false;
    // A missing, unreadable or zero maximum counts as no limit. With a maximum of 2, two active
    // connections already reach it.
    const int max = connectionCount(auth->maxConnections);
    return max >= 1 && connectionCount(auth->activeCons) >= max;
}

bool isRestrictedStatus(int status) { return status == 403 || status == 451 || status == 455 || status == 456; }

QString failureKey(Failure failure, Kind kind) {
    const bool live = kind == Kind::live;
    switch (failure) {
    case Failure::didNotStart:
        return live ? QStringLiteral("player.failStartLive") : QStringLiteral("player.failStartTitle");
    case Failure::notResponding:
        return live ? QStringLiteral("player.notRespondingLive") : QStringLiteral("player.notRespondingTitle");
    // A restricted stream has one message for live channels and titles alike.
    case Failure::restricted:
        break;
    }
    return QStringLiteral("player.restricted");
}

QString failureMessage(Failure failure, Kind kind, const Strings& s) { return s.t(failureKey(failure, kind)); }

QString failureHint(bool restricted, const Entry& entry, const std::optional<AuthInfo>& auth,
                    const std::optional<QString>& country, const Strings& s) {
    // Restriction is tested first and applies to every kind of entry; the connection limit and the
    // general hint are for live channels only.
    if (restricted)
        return s.f(QStringLiteral("player.restrictedHint"),
                   country.value_or(s.t(QStringLiteral("player.regionUnknown"))));
    if (entry.kind() != Kind::live)
        return {};
    if (connectionLimitReached(entry, auth))
        return s.t(QStringLiteral("player.connectionLimitHint"));
    return s.t(QStringLiteral("player.liveHint"));
}

QString maskAccount(const QString& address, const QString& username, const QString& password) {
    QUrl url(address);
    if (!url.isValid() || url.scheme().isEmpty())
        return address.section(QLatin1Char('?'), 0, 0);
    url.setUserInfo(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    for (QString& segment : segments) {
        // The empty checks are needed because the path's leading slash yields an empty first
        // segment, which would equal an empty user name and be masked.
        if ((!username.isEmpty() && segment == username) || (!password.isEmpty() && segment == password))
            segment = QStringLiteral("***");
    }
    // DecodedMode matches the decoded path read above; a literal percent sign is then not taken
    // for the start of an escape.
    url.setPath(segments.join(QLatin1Char('/')), QUrl::DecodedMode);
    return url.toString();
}

} // namespace player
