// The guide service of the application state: sources from playlists and accounts, refreshes that
// fail without losing anything, matching rules and shifts.
#include "app_world.h"
#include "core/m3u/m3u_parser.h"
#include "core/xmltv/guide_match.h"
#include "guide_samples.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Paths start at the shared data root, whereas guide_samples::sample() starts one level down, in
// its xmltv directory.
QString readText(const QString& relative) {
    return QString::fromUtf8(guide_samples::readFile(QStringLiteral(KESTROVA_SHARED_DATA "/") + relative));
}

// Gives each test a fresh AppState over the fake server. No source is added here, so a test
// decides for itself whether guides come from a playlist, an account or the viewer.
class GuideService : public AppWorld {
protected:
    void SetUp() override {
        openWorld("alice", "secret", 10, 0, 0, 0);
        state = std::make_unique<AppState>(settings.get(), &store, secret.get());
        // Five seconds for each kind of request, so a server that does not answer fails the test
        // soon.
        state->m3uTimeoutMs = 5000;
        state->providerTimeoutMs = 5000;
        state->providerListTimeoutMs = 5000;
        state->guideTimeoutMs = 5000;
        state->guideSpillDirectory = dir.path();
    }
    void TearDown() override { closeWorld(); }

    // Titles on air now, per live channel ("" where none).
    QStringList nowTitles() {
        // The answers are read by position: index 0 is the first live channel, so titles[4] in the
        // tests belongs to channel 5.
        const QList<NowNext> nn = await(state->guideNowNext(state->library().live(), QDateTime::currentSecsSinceEpoch()));
        QStringList out;
        for (const NowNext& n : nn)
            out << (n.now ? n.now->title : QString());
        return out;
    }
};

} // namespace

TEST_F(GuideService, PlaylistHeaderGuideIsImportedAndMatchedByTvgId) {
    // Adding the playlist makes its header's guide known as a source; refreshGuides then fetches
    // and stores the programmes.
    await(state->addM3uPlaylist(QStringLiteral("Demo"), server.baseUrl() + QStringLiteral("/playlist.m3u")));
    await(state->refreshGuides());
    ASSERT_EQ(state->guideSources().size(), 1);
    const GuideSource source = state->guideSources().first();
    // An address from a playlist header is kept whole, credentials included, unlike the address of
    // an account's guide in the Xtream test below.
    EXPECT_TRUE(source.url.endsWith(QStringLiteral("/xmltv.php?username=alice&password=secret")));
    EXPECT_EQ(source.error, "");
    // Ten channels less the two without an id leave 8, each with 144 programmes: 1152 in all.
    EXPECT_EQ(source.programmes, 8 * 144); // channels 5 and 10 have no guide id
    const QStringList titles = nowTitles();
    ASSERT_EQ(titles.size(), 10);
    EXPECT_TRUE(titles[0].startsWith(QStringLiteral("Demo Channel 1 programme")));
    EXPECT_EQ(titles[4], "");
    // Refreshed today: nothing is fetched again unless forced.
    const int hits = server.hits("/xmltv.php");
    await(state->refreshGuides());
    EXPECT_EQ(server.hits("/xmltv.php"), hits);
    // Forcing skips the check for a refresh made today, so exactly one more request reaches the
    // server.
    await(state->refreshGuides(true));
    EXPECT_EQ(server.hits("/xmltv.php"), hits + 1);
}

