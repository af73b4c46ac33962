/*
 * Checks how a channel's catch-up statement and a programme's times become a replay address, or a
 * reason for refusing one. A table drives catchupUrl through the modes, placeholders and refusals
 * with a fixed clock and zone. The other tests cover the wall clock in different zones, channels
 * parsed from playlist files, and the packed text that carries a statement from the parser to
 * catchupUrl. The numbers in the expected addresses all derive from the three time constants
 * below, so changing one of these means reworking the table.
 */
#include "core/m3u/m3u_catchup.h"
#include "core/m3u/m3u_parser.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using m3u::Catchup;
using m3u::CatchupProgramme;
using m3u::Refusal;

// 7 March 2026, 19:05:09 to 20:35:09 UTC; the provider's wall clock is UTC+2 (21:05:09 there).
constexpr qint64 kStart = 1772910309;
// 5400 seconds on from the start, which gives the 1772915709 seen wherever an address carries the
// end.
constexpr qint64 kEnd = kStart + 90 * 60;
// Two hours and 30 seconds after the start, so the programme ended 1830 seconds ago. It appears as
// 1772917539 for the current time and 7230 for the offset; {offset:60} gives 120, with the
// remainder dropped.
constexpr qint64 kNow = kStart + 7230; // 21:05:39 UTC
// A fixed offset rather than a named region, so no daylight saving rule can shift the expected
// hours.
const QTimeZone kZone(2 * 3600);

// One row of the table, filled by position. The last three members have defaults, so a row that
// needs its own programme has to state the refusal first, even when it is Refusal::none.
struct Case {
    const char* what;
    Catchup catchup;
    const char* stream;
    const char* expected; // "" when refused
    Refusal refusal = Refusal::none;
    // The default programme carries a catch-up id; rows that replace it with an empty third value
    // have none, which is what the missingCatchupId row relies on.
    CatchupProgramme programme = {kStart, kEnd, QStringLiteral("ev-42")};
    qint64 now = kNow;
};

} // namespace

