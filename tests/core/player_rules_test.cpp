/*
 * Pins the rules that turn entries, preferences and playback failures into addresses, engine
 * settings and texts for the viewer. Small helpers build entries as an account or a playlist
 * supplies them, and most tests then walk a table of inputs and expected results. The engine tests
 * look values up by name, so the order of the settings is not checked. Several tests compare exact
 * English, German or Arabic wording, so a changed translation has to be changed here too.
 */
#include "core/m3u/m3u_parser.h"
#include "core/rules/player_rules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace player;

namespace {

// Leaves the stream id unset, so a live entry made here does not count as an account's channel;
// accountLive below sets it.
Entry make(Kind kind, const QString& url) {
    EntryFields fields;
    fields.url = url;
    return Entry(kind, QStringLiteral("Item"), {}, fields);
}
Entry live(const QString& url) { return make(Kind::live, url); }
Entry film(const QString& url) { return make(Kind::movie, url); }
Entry episode(const QString& url) { return make(Kind::series, url); }

// A live channel of an account, as its catalogue gives it (address built from the stream id).
Entry accountLive(const QString& url, const QString& streamId) {
    EntryFields fields;
    fields.url = url;
    fields.streamId = streamId;
    return Entry(Kind::live, QStringLiteral("Item"), {}, fields);
}

// A live channel as an M3U playlist gives it.
Entry m3uLive(const QString& url) {
    // The entry comes out of the real parser, so it carries just the fields that a playlist import
    // fills in.
    const Library parsed = M3uParser::parse(
        QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"News\",Item\n") + url + QStringLiteral("\n"));
    EXPECT_EQ(parsed.live().size(), 1) << url.toStdString();
    // EXPECT does not stop the function, so value() with a fallback keeps an empty result from
    // being indexed out of range.
    return parsed.live().value(0, live(url));
}

// The preferred format only rewrites the address built for an account; an M3U address is played as
// its playlist gives it, even when it looks like an account's, and a saved favourite keeps the difference.
TEST(StreamUrl, OnlyAnAccountsLiveAddressFollowsTheStreamFormat) {
    enum Source { account, m3u };
    // For an account, the ending is swapped only when the address ends in .ts or .m3u8 and the
    // format is one of these two. An address without an ending and the unknown format "hls" both
    // leave it as it was.
    struct Case {
        Source source;
        QString url, format, expected;
    } cases[] = {
        {account, "http://h/live/u/p/123.m3u8", "ts", "http://h/live/u/p/123.ts"},
        {account, "http://h/live/u/p/123.ts", "m3u8", "http://h/live/u/p/123.m3u8"},
        {account, "http://h/live/u/p/123.ts", "ts", "http://h/live/u/p/123.ts"},
        {account, "http://h/live/u/p/123.m3u8", "m3u8", "http://h/live/u/p/123.m3u8"},
        {account, "http://h/live/u/p/123", "ts", "http://h/live/u/p/123"},
        {account, "http://h/live/u/p/123", "m3u8", "http://h/live/u/p/123"},
        {account, "http://h/live/u/p/123.ts", "hls", "http://h/live/u/p/123.ts"},
        {m3u, "http://h/live/u/p/123.ts", "m3u8", "http://h/live/u/p/123.ts"},
        {m3u, "http://h/live/u/p/123.m3u8", "ts", "http://h/live/u/p/123.m3u8"},
        {m3u, "http://cdn.example/news/index.m3u8", "ts", "http://cdn.example/news/index.m3u8"},
        {m3u, "http://cdn.example/news/feed.ts", "m3u8", "http://cdn.example/news/feed.ts"},
        {m3u, "http://cdn.example/news/feed.ts", "ts", "http://cdn.example/news/feed.ts"},
    };
    for (const Case& c : cases) {
        const Entry entry = c.source == account ? accountLive(c.url, QStringLiteral("123")) : m3uLive(c.url);
        const std::string what =
            (c.source == account ? "account " : "m3u ") + c.url.toStdString() + " " + c.format.toStdString();
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(streamUrl(entry, c.format).toStdString(), c.expected.toStdString()) << what;
        // The same check after a trip through JSON: whatever marks an entry as an account's must
        // be saved with it, or a favourite would stop following the format after a restart.
        EXPECT_EQ(streamUrl(Entry::fromJson(entry.toJson()), c.format).toStdString(),
                  c.expected.toStdString())
            << what << " (saved)";
    }
}