TEST_F(GuideService, AFailingRefreshKeepsTheStoredProgrammesAndSaysWhyInOneLine) {
    await(state->addM3uPlaylist(QStringLiteral("Demo"), server.baseUrl() + QStringLiteral("/playlist.m3u")));
    await(state->refreshGuides());
    const QStringList before = nowTitles();
    // Without a title to begin with, the comparisons in the loop would hold even if the programmes
    // had been lost.
    ASSERT_FALSE(before[0].isEmpty());
    // Pairs a fault with a part of the error it must produce. An empty part is contained in every
    // text, so the truncated body only has to give some error.
    struct Case {
        fake::Fault fault;
        const char* says;
    };
    // Two of these answer with status 200, so success cannot be judged by the status: a login page
    // in HTML and an empty body both have to be refused by their content.
    const std::vector<Case> cases = {
        {fake::Fault::statusCode(502, "<html>Bad gateway</html>"), "HTTP 502"},
        {fake::Fault::statusCode(200, "<!DOCTYPE html><html><body>Login</body></html>"), "not an XMLTV guide"},
        {fake::Fault::of(fake::Fault::Kind::Truncated), ""},
        {fake::Fault::statusCode(200, ""), "empty"},
    };
    for (const Case& c : cases) {
        server.setFault("/xmltv.php", c.fault);
        // Forced, because the guide was already read today and an ordinary refresh would not meet
        // the fault.
        await(state->refreshGuides(true));
        const GuideSource source = state->guideSources().first();
        EXPECT_FALSE(source.error.isEmpty());
        EXPECT_FALSE(source.error.contains(u'\n'));
        // The source's address carries the password, so an error that quoted the address in full
        // would show it.
        EXPECT_FALSE(source.error.contains(QStringLiteral("secret"))) << source.error.toStdString();
        EXPECT_TRUE(source.error.contains(QString::fromLatin1(c.says))) << source.error.toStdString();
        // A failed import must leave the earlier programmes in place, so the titles are the same
        // after every fault.
        EXPECT_EQ(nowTitles(), before);
    }
    server.clearFaults();
    await(state->refreshGuides(true));
    // One good refresh is enough to clear the error left by the last fault.
    EXPECT_EQ(state->guideSources().first().error, "");
}

TEST_F(GuideService, XtreamAccountsUseXmltvPhpAndMatchByEpgChannelId) {
    // The password comes before the user name here, the other way round from openWorld; the check
    // of the recorded request below depends on that order.
    await(state->loginAndLoad(server.baseUrl(), QStringLiteral("secret"), QStringLiteral("alice")));
    // The channels may arrive after the login has finished, and the guide can only be matched to
    // channels that are there.
    ASSERT_TRUE(waitUntil([&] { return state->library().live().size() == 10; }));
    await(state->refreshGuides());
    ASSERT_EQ(state->guideSources().size(), 1);
    // The account's credentials go out with the request but are never stored with the address.
    EXPECT_TRUE(state->guideSources().first().url.endsWith(QStringLiteral("/xmltv.php")));
    EXPECT_FALSE(state->guideSources().first().url.contains(QStringLiteral("secret")));
    // One matching request among all those recorded is enough, so the other calls made by the
    // login do not matter.
    bool asked = false;
    for (const fake::RecordedRequest& r : server.requests())
        asked = asked || (r.path == "/xmltv.php" && r.params.find("username")->second == "alice" &&
                          r.params.find("password")->second == "secret");
    EXPECT_TRUE(asked);
    const QStringList titles = nowTitles();
    EXPECT_TRUE(titles[1].startsWith(QStringLiteral("Demo Channel 2 programme")));
    EXPECT_EQ(titles[4], "");
    // The catch-up list: every field of a channel's programmes in a range.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The range runs over the last hour up to now, given as start and end in epoch seconds.
    const QList<GuideProgramme> hour = await(state->guideProgrammes(state->library().live()[0], now - 3600, now));
    ASSERT_GE(hour.size(), 2);
    EXPECT_TRUE(hour[0].description.startsWith(QStringLiteral("About programme")));
}