// {utc} {utcend} {lutc} are Unix seconds whatever the zone; {Y}..{S} are the start on the provider's
// wall clock; {utc:F} {utcend:F} {lutc:F} format in UTC.
TEST(M3uCatchup, AddressesByModeAndPlaceholder) {
    // The braces of a catch-up hold mode, days and source. A divisor turns seconds into larger
    // units: {duration:60} is 5400 / 60 = 90, the same 90 minutes that the xc addresses carry. In
    // the on-air row the clock stands at kStart + 91, before the end, so lutc is 1772910400. In
    // the row older than the days kept, the start lies 86400 + 7230 = 93630 seconds back, more
    // than the 86400 of its single day.
    const Case cases[] = {
        {"default, seconds", {"default", "3", "http://a/{utc}/{utcend}/{lutc}"}, "http://live/1",
         "http://a/1772910309/1772915709/1772917539"},
        {"default, dollar forms", {"default", "3", "http://a/s=${start}&e=${end}&t=${timestamp}&n=${now}"},
         "http://live/1", "http://a/s=1772910309&e=1772915709&t=1772917539&n=1772917539"},
        {"default, durations and offsets",
         {"default", "3", "http://a/{duration}/{duration:60}/{offset:1}/{offset:60}/${duration}/${offset}"},
         "http://live/1", "http://a/5400/90/7230/120/5400/7230"},
        {"default, start on the provider's clock", {"default", "3", "http://a/{Y}-{m}-{d}/{H}.{M}.{S}.mp4"},
         "http://live/1", "http://a/2026-03-07/21.05.09.mp4"},
        {"default, times written in UTC",
         {"default", "3", "http://a/{utc:YmdHMS}/{utcend:Y-m-d H:M}/{lutc:HMS}"}, "http://live/1",
         "http://a/20260307190509/2026-03-07 20:35/210539"},
        {"append, start and end on the provider's clock in date letters",
         {"append", "3", "?playseek=${(b)yyyyMMddHHmmss}-${(e)yyyyMMddHHmmss}"}, "http://live/1",
         "http://live/1?playseek=20260307210509-20260307223509"},
        {"append, seconds since the start", {"append", "3", "?offset=-${offset}"}, "http://live/1",
         "http://live/1?offset=-7230"},
        {"default, the guide's catch-up id", {"default", "3", "http://a/archive/{catchup-id}.m3u8"},
         "http://live/1", "http://a/archive/ev-42.m3u8"},
        {"default, a relative source follows the stream", {"default", "3", "?start={utc}"}, "http://live/1?x=1",
         "http://live/1?x=1&start=1772910309"},
        {"append to an address without a query", {"append", "3", "?utc={utc}&lutc={lutc}"}, "http://live/1.ts",
         "http://live/1.ts?utc=1772910309&lutc=1772917539"},
        {"append to an address with a query", {"append", "3", "?utc={utc}"}, "http://live/1.ts?auth=z",
         "http://live/1.ts?auth=z&utc=1772910309"},
        {"append, a source that starts a query", {"append", "3", "&utc={utc}"}, "http://live/1.ts",
         "http://live/1.ts?utc=1772910309"},
        {"shift", {"shift", "3", ""}, "http://live/1.ts", "http://live/1.ts?utc=1772910309&lutc=1772917539"},
        {"shift keeps the stream's query", {"shift", "3", "ignored"}, "http://live/1.ts?auth=z",
         "http://live/1.ts?auth=z&utc=1772910309&lutc=1772917539"},
        {"flussonic, HLS", {"flussonic", "3", ""}, "http://tv.example/ch/5/index.m3u8?token=abc",
         "http://tv.example/ch/5/index-1772910309-5400.m3u8?token=abc"},
        {"flussonic keeps the list's name", {"fs", "3", ""}, "http://tv.example/ch/video.m3u8",
         "http://tv.example/ch/video-1772910309-5400.m3u8"},
        {"flussonic, MPEG-TS", {"flussonic", "3", ""}, "http://tv.example/ch/mpegts?token=abc",
         "http://tv.example/ch/timeshift_abs-1772910309.ts?token=abc"},
        {"flussonic-hls from an MPEG-TS stream", {"flussonic-hls", "3", ""}, "http://tv.example/ch/mpegts",
         "http://tv.example/ch/index-1772910309-5400.m3u8"},
        {"flussonic-ts from an HLS stream", {"Flussonic-TS", "3", ""}, "http://tv.example/ch/index.m3u8?t=1",
         "http://tv.example/ch/timeshift_abs-1772910309.ts?t=1"},
        {"xc, account address", {"xc", "3", ""}, "http://prov:8080/live/u/p/1234.m3u8",
         "http://prov:8080/timeshift/u/p/90/2026-03-07:21-05/1234.m3u8"},
        {"xc, short form without extension", {"xc", "3", ""}, "http://prov:8080/u/p/1234",
         "http://prov:8080/timeshift/u/p/90/2026-03-07:21-05/1234.ts"},
        {"mode in capitals and spaces", {" DEFAULT ", "3", "http://a/{utc}"}, "http://live/1", "http://a/1772910309"},
        {"no mode, a full source: default", {"", "2", "http://a/{utc}"}, "http://live/1", "http://a/1772910309"},
        {"no mode, a relative source: append", {"", "", "?u={utc}"}, "http://live/1", "http://live/1?u=1772910309"},
        {"no mode, days only (timeshift, tvg-rec): shift", {"", "2", ""}, "http://live/1",
         "http://live/1?utc=1772910309&lutc=1772917539"},
        {"no days: a week", {"shift", "", ""}, "http://live/1", "http://live/1?utc=1772910309&lutc=1772917539"},
        {"the programme on air replays from its start", {"shift", "1", ""}, "http://live/1",
         "http://live/1?utc=1772910309&lutc=1772910400", Refusal::none, {kStart, kEnd, {}}, kStart + 91},

        {"nothing stated", {"", "", ""}, "http://live/1", "", Refusal::noCatchup},
        {"zero days", {"shift", "0", ""}, "http://live/1", "", Refusal::noCatchup},
        {"days that are no number", {"shift", "three", ""}, "http://live/1", "", Refusal::badDays},
        {"negative days", {"shift", "-2", ""}, "http://live/1", "", Refusal::badDays},
        {"an unknown mode", {"vcr", "3", "http://a/{utc}"}, "http://live/1", "", Refusal::unknownMode},
        {"default without a source", {"default", "3", ""}, "http://live/1", "", Refusal::missingSource},
        {"append without a source", {"append", "3", " "}, "http://live/1", "", Refusal::missingSource},
        {"older than the days kept", {"shift", "1", ""}, "http://live/1", "", Refusal::outsideWindow,
         {kStart - 86400, kEnd - 86400, {}}},
        {"not started yet", {"shift", "1", ""}, "http://live/1", "", Refusal::outsideWindow,
         {kNow + 60, kNow + 600, {}}},
        {"no end", {"shift", "1", ""}, "http://live/1", "", Refusal::badTimes, {kStart, 0, {}}},
        {"flussonic on an address of another form", {"flussonic", "3", ""}, "http://tv.example/play?ch=5", "",
         Refusal::streamNotRecognised},
        {"xc on a playlist address", {"xc", "3", ""}, "http://prov/streams/news.m3u8", "",
         Refusal::streamNotRecognised},
        {"a catch-up id the guide lacks", {"default", "3", "http://a/{catchup-id}"}, "http://live/1", "",
         Refusal::missingCatchupId, {kStart, kEnd, {}}},
        {"an unknown placeholder", {"default", "3", "http://a/{start}"}, "http://live/1", "", Refusal::badPlaceholder},
        {"a placeholder left open", {"default", "3", "http://a/{utc"}, "http://live/1", "", Refusal::badPlaceholder},
        {"a divisor of zero", {"default", "3", "http://a/{duration:0}"}, "http://live/1", "", Refusal::badPlaceholder},
    };
    for (const Case& c : cases) {
        // The current time and the zone are passed in, so the results do not depend on the clock
        // or settings of the machine.
        const m3u::CatchupAddress address =
            m3u::catchupUrl(QString::fromUtf8(c.stream), c.catchup, c.programme, c.now, kZone);
        // Refused rows expect an empty text, so a refusal must not leave a half-built address
        // behind.
        EXPECT_EQ(address.url, QString::fromUtf8(c.expected)) << c.what;
        EXPECT_EQ(address.refusal, c.refusal) << c.what;
        // The conversion to bool has to agree with the refusal, because callers may test the
        // address itself.
        EXPECT_EQ(bool(address), c.refusal == Refusal::none) << c.what;
    }
}