// Each format differs from the address's own ending, so an unwanted rewrite would show.
TEST(StreamUrl, FilmsAndEpisodesAreNeverRewritten) {
    EXPECT_EQ(streamUrl(film("http://h/movie/u/p/9.ts"), "m3u8"), "http://h/movie/u/p/9.ts");
    EXPECT_EQ(streamUrl(episode("http://h/series/u/p/9.m3u8"), "ts"), "http://h/series/u/p/9.m3u8");
}

TEST(PlayableAddress, OnlyNetworkSchemes) {
    for (const char* ok : {"http://h/a.ts", "HTTPS://h/a", "rtmp://h/app/key", "rtmps://h/x", "rtsp://cam/1",
                           "rtsps://cam/1", "rtp://239.0.0.1:5000", "udp://@239.1.1.1:1234", "srt://h:9000",
                           "mms://h/x", "mmsh://h/x", "  http://h/padded  "})
        EXPECT_TRUE(isPlayableAddress(QLatin1String(ok))) << ok;
    for (const char* bad : {"", "file:///etc/passwd", "/home/me/clip.mp4", "C:\\clip.mp4", "av://lavfi:sine",
                            "lavfi://sine", "memory://abc", "edl://a;b", "ytdl://x", "http:relative", "http://",
                            "data:video/mp4;base64,AAAA", "fd://3", "appending://x"})
        EXPECT_FALSE(isPlayableAddress(QLatin1String(bad))) << bad;
}

// 3725 s is 1 h, 2 min and 5 s, so it reads 1:02:05. Minutes get a leading zero only when hours
// are shown. Fractions are cut, not rounded, so 59.999 stays 0:59. Negative values and NaN read as
// zero; NaN has to be caught before a conversion to an integer, which is undefined for it.
TEST(Fmt, TimeTexts) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{3725, "1:02:05"}, {65, "1:05"}, {0, "0:00"}, {7, "0:07"}, {309, "5:09"}, {3909, "1:05:09"},
                 {59.999, "0:59"}, {36000, "10:00:00"}, {-4, "0:00"}, {NAN, "0:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(fmt(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(MpvColor, AlphaThenRgbInUpperCaseHex) {
    EXPECT_EQ(mpvColor(0xFFFFEB3B, 255), "#FFFFEB3B");
    // 102 is 0x66, and that becomes the leading pair in place of the colour's own FF.
    EXPECT_EQ(mpvColor(0xFF000000, 102), "#66000000");
    EXPECT_EQ(mpvColor(0x00FFFFFF, 255), "#FFFFFFFF") << "the colour's own alpha is ignored";
    EXPECT_EQ(mpvColor(0xFF00E5FF, 0), "#0000E5FF");
    EXPECT_EQ(mpvColor(0xFF0A0B0C, 0x1AB), "#AB0A0B0C") << "only the low 8 bits of alpha";
}