TEST_F(GuideService, ShiftsComeFromTheChannelThenThePlaylistThenTheSourceThenTheSettings) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Rounds down to the half hour: at 10:47 the remainder is 17 minutes and the slot starts at
    // 10:30.
    const qint64 slot = now - now % 1800;
    // Writes UTC without a zone, so the test relies on the import reading such times as UTC.
    auto stamp = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")); };
    // "Now" fills the current slot and "Later" the two and a half hours after it. Shifted by -1
    // hour, "Now" ends at slot - 1800 and "Later" runs from slot - 1800 to slot + 7200, so "Later"
    // is on air at any moment of the slot.
    provider->setGuide(QStringLiteral("<tv><channel id=\"one\"><display-name>One</display-name></channel>"
                                      "<programme start=\"%1\" stop=\"%2\" channel=\"one\"><title>Now</title></programme>"
                                      "<programme start=\"%2\" stop=\"%3\" channel=\"one\"><title>Later</title></programme></tv>")
                           .arg(stamp(slot), stamp(slot + 1800), stamp(slot + 3 * 3600))
                           .toStdString());
    const std::string header = "#EXTM3U url-tvg=\"" + server.baseUrl().toStdString() + "/xmltv.php?username=alice&password=secret\"";
    // The first shift lands on the #EXTM3U line and holds for the whole playlist, the second on
    // the channel's #EXTINF line. The id is written "ONE" against "one" in the guide, so matching
    // must ignore case.
    auto playlist = [&](const std::string& headerShift, const std::string& channelShift) {
        return header + headerShift + "\n#EXTINF:-1 tvg-id=\"ONE\"" + channelShift + ",One\nhttp://x/live/1.ts\n";
    };
    // An empty optional means that no shift was set at that level, which differs from a shift of
    // 0: zero is an answer and stops the search, while an empty value passes it on to the next
    // level.
    struct Case {
        std::string headerShift, channelShift;
        std::optional<double> source;
        double global;
        const char* nowTitle;
        std::optional<double> viewer = std::nullopt;
    };
    // "Later" starts half an hour after the current slot: a shift of one hour back shows it now.
    const std::vector<Case> cases = {
        {"", "", std::nullopt, 0, "Now"},
        {"", "", std::nullopt, -1, "Later"},
        {"", "", -1.0, 0, "Later"},
        {"", "", 0.0, -1, "Now"},                           // the source's own zero wins over the settings
        {" tvg-shift=\"-1\"", "", 0.0, 0, "Later"},         // the playlist wins over the source
        {" tvg-shift=\"-1\"", " tvg-shift=\"0\"", std::nullopt, -1, "Now"}, // the channel wins over all
        {"", " tvg-shift=\"-1,0\"", std::nullopt, 0, "Later"},
        {" tvg-shift=\"-1\"", " tvg-shift=\"0\"", 0.0, 0, "Later", -1.0}, // the viewer's word for the channel wins
        {" tvg-shift=\"-1\"", "", std::nullopt, 0, "Now", 0.0},
    };
    // All rows run in the same state, so each round sets every level anew, empty values included,
    // and does not lean on what the row before left.
    for (const Case& c : cases) {
        provider->setPlaylist(playlist(c.headerShift, c.channelShift));
        await(state->addM3uPlaylist(QStringLiteral("Shift"), server.baseUrl() + QStringLiteral("/playlist.m3u")));
        await(state->refreshGuides());
        // Adding the playlist again under the same name and address must not pile up sources; the
        // next line takes the first one as the only one.
        ASSERT_EQ(state->guideSources().size(), 1);
        // Comes after the refresh because the offset is set by the source's id.
        await(state->setGuideSourceOffset(state->guideSources().first().id, c.source));
        settings->setGuideOffsetHours(c.global);
        state->setGuideChannelOffset(state->library().live().first(), c.viewer);
        // The guide is not read again after the offsets change: shifts apply when programmes are
        // looked up.
        EXPECT_EQ(nowTitles(), QStringList{QString::fromLatin1(c.nowTitle)}) << c.headerShift << c.channelShift;
    }
}