// The provider's clock is the viewer's: the same programme gives other {Y}..{M} fields in another zone,
// and the same {utc}.
TEST(M3uCatchup, WallClockFieldsFollowTheZone) {
    const Catchup catchup{"default", "3", "http://a/{utc}/{Y}{m}{d}{H}{M}"};
    const CatchupProgramme programme{kStart, kEnd, {}};
    // The start is 19:05 in UTC, so the fields end in 1905.
    EXPECT_EQ(m3u::catchupUrl("http://live/1", catchup, programme, kNow, QTimeZone::utc()).url,
              "http://a/1772910309/202603071905");
    // Five hours behind UTC the same moment reads 14:05, while the seconds in front stay
    // unchanged.
    EXPECT_EQ(m3u::catchupUrl("http://live/1", catchup, programme, kNow, QTimeZone(-5 * 3600)).url,
              "http://a/1772910309/202603071405");
}

// Real playlists: every channel that states catch-up gets an address for a programme of an hour ago.
TEST(M3uCatchup, RealPlaylistsGiveAddresses) {
    for (const char* name : {"kimentanm_aptv/iptv.m3u", "iptvshared/Zabava.m3u"}) {
        // The macro has to expand to a string literal, since it is joined with the path at compile
        // time.
        QFile file(QStringLiteral(KESTROVA_SHARED_DATA "/m3u_catchup/") + QString::fromLatin1(name));
        // Stops the test here, as there is nothing to parse without the file.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const Library library = M3uParser::parse(QString::fromUtf8(file.readAll()));
        int stated = 0;
        for (const Entry& channel : library.live()) {
            if (channel.catchup().isEmpty())
                continue;
            ++stated;
            // The programme runs from 60 to 30 minutes before kNow, so it has ended and fits even
            // a window of one day. No zone is given, so the function's default applies.
            const m3u::CatchupAddress address =
                m3u::catchupUrl(channel.url(), Catchup::unpack(channel.catchup()), {kNow - 3600, kNow - 1800, {}}, kNow);
            EXPECT_TRUE(address) << name << " " << channel.name().toStdString() << " " << int(address.refusal);
            // Expects the channel's own address to survive as the beginning of the result, so for
            // these playlists catch-up may only add to its end.
            EXPECT_TRUE(address.url.startsWith(channel.url())) << address.url.toStdString();
        }
        // Without this check, a parser that lost the statements would skip every channel and the
        // test would pass having checked nothing.
        EXPECT_GT(stated, 0) << name;
    }
}

TEST(M3uCatchup, StatementPacksIntoOneTextAndBack) {
    // The samples include a source with '?', '&' and '=' and statements with an empty mode, days
    // or source, so each field has to come back in its own place.
    const Catchup cases[] = {
        {"default", "7", "http://a/{utc}?x=1&y=2"},
        {"", "3", ""},
        {"append", "", "?utc={utc}"},
    };
    for (const Catchup& c : cases)
        EXPECT_EQ(Catchup::unpack(c.pack()), c) << c.pack().toStdString();
    // An empty statement packs into empty text, so emptiness alone can mean that nothing was
    // stated; the playlist test skips channels on that ground.
    EXPECT_EQ(Catchup().pack(), "");
    EXPECT_TRUE(Catchup::unpack(u"").isEmpty());
    // Text that is no packed statement reads as an empty one, so a caller needs no separate error
    // path.
    EXPECT_TRUE(Catchup::unpack(u"garbage").isEmpty());
    // A known mode with no days gets the default; this is the only case here in which an empty day
    // count gives a window.
    EXPECT_EQ(m3u::catchupDays({"shift", "", ""}), m3u::kDefaultDays);
    EXPECT_EQ(m3u::catchupDays({"shift", "2", ""}), 2);
    // Zero stands for no usable catch-up, whether nothing was stated, the mode is unknown or the
    // days are no number. The function does not say which; the reason comes from the refusal of
    // catchupUrl.
    EXPECT_EQ(m3u::catchupDays({"", "", ""}), 0);
    EXPECT_EQ(m3u::catchupDays({"vcr", "2", ""}), 0);
    EXPECT_EQ(m3u::catchupDays({"shift", "x", ""}), 0);
}
