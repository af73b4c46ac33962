// Guide bodies unpacked by their first bytes: plain, gzip, xz, and damaged or cut-off ones; packed
// bodies parsed beside their unpacking.
#include "guide_samples.h"

#include <zlib.h>

#include <cstdio>

#include <gtest/gtest.h>

using guide_samples::parse;

namespace {

std::string view(const QByteArray& b) { return std::string(b.constData(), std::size_t(b.size())); }

// A generated guide of `programmes` programmes over a few channels, each with its own title.
std::string bigGuide(int programmes) {
    // Minutes from 2024-03-01 00:00 as XMLTV time.
    const auto stamp = [](int minutes) {
        char text[32];
        std::snprintf(text, sizeof text, "202403%02d%02d%02d00 +0000", 1 + minutes / 1440, minutes / 60 % 24, minutes % 60);
        return std::string(text);
    };
    std::string out = "<tv><channel id=\"c0\"><display-name>C0</display-name></channel>";
    for (int i = 0; i < programmes; ++i) {
        const int start = i / 7;
        out += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start + 1) + "\" channel=\"c" +
               std::to_string(i % 7) + "\"><title>Programme " + std::to_string(i) + "</title><desc>" +
               std::string(200, 'd') + "</desc></programme>\n";
    }
    return out + "</tv>";
}

std::string gzip(const std::string& data) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, uLong(data.size())), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

} // namespace

TEST(GuideBody, FormatComesFromTheFirstBytes) {
    const std::string plain = view(guide_samples::readFile(guide_samples::sample("iptv-org_epg/multiple_channels.guide.xml")));
    const auto fromPlain = parse(plain);
    EXPECT_EQ(fromPlain.guide->format, "plain");

    const auto fromGzip = parse(gzip(plain));
    EXPECT_EQ(fromGzip.guide->format, "gzip");
    EXPECT_EQ(fromGzip.rows.size(), fromPlain.rows.size());

    // Two gzip members one after the other are one body.
    const std::string half = plain.substr(0, plain.size() / 2);
    const auto concatenated = parse(gzip(half) + gzip(plain.substr(half.size())));
    EXPECT_EQ(concatenated.rows.size(), fromPlain.rows.size());

    const auto sampleGzip = parse(view(guide_samples::readFile(guide_samples::sample("iptv-org_epg/gzip_guide.xml.gz"))));
    EXPECT_EQ(sampleGzip.guide->format, "gzip");
    EXPECT_FALSE(sampleGzip.guide->channels.empty());

    const auto xz = parse(view(guide_samples::readFile(guide_samples::sample("corvisier_iptv-streams/epg-rtp-pt.xml.xz"))));
    EXPECT_EQ(xz.guide->format, "xz");
    EXPECT_GT(xz.rows.size(), 100u);
    EXPECT_GT(xz.guide->unpackedBytes, 600 * 1024);
}

TEST(GuideBody, CutOrDamagedCompressedBodiesFail) {
    const std::string plain = view(guide_samples::readFile(guide_samples::sample("iptv-org_epg/multiple_channels.guide.xml")));
    const std::string packed = gzip(plain);
    EXPECT_THROW(parse(packed.substr(0, packed.size() - 9)), xmltv::DecodeError);
    std::string damaged = packed;
    damaged[damaged.size() / 2] = char(~damaged[damaged.size() / 2]);
    EXPECT_ANY_THROW(parse(damaged));
    const std::string xz = view(guide_samples::readFile(guide_samples::sample("corvisier_iptv-streams/epg-rtp-pt.xml.xz")));
    EXPECT_THROW(parse(xz.substr(0, xz.size() / 2)), xmltv::DecodeError);
    // Only the magic bytes: a body that says gzip and then ends.
    EXPECT_THROW(parse(std::string("\x1F\x8B", 2)), xmltv::DecodeError);
}

TEST(GuideBody, APackedGuideMuchLargerThanOnePieceKeepsEveryProgrammeInOrder) {
    const std::string plain = bigGuide(30000); // several MB unpacked: many pieces in flight
    const auto fromPlain = parse(plain);
    ASSERT_EQ(fromPlain.rows.size(), 30000u);
    const std::string packed = gzip(plain);
    for (const std::string& body : {packed, packed + gzip("")}) {
        const auto fromGzip = parse(body);
        ASSERT_EQ(fromGzip.rows.size(), fromPlain.rows.size());
        for (std::size_t i = 0; i < fromPlain.rows.size(); i += 997) {
            EXPECT_EQ(fromGzip.rows[i].title, fromPlain.rows[i].title);
            EXPECT_EQ(fromGzip.rows[i].channel, fromPlain.rows[i].channel);
        }
        EXPECT_EQ(fromGzip.rows.back().title, "Programme 29999");
        EXPECT_EQ(fromGzip.guide->unpackedBytes, qint64(plain.size()));
        EXPECT_EQ(fromGzip.guide->channels.size(), 1u);
    }
}

TEST(GuideBody, APackedBodyThatStopsBeingAGuideFailsAndCanBeLeft) {
    std::string plain = bigGuide(20000);
    // Broken far past the first pieces, then more guide after it.
    plain.insert(plain.size() * 3 / 4, "<programme start=<<<");
    const std::string packed = gzip(plain);
    EXPECT_THROW(parse(packed), xmltv::ParseError);
    // Given up half-way, with pieces still queued: nothing hangs and nothing is left running.
    for (std::size_t cut : {packed.size() / 3, packed.size() - 10}) {
        xmltv::GuideImport import("en", QString(), 0);
        try {
            import.feed(std::string_view(packed).substr(0, cut));
        } catch (const xmltv::ParseError&) {
        }
    }
}