TEST_F(GuideService, TheViewersOwnAddressesOutliveThePlaylistsAndCanBeSwitchedOffOrRemoved) {
    await(state->addM3uPlaylist(QStringLiteral("Demo"), server.baseUrl() + QStringLiteral("/playlist.m3u")));
    await(state->refreshGuides());
    // Not a web address: refused before anything is stored.
    for (const char* bad : {"", "file:///etc/passwd", "ftp://h/guide.xml", "http://"})
        EXPECT_THROW(await(state->addGuideSource(QString::fromLatin1(bad))), std::invalid_argument) << bad;
    ASSERT_EQ(state->guideSources().size(), 1);
    // The viewer's copy of the account's guide: read at once, after the playlist's own.
    const QString own = server.baseUrl() + QStringLiteral("/xmltv.php?username=alice&password=secret&copy=1");
    // The extra copy parameter makes this address differ from the one in the playlist's header, so
    // it counts as a second source.
    await(state->addGuideSource(own));
    ASSERT_EQ(state->guideSources().size(), 2);
    const GuideSource added = state->guideSources()[1];
    EXPECT_TRUE(added.added);
    EXPECT_EQ(added.url, own);
    EXPECT_EQ(added.programmes, 8 * 144);
    // A playlist whose header no longer names a guide: its source goes, the viewer's stays and matches.
    provider->setPlaylist("#EXTM3U\n#EXTINF:-1 tvg-id=\"demo1\",Demo Channel 1\nhttp://x/live/1.ts\n");
    // The same name and address as before, so this updates the first playlist, and the guide its
    // header used to name is dropped.
    await(state->addM3uPlaylist(QStringLiteral("Demo"), server.baseUrl() + QStringLiteral("/playlist.m3u")));
    await(state->refreshGuides());
    ASSERT_EQ(state->guideSources().size(), 1);
    // Compared by id, which shows that the viewer's source itself was kept and not made anew.
    EXPECT_EQ(state->guideSources().first().id, added.id);
    // Proves that the viewer's source does match, so the empty titles further down can only come
    // from switching it off or removing it.
    ASSERT_TRUE(nowTitles().first().startsWith(QStringLiteral("Demo Channel 1 programme")));
    // Switched off: kept, not matched, not read; switched on again: matched.
    const int hits = server.hits("/xmltv.php");
    await(state->setGuideSourceEnabled(added.id, false));
    EXPECT_FALSE(state->guideSources().first().enabled);
    EXPECT_EQ(nowTitles().first(), "");
    // Even a forced refresh passes over a source that is switched off, so the hit count must not
    // move.
    await(state->refreshGuides(true));
    EXPECT_EQ(server.hits("/xmltv.php"), hits);
    await(state->setGuideSourceEnabled(added.id, true));
    EXPECT_TRUE(nowTitles().first().startsWith(QStringLiteral("Demo Channel 1 programme")));
    await(state->removeGuideSource(added.id));
    EXPECT_TRUE(state->guideSources().isEmpty());
    EXPECT_EQ(nowTitles().first(), "");
}

// A channel's programme comes from the stored guide when it has one there, else from the provider.
TEST_F(GuideService, AChannelsProgrammeIsTheStoredGuidesElseTheProvidersShortGuide) {
    await(state->loginAndLoad(server.baseUrl(), QStringLiteral("secret"), QStringLiteral("alice")));
    ASSERT_TRUE(waitUntil([&] { return state->library().live().size() == 10; }));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const EntryList live = state->library().live();
    // Counts every short guide request since the start of the test, so each check below compares
    // with a running total.
    const auto asked = [&]() { return provider->shortEpgRequests().size(); };
    // Before any guide is stored, every channel asks the provider.
    (void)await(state->channelProgramme(live[0], now - 3600, now + 3600));
    EXPECT_EQ(asked(), 1u);
    await(state->refreshGuides());
    const QList<EpgItem> items = await(state->channelProgramme(live[0], now - 3600, now + 3600));
    ASSERT_GE(items.size(), 2);
    EXPECT_TRUE(items[0].title.startsWith(QStringLiteral("Demo Channel 1 programme")));
    EXPECT_TRUE(items[0].description.startsWith(QStringLiteral("About programme")));
    // Still 1: the same channel and range as before are now answered from the stored guide alone.
    EXPECT_EQ(asked(), 1u);
    // Channel 5 has no guide id: the provider's short guide still answers for it.
    (void)await(state->channelProgramme(live[4], now - 3600, now + 3600));
    // The stored guide has nothing for this channel, so the total rises from 1 to 2.
    EXPECT_EQ(asked(), 2u);
}