// The percentage is limited to 0..100 and then scaled to 255. 40 gives 102 exactly, while 70 gives
// 178.5, which becomes 178.
TEST(SubtitleBackground, OpacityPercentToAlpha) {
    struct Case {
        int percent, alpha;
    } cases[] = {{0, 0}, {40, 102}, {70, 178}, {100, 255}, {150, 255}, {-5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(subBackAlpha(c.percent), c.alpha) << c.percent;
    // Without the limit, 150 % would scale to 382, and its low 8 bits, 0x7E, would make the
    // background half transparent instead of solid.
    EXPECT_EQ(mpvColor(0xFF000000, subBackAlpha(150)), "#FF000000");
    EXPECT_EQ(mpvColor(0xFF000000, subBackAlpha(-5)), "#00000000");
    EXPECT_EQ(subScaleText(1.0), "1.00");
    EXPECT_EQ(subScaleText(1.3), "1.30");
    EXPECT_EQ(subScaleText(0.8), "0.80");
}

// From 2000 up the label is 4K and from 1400 to 1999 it is 1440p, so slightly cropped pictures
// keep the usual name. The lower heights in the table show their own number, and zero or less
// gives no label.
TEST(QualityLabel, Heights) {
    struct Case {
        int height;
        const char* label;
    } cases[] = {{2160, "4K"},    {2000, "4K"},    {1999, "1440p"}, {1440, "1440p"}, {1400, "1440p"},
                 {1088, "1088p"}, {1080, "1080p"}, {720, "720p"},   {0, ""},         {-1, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(qualityLabel(c.height), QLatin1String(c.label)) << c.height;
}

TEST(Speeds, LabelsAndFits) {
    const Strings en(QStringLiteral("en"));
    QStringList labels;
    for (double s : kSpeeds)
        labels << speedLabel(s, en);
    // Compared as a whole list, so the order of kSpeeds is fixed along with the texts.
    EXPECT_EQ(labels, QStringList({"0.5x", "0.75x", "Normal", "1.25x", "1.5x", "2.0x"}));
    EXPECT_EQ(nextFit(Fit::contain), Fit::cover);
    EXPECT_EQ(nextFit(Fit::cover), Fit::fill);
    EXPECT_EQ(nextFit(Fit::fill), Fit::contain);
    // The labels are joined in the order contain, cover, fill. Fit::cover reads "Fill" and
    // Fit::fill reads "Stretch", which is easy to mix up.
    EXPECT_EQ(fitLabel(Fit::contain, en) + fitLabel(Fit::cover, en) + fitLabel(Fit::fill, en), "FitFillStretch");
    // Only the word for the normal speed is a language's own; numbers keep their point.
    EXPECT_EQ(speedLabel(1.0, Strings(QStringLiteral("de"))), "Standard");
    EXPECT_EQ(speedLabel(0.75, Strings(QStringLiteral("ar"))), "0.75x");
}

// The arguments are index, step and count. From 0 a step of -1 must give 4, where C++'s % alone
// would leave -1. A count of zero returns 0 without dividing, so the caller has to rule out an
// empty list before it uses the index.
TEST(Zapping, WrapsAtBothEnds) {
    EXPECT_EQ(zapIndex(4, 1, 5), 0);
    EXPECT_EQ(zapIndex(0, -1, 5), 4);
    EXPECT_EQ(zapIndex(2, 1, 5), 3);
    EXPECT_EQ(zapIndex(0, 1, 1), 0);
    EXPECT_EQ(zapIndex(0, 1, 0), 0);
}

TEST(VolumeAndSeek, ClampedSteps) {
    EXPECT_EQ(stepVolume(95, 10), 100);
    EXPECT_EQ(stepVolume(5, -10), 0);
    EXPECT_EQ(stepVolume(50, 10), 60);
    // Unmuting goes to 100, since the function gets only the current volume and can't know an
    // earlier one.
    EXPECT_EQ(muteToggled(0), 100);
    EXPECT_EQ(muteToggled(40), 0);
    // The target stops at zero. No length is passed in, so the upper end is not limited here.
    EXPECT_EQ(seekTarget(4, -10), 0);
    EXPECT_EQ(seekTarget(4, 10), 14);
}

TEST(ErrorOverlay, HintsByCase) {
    // The counts are text, so an empty or non-numeric one is a case the hint has to handle.
    const auto auth = [](const char* active, const char* max) {
        AuthInfo a;
        a.activeCons = QLatin1String(active);
        a.maxConnections = QLatin1String(max);
        return std::optional<AuthInfo>(a);
    };
    const Strings en(QStringLiteral("en"));
    const Entry channel = live("http://h/live/u/p/1.ts");
    // The limit counts as reached when the active count is at or above the maximum, as with 1 of 1
    // here and 2 of 1 below.
    const QString limit = failureHint(false, channel, auth("1", "1"), std::nullopt, en);
    EXPECT_TRUE(limit.startsWith("You may be watching on another device")) << limit.toStdString();
    EXPECT_EQ(failureHint(false, channel, auth("2", "1"), std::nullopt, en), limit);
    // A maximum of 0 is not taken as a limit, nor is an empty one. These cases, an unreadable
    // active count and missing account data all end in the general hint.
    const QString general = failureHint(false, channel, auth("1", "0"), std::nullopt, en);
    EXPECT_TRUE(general.startsWith("This may be a country restriction")) << general.toStdString();
    EXPECT_EQ(failureHint(false, channel, auth("1", ""), std::nullopt, en), general);
    EXPECT_EQ(failureHint(false, channel, auth("0", "2"), std::nullopt, en), general);
    EXPECT_EQ(failureHint(false, channel, auth("x", "1"), std::nullopt, en), general);
    EXPECT_EQ(failureHint(false, channel, std::nullopt, std::nullopt, en), general);
    // Only the live channel gets the limit hint; the same account data gives a film no hint.
    EXPECT_EQ(failureHint(false, film("http://h/movie/u/p/1.mp4"), auth("1", "1"), std::nullopt, en), "");
    EXPECT_EQ(failureHint(true, film("http://h/movie/u/p/1.mp4"), std::nullopt, QString("DE"), en),
              "Detected region: DE. Ask your provider to allow your country for this subscription.");
    // With the first argument true the region text wins, even though this account is at its limit.
    EXPECT_EQ(failureHint(true, channel, auth("1", "1"), std::nullopt, en),
              "Detected region: unknown. Ask your provider to allow your country for this subscription.");
    EXPECT_EQ(failureMessage(Failure::restricted, Kind::live, en), failureMessage(Failure::restricted, Kind::movie, en));
    EXPECT_NE(failureMessage(Failure::notResponding, Kind::live, en), failureMessage(Failure::notResponding, Kind::series, en));
    // The detected country is a code and stays one in every language; "unknown" does not.
    const Strings ar(QStringLiteral("ar"));
    EXPECT_EQ(failureHint(true, channel, std::nullopt, QString("DE"), ar),
              "المنطقة المكتشفة: DE. اطلب من مزوّدك السماح ببلدك لهذا الاشتراك.");
    EXPECT_TRUE(failureHint(true, channel, std::nullopt, std::nullopt, ar).startsWith("المنطقة المكتشفة: غير معروفة."));
}

TEST(ProbeStatus, RestrictedCodes) {
    for (int s : {403, 451, 455, 456})
        EXPECT_TRUE(isRestrictedStatus(s)) << s;
    // 452 lies between two restricted codes, so the rule is a list and not a range. 401 is left
    // out as well.
    for (int s : {200, 401, 404, 452, 500})
        EXPECT_FALSE(isRestrictedStatus(s)) << s;
}

// The given name and password are masked wherever they stand as path segments, with or without
// "live" before them. Log::scrub is not given them and goes by the path words instead.
TEST(MaskAccount, HidesAccountSegmentsAndQueries) {
    EXPECT_EQ(maskAccount("http://h:8080/live/alice/s3cret/12.m3u8", "alice", "s3cret"),
              "http://h:8080/live/***/***/12.m3u8");
    EXPECT_EQ(maskAccount("http://h/alice/s3cret/12", "alice", "s3cret"), "http://h/***/***/12");
    EXPECT_EQ(maskAccount("http://bob:pw@h/get.php?username=bob&password=pw", "", ""), "http://h/get.php");
    // "a%40b" is the percent-encoded form of "a@b", so an encoded segment has to match the plain
    // name.
    EXPECT_EQ(maskAccount("http://h/live/a%40b/p/1.ts", "a@b", "p"), "http://h/live/***/***/1.ts");
    // Empty credentials mask no segment, while the query and the part before the @ are dropped
    // even then, as in the get.php case.
    EXPECT_EQ(maskAccount("http://h/movie/u/p/1.mp4", "", ""), "http://h/movie/u/p/1.mp4");
}

// The sizes keep 16:9 in whole pixels: 420 * 9 / 16 is 236.25, stored as 236, while the other
// three divide evenly.
TEST(PipSizes, Table) {
    const Strings en(QStringLiteral("en"));
    EXPECT_EQ(en.t(pipSize(0).nameKey), "Small");
    EXPECT_EQ(pipSize(0).size, QSize(420, 236));
    EXPECT_EQ(pipSize(1).size, QSize(560, 315));
    EXPECT_EQ(pipSize(2).size, QSize(720, 405));
    EXPECT_EQ(en.t(pipSize(3).nameKey), "X-Large");
    EXPECT_EQ(pipSize(3).size, QSize(960, 540));
}

} // namespace

namespace {

// Returns the first match. A missing name gives "<unset>" rather than an empty string, so it can't
// be mistaken for a setting with an empty value.
QString valueOf(const EngineSettings& settings, const QString& name) {
    for (const auto& [key, value] : settings) {
        if (key == name)
            return value;
    }
    return QStringLiteral("<unset>");
}

TEST(EngineSettings, CreationOptionsByKind) {
    const EngineSettings live = engineOptions(true, "/tmp/cache");
    const EngineSettings film = engineOptions(false, "/tmp/cache");
    EXPECT_EQ(valueOf(film, "cache-dir"), "/tmp/cache");
    // 16 * 1024 * 1024 bytes in each direction for live; films get four times as much.
    EXPECT_EQ(valueOf(live, "demuxer-max-bytes"), "16777216");
    EXPECT_EQ(valueOf(live, "demuxer-max-back-bytes"), "16777216");
    EXPECT_EQ(valueOf(film, "demuxer-max-bytes"), "67108864");
    EXPECT_EQ(valueOf(film, "demuxer-max-back-bytes"), "67108864");
    // The brackets hold the protocol list together, as its commas would otherwise split it into
    // separate options.
    EXPECT_EQ(valueOf(film, "demuxer-lavf-o"),
              "seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
              "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]");
    const std::pair<const char*, const char*> fixed[] = {
        {"title", "Kestrova Player"}, {"idle", "yes"},       {"pause", "yes"},        {"keep-open", "yes"},
        {"cache", "yes"},             {"cache-on-disk", "yes"}, {"network-timeout", "5"}, {"hr-seek", "yes"},
        {"hr-seek-framedrop", "no"},  {"scale", "bilinear"}, {"dscale", "bilinear"},  {"dither", "no"},
        {"correct-downscaling", "no"}, {"linear-downscaling", "no"}, {"sigmoid-upscaling", "no"},
        {"hdr-compute-peak", "no"},   {"audio-display", "no"}, {"subs-fallback", "yes"},
        {"subs-with-matching-audio", "yes"}, {"osc", "no"},  {"osd-level", "0"},     {"sub-ass", "no"},
        {"sub-visibility", "no"},     {"secondary-sub-visibility", "no"}, {"vo", "null"}, {"vid", "no"},
        {"ytdl", "no"}};
    // Both kinds must agree on each of these, so an option that starts to depend on the kind has
    // to leave the table.
    for (const auto& [name, value] : fixed) {
        EXPECT_EQ(valueOf(live, name), value) << name;
        EXPECT_EQ(valueOf(film, name), value) << name;
    }
}

TEST(EngineSettings, PropertiesFromPreferences) {
    PlaybackPreferences prefs;
    const EngineSettings defaults = engineProperties(prefs, false);
    EXPECT_EQ(valueOf(defaults, "hwdec"), "auto");
    // The codec list is sent only while hardware decoding is on; with hwdec "no" below it is
    // absent.
    EXPECT_EQ(valueOf(defaults, "hwdec-codecs"), "h264,hevc,av1,vp9,vc1,mpeg2video");
    EXPECT_EQ(valueOf(defaults, "cache"), "yes");
    EXPECT_EQ(valueOf(defaults, "sub-scale"), "1.00");
    EXPECT_EQ(valueOf(defaults, "sub-color"), "#FFFFFFFF");
    EXPECT_EQ(valueOf(defaults, "sub-back-color"), "#00000000");
    EXPECT_EQ(valueOf(defaults, "cache-secs"), "<unset>") << "films keep the engine's cache length";
    EXPECT_EQ(valueOf(defaults, "alang"), "<unset>");

    prefs.hwdec = "no";
    prefs.subScale = 1.3;
    prefs.subColor = 0xFFFFEB3B;
    prefs.subBackOpacity = 70;
    prefs.audioLang = "ger";
    // Preferences and kind change together here: the two cache lengths come from the live flag,
    // the other values from the preferences.
    const EngineSettings live = engineProperties(prefs, true);
    EXPECT_EQ(valueOf(live, "hwdec"), "no");
    EXPECT_EQ(valueOf(live, "hwdec-codecs"), "<unset>");
    EXPECT_EQ(valueOf(live, "sub-scale"), "1.30");
    EXPECT_EQ(valueOf(live, "sub-color"), "#FFFFEB3B");
    // 70 % becomes alpha 178, which is 0xB2.
    EXPECT_EQ(valueOf(live, "sub-back-color"), "#B2000000");
    EXPECT_EQ(valueOf(live, "cache-secs"), "10");
    EXPECT_EQ(valueOf(live, "demuxer-readahead-secs"), "5");
    // Tracks may be tagged in any of the language's forms.
    EXPECT_EQ(valueOf(live, "alang"), "ger,de,deu");
}

} // namespace