TEST(GuideMatch, RulesInOrderAndEarlierSourcesFirst) {
    // The first number is the source and the last the channel's key within the store. Source 2
    // repeats an id and a display name of source 1 in other letter cases, so a matcher that let
    // later sources win would return 21 or 22 where 11 or 12 is expected.
    const GuideMatcher matcher({GuideChannel{1, "bbc1.uk", {"BBC One", "BBC 1 HD"}, {}, 11},
                                GuideChannel{1, "news.uk", {"Sky News"}, {}, 12},
                                GuideChannel{2, "BBC1.UK", {"Other BBC"}, {}, 21},
                                GuideChannel{2, "extra", {"Extra Channel", "sky news"}, {}, 22}});
    // Zero for source and channel with an empty id stands for no match, which is how the loop
    // below reads an empty result.
    struct Case {
        const char *tvgId, *tvgName, *name;
        qint64 source;
        qint64 channel;
        const char* id;
    };
    // The rules fall through: with an unknown id and tvg-name the plain name still finds "Extra
    // Channel". Folding makes "bbc_1-hd" equal to "BBC 1 HD" by ignoring case and separators.
    const std::vector<Case> cases = {
        {"BBC1.uk", "", "whatever", 1, 11, "bbc1.uk"},      // id, case-insensitive, first source wins
        {"", "sky NEWS", "x", 1, 12, "news.uk"},            // tvg-name against display names
        {"", "", "bbc_1-hd", 1, 11, "bbc1.uk"},             // the name, folded
        {"", "", "EXTRA channel", 2, 22, "extra"},          // only the second source has it
        {"unknown", "unknown", "Extra Channel", 2, 22, "extra"},
        {"", "", "Nothing Here", 0, 0, ""},
        {"", "BBC One", "", 1, 11, "bbc1.uk"},
    };
    for (const Case& c : cases) {
        const std::optional<GuideKey> key = matcher.match(c.tvgId, c.tvgName, c.name);
        EXPECT_EQ(key ? key->sourceId : 0, c.source) << c.name;
        EXPECT_EQ(key ? key->channel : 0, c.channel) << c.name;
        // The id comes back as the guide spells it, "bbc1.uk", not as the playlist's "BBC1.uk".
        EXPECT_EQ(key ? key->channelId : QString(), QString::fromLatin1(c.id)) << c.name;
    }
}

TEST(GuideHints, RealPlaylistHeadersGiveEveryAddress) {
    const M3uGuideHints two = M3uParser::guideHints(readText(QStringLiteral("m3u_catchup/kimentanm_aptv/iptv.m3u")));
    // The order is checked too: addresses are given in the order of the header.
    EXPECT_EQ(two.guideUrls, QStringList({"https://epg.aptv.app/pp.xml.gz", "https://epg.aptv.app/xml"}));
    const M3uGuideHints unicom = M3uParser::guideHints(readText(QStringLiteral("m3u_catchup/qwerttvv_beijing-iptv/IPTV-Unicom.m3u")));
    EXPECT_EQ(unicom.guideUrls, QStringList{"http://epg.51zmt.top:8000/e.xml.gz"});
    // Hints for a channel are looked up by its stream address, not by its name.
    EXPECT_EQ(unicom.channels.value(QStringLiteral("http://192.168.123.1:23234/rtp/239.3.1.118:8001")).tvgName,
              QString::fromUtf8("北京卫视"));
    const M3uGuideHints zabava = M3uParser::guideHints(readText(QStringLiteral("m3u_catchup/iptvshared/Zabava.m3u")));
    EXPECT_EQ(zabava.guideUrls, QStringList{"https://iptvx.one/EPG"});
    const M3uGuideHints spaced = M3uParser::guideHints(QStringLiteral(
        "#EXTM3U x-tvg-url=\"http://a/1.xml http://b/2.xml.gz,http://a/1.xml\" tvg-url=\"http://c/3\" tvg-shift=\"+2.5\"\n"
        "#EXTINF:-1 tvg-shift=\"-1\",A\nhttp://s/a\n#EXTINF:-1 tvg-shift=\"soon\",B\nhttp://s/b\n"));
    // Spaces and commas both separate addresses, the repeated one counts once, and tvg-url adds to
    // x-tvg-url instead of replacing it.
    EXPECT_EQ(spaced.guideUrls, QStringList({"http://a/1.xml", "http://b/2.xml.gz", "http://c/3"}));
    EXPECT_EQ(spaced.shiftHours, 2.5);
    EXPECT_EQ(spaced.channels.value(QStringLiteral("http://s/a")).shiftHours, -1.0);
    // "soon" is not a number, so the channel gets no entry at all. A shift of 0 in its place would
    // count as the channel's own word and override the playlist's 2.5.
    EXPECT_FALSE(spaced.channels.contains(QStringLiteral("http://s/b")));
}
