/*
 * Loads a provider's live, series and film lists through XtreamClient from a fake HTTP server and
 * checks the callbacks, the returned Library, the requests made and the log. A Recorder lends its
 * callbacks to loadProgressive and keeps what they report, while await runs the asynchronous load
 * to its end. Faults and answers have to be set on the provider before the load they are meant
 * for. Digests recorded in one load can be handed to a later one as prior digests, which is how a
 * list comes to be skipped as unchanged. The log runs on through all loads of one test, so counts
 * taken from it add up.
 */
#include "core/net/http.h"
#include "xtream_fixture.h"

#include <QCryptographicHash>
#include <QThread>

using testing_support::await;

namespace {

// Everything loadProgressive reported, in call order.
struct Recorder {
    // ok and changed together tell the outcomes apart: both true is a freshly parsed list, ok
    // without changed is a list whose digest matched, and both false is a failed load.
    struct Section {
        Kind kind;
        qsizetype count;
        bool ok;
        bool changed;
    };
    // Digest and section calls share one list so that their order relative to each other can be
    // checked.
    QStringList calls;
    QList<Section> sections;
    // A kind has no key here if its digest was never reported; tests ask contains() to tell that
    // from an empty digest.
    QHash<Kind, QString> digests;
    // Filled in by a test before the load; priorDigest() answers from it.
    QHash<Kind, QString> prior;
    // Holds the latest list of each kind, as a second report overwrites the first.
    QHash<Kind, EntryList> entries;

    // The returned callback holds a pointer to this Recorder, as the two below do, so the Recorder
    // has to stay in place until the load is over.
    XtreamClient::SectionCallback onSection() {
        return [this](Kind kind, const EntryList& list, bool ok, bool changed) {
            calls << QStringLiteral("section:") + kindName(kind);
            sections.append({kind, list.size(), ok, changed});
            entries[kind] = list;
        };
    }
    XtreamClient::DigestCallback onDigest() {
        return [this](Kind kind, const QString& digest) {
            calls << QStringLiteral("digest:") + kindName(kind);
            digests[kind] = digest;
        };
    }
    XtreamClient::PriorDigest priorDigest() {
        // The return type is spelled out because the two returns have different types, which a
        // lambda cannot deduce.
        return [this](Kind kind) -> std::optional<QString> {
            // value() alone would give an empty string for a kind that is not there; nullopt says
            // that there is no earlier digest.
            if (prior.contains(kind))
                return prior.value(kind);
            return std::nullopt;
        };
    }
    // Gives the first report of a kind, which matters when a kind is reported twice.
    Section section(Kind kind) const {
        for (const auto& s : sections)
            if (s.kind == kind)
                return s;
        // No real list has the size -1, so a section that was never reported cannot pass for an
        // empty one.
        return {kind, -1, false, false};
    }
};

// Lower-case hex, the form in which the client reports its digests; the comparison is exact.
QString md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

std::vector<std::string> actionsRequested(const fake::FakeServer& server) {
    std::vector<std::string> actions;
    for (const auto& r : server.requests()) {
        auto it = r.params.find("action");
        // The sign-in request carries no action and is shown as "-".
        actions.push_back(it == r.params.end() ? std::string("-") : it->second);
    }
    return actions;
}

} // namespace

TEST_F(XtreamFixture, LoadsSectionsInOrderAndReportsDigests) {
    auto client = makeClient();
    Recorder rec;
    const Library library = await(client->loadProgressive(rec.onSection(), rec.onDigest()));

    // Each digest comes before its own section, and a section is finished before the next one
    // reports.
    EXPECT_EQ(rec.calls, (QStringList{"digest:live", "section:live", "digest:series", "section:series",
                                      "digest:movie", "section:movie"}));
    // One sign-in, then for each section its categories before its list: 1 + 3 × 2 = 7 requests,
    // one after the other.
    EXPECT_EQ(
        actionsRequested(server),
        (std::vector<std::string>{"-", "get_live_categories", "get_live_streams", "get_series_categories",
                                  "get_series", "get_vod_categories", "get_vod_streams"}));
    EXPECT_EQ(library.live().size(), 6);
    EXPECT_EQ(library.movies().size(), 9);
    EXPECT_EQ(library.series().size(), 4);
    for (const auto& s : rec.sections)
        EXPECT_TRUE(s.ok && s.changed);

    // The digest is the MD5 of the list body as the provider sent it.
    const QByteArray films =
        await(XtreamClientTestAccess::getBody(*client, XtreamClientTestAccess::api(*client, QStringLiteral("get_vod_streams")))).toUtf8();
    // The body was fetched a second time for this, so the check relies on the provider giving the
    // same bytes twice.
    EXPECT_EQ(rec.digests.value(Kind::movie), md5(films));
    EXPECT_EQ(rec.digests.value(Kind::movie).size(), 32);

    const Entry& film = library.movies().at(0);
    EXPECT_EQ(film.name(), QStringLiteral("Demo Film 1"));
    // The list itself refers to categories by id; the name comes from the category answer fetched
    // before it.
    EXPECT_EQ(film.group(), QStringLiteral("Drama"));
    // The address is put together from base, kind, account, stream id and extension. Films end in
    // their container type, live channels in m3u8.
    EXPECT_EQ(film.url(), server.baseUrl() + QStringLiteral("/movie/user/pass/2001.mp4"));
    EXPECT_EQ(library.live().at(0).url(), server.baseUrl() + QStringLiteral("/live/user/pass/1001.m3u8"));
    EXPECT_EQ(library.series().at(0).seriesId(), QStringLiteral("3001"));
    // Each list was parsed while it arrived, not read again whole afterwards.
    EXPECT_EQ(logText().count(QStringLiteral("entries while downloading")), 3);
    EXPECT_FALSE(logText().contains(QStringLiteral("parsing the whole body")));
    EXPECT_THAT(logText().toStdString(), ::testing::HasSubstr("parsed 9 entries while downloading"));
}

// A list in another character set cannot be parsed on the way: it is parsed whole once it is in, and
// gives the same entries and digest as the streamed parse.
TEST_F(XtreamFixture, TheWholeBodyParseGivesWhatTheStreamedOneGives) {
    auto client = makeClient();
    Recorder streamed;
    await(client->loadProgressive(streamed.onSection(), streamed.onDigest()));
    ASSERT_EQ(logText().count(QStringLiteral("entries while downloading")), 3);

    const QByteArray films =
        await(XtreamClientTestAccess::getBody(
                  *client, XtreamClientTestAccess::api(*client, QStringLiteral("get_vod_streams"))))
            .toUtf8();
    // The same bytes are sent again with status 200 and only the declared character set differs.
    // The comparison below needs text that reads the same in both sets, as plain ASCII does.
    provider->setActionFault(
        "get_vod_streams",
        fake::Fault::statusCode(200, films.toStdString(), "application/json; charset=iso-8859-1"));
    Recorder whole;
    const Library library = await(client->loadProgressive(whole.onSection(), whole.onDigest()));
    // Three lists from the first load plus live and series from the second make 5; the films are
    // the one list parsed whole.
    EXPECT_EQ(logText().count(QStringLiteral("entries while downloading")), 5);
    EXPECT_EQ(logText().count(QStringLiteral("parsing the whole body")), 1);
    EXPECT_THAT(logText().toStdString(), ::testing::HasSubstr("movie: parsing the whole body"));
    EXPECT_EQ(library.movies().size(), 9);
    EXPECT_EQ(whole.entries.value(Kind::movie), streamed.entries.value(Kind::movie));
    EXPECT_EQ(whole.digests.value(Kind::movie), streamed.digests.value(Kind::movie));
}

TEST_F(XtreamFixture, UnchangedListIsNotParsedAgain) {
    auto client = makeClient();
    Recorder first;
    await(client->loadProgressive(first.onSection(), first.onDigest()));

    Recorder second;
    // The three kinds cover the three cases: live has a matching digest, films have one of the
    // right length that does not match, and series has none.
    second.prior[Kind::live] = first.digests.value(Kind::live);
    second.prior[Kind::movie] = QStringLiteral("0123456789abcdef0123456789abcdef");
    const Library library =
        await(client->loadProgressive(second.onSection(), second.onDigest(), second.priorDigest()));

    const auto live = second.section(Kind::live);
    EXPECT_TRUE(live.ok);
    EXPECT_FALSE(live.changed);
    // An unchanged list is reported as ok but empty, and it is empty in the Library too. A caller
    // has to look at changed before it replaces the entries it holds.
    EXPECT_EQ(live.count, 0);
    EXPECT_TRUE(library.live().isEmpty());
    // No digest is reported for a match, as the caller already has it.
    EXPECT_FALSE(second.digests.contains(Kind::live));
    EXPECT_EQ(second.digests.value(Kind::series), first.digests.value(Kind::series));
    EXPECT_EQ(second.section(Kind::movie).count, 9);
    EXPECT_THAT(logText().toStdString(),
                ::testing::HasSubstr("live: unchanged (digest match) — skipping parse"));
}

TEST_F(XtreamFixture, SeriesTimeOutWhileFilmsStillLoad) {
    auto client = makeClient(3000, 500);
    // A hanging answer never ends by itself, so the load can only go on through the client's own
    // time limit.
    provider->setActionFault("get_series", fake::Fault::of(fake::Fault::Kind::Hang));
    Recorder rec;
    const Library library = await(client->loadProgressive(rec.onSection(), rec.onDigest()));
    // The failed series still gets its section call, but no digest call, and the films are
    // requested after it.
    EXPECT_EQ(rec.calls, (QStringList{"digest:live", "section:live", "section:series", "digest:movie",
                                      "section:movie"}));
    const auto series = rec.section(Kind::series);
    EXPECT_FALSE(series.ok);
    EXPECT_FALSE(series.changed);
    EXPECT_EQ(library.movies().size(), 9);
    EXPECT_EQ(library.live().size(), 6);
    EXPECT_THAT(logText().toStdString(), ::testing::HasSubstr("series load failed: request timed out"));
}

TEST_F(XtreamFixture, BadListAnswersNeverStopTheOtherSections) {
    // fault changes how the answer is sent and body replaces the list; an empty body leaves the
    // generated list in place.
    struct Case {
        const char* name;
        fake::Fault fault;
        std::string body;
        bool ok;
    };
    // An answer counts as failed if it is not complete, valid JSON: the truncated one holds a
    // whole first entry and still fails. An object where a list belongs is valid JSON and gives an
    // ok section with no entries.
    const Case cases[] = {
        {"html 502", fake::Fault::statusCode(502, "<html>Bad Gateway</html>"), {}, false},
        {"html 200", {}, "<html><body>Maintenance</body></html>", false},
        {"dropped", fake::Fault::of(fake::Fault::Kind::Drop), {}, false},
        {"truncated transfer", fake::Fault::of(fake::Fault::Kind::Truncated), {}, false},
        {"garbage", fake::Fault::of(fake::Fault::Kind::Garbage), {}, false},
        {"truncated json", {}, R"([{"stream_id":1,"name":"A"},{"stream_id":2,"na)", false},
        {"object instead of list", {}, R"({"user_info":{"auth":1}})", true},
        {"gzip", fake::Fault::of(fake::Fault::Kind::Gzip), {}, true},
    };
    auto client = makeClient(2000, 2000);
    for (const auto& c : cases) {
        // Puts the generated lists back, since a body set by an earlier case would otherwise still
        // be served. The gzip case at the end relies on this for its six channels.
        provider->generate(6, 9, 4);
        if (!c.body.empty())
            provider->setAnswer("get_live_streams", c.body);
        provider->setActionFault("get_live_streams", c.fault);
        Recorder rec;
        const Library library = await(client->loadProgressive(rec.onSection(), rec.onDigest()));
        // Three reports whatever happened to live: a failure is reported once and does not end the
        // load.
        EXPECT_EQ(rec.sections.size(), 3) << c.name;
        EXPECT_EQ(rec.section(Kind::live).ok, c.ok) << c.name;
        EXPECT_EQ(library.movies().size(), 9) << c.name;
        EXPECT_EQ(library.series().size(), 4) << c.name;
        if (c.fault.kind == fake::Fault::Kind::Gzip) {
            EXPECT_EQ(library.live().size(), 6);
        } else if (c.ok) {
            EXPECT_TRUE(library.live().isEmpty()) << c.name;
        }
        provider->clearActionFaults();
    }
}

TEST_F(XtreamFixture, GzipListHasTheSameDigestAsPlain) {
    auto client = makeClient();
    Recorder plain;
    await(client->loadProgressive(plain.onSection(), plain.onDigest()));
    provider->setActionFault("get_vod_streams", fake::Fault::of(fake::Fault::Kind::Gzip));
    Recorder zipped;
    const Library library = await(client->loadProgressive(zipped.onSection(), zipped.onDigest()));
    // The digest is taken over the inflated text, so a provider that starts or stops compressing
    // does not make a list look changed.
    EXPECT_EQ(zipped.digests.value(Kind::movie), plain.digests.value(Kind::movie));
    EXPECT_EQ(library.movies().size(), 9);
    EXPECT_FALSE(logText().contains(QStringLiteral("parsing the whole body")))
        << "gzip is inflated on the way and parsed as it arrives";
}

TEST_F(XtreamFixture, FailedCategoriesKeepTheDigestBack) {
    auto client = makeClient();
    provider->setActionFault("get_vod_categories", fake::Fault::statusCode(500, "<html>oops</html>"));
    // The two ways to end up without group names side by side: films get an error for their
    // categories, live gets a valid empty list.
    provider->setAnswer("get_live_categories", "[]");
    Recorder rec;
    const Library library = await(client->loadProgressive(rec.onSection(), rec.onDigest()));
    // Films load without group names, and their digest is not kept, so the next refresh parses again.
    EXPECT_TRUE(rec.section(Kind::movie).ok);
    EXPECT_EQ(library.movies().size(), 9);
    EXPECT_TRUE(library.movies().at(0).group().isEmpty());
    EXPECT_FALSE(rec.digests.contains(Kind::movie));
    // An empty category list is an answer, not a failure.
    EXPECT_TRUE(rec.digests.contains(Kind::live));
    EXPECT_TRUE(library.live().at(0).group().isEmpty());
    EXPECT_TRUE(rec.digests.contains(Kind::series));

    // The lookup turns a failure into an empty map instead of raising it, so the map alone does
    // not show that the request failed.
    EXPECT_TRUE(await(XtreamClientTestAccess::categoryMap(*client, QStringLiteral("get_vod_categories"))).isEmpty());
    const auto series = await(XtreamClientTestAccess::categoryMap(*client, QStringLiteral("get_series_categories")));
    EXPECT_EQ(series.value(QStringLiteral("20")), QStringLiteral("Crime"));
}

TEST_F(XtreamFixture, SignInFailureStopsBeforeAnySection) {
    auto client = makeClient(3000, 3000, QStringLiteral("wrong"));
    Recorder rec;
    try {
        await(client->loadProgressive(rec.onSection(), rec.onDigest()));
        ADD_FAILURE() << "no error";
    } catch (const XtreamException& e) {
        EXPECT_EQ(e.kind(), AuthError::invalidCredentials);
    }
    // A refused sign-in is raised to the caller of loadProgressive and not reported as a failed
    // section.
    EXPECT_TRUE(rec.calls.isEmpty());
}

TEST_F(XtreamFixture, FailingCallbackCountsAsAFailedSection) {
    auto client = makeClient();
    QStringList calls;
    auto onSection = [&](Kind kind, const EntryList&, bool ok, bool) {
        calls << kindName(kind) + (ok ? QStringLiteral(":ok") : QStringLiteral(":failed"));
        // Throws on the ok report only. The failure report that follows comes through the same
        // callback and has to get past it.
        if (kind == Kind::live && ok)
            throw std::runtime_error("screen went away");
    };
    // An empty digest callback is accepted; the load runs without reporting digests.
    const Library library = await(client->loadProgressive(onSection, {}));
    // Live appears twice: the ok report throws, which turns the section into a failed one that is
    // reported again. The other two sections are not affected.
    EXPECT_EQ(calls, (QStringList{"live:ok", "live:failed", "series:ok", "movie:ok"}));
    EXPECT_EQ(library.movies().size(), 9);
    EXPECT_THAT(logText().toStdString(), ::testing::HasSubstr("live load failed: screen went away"));
}

TEST_F(XtreamFixture, LoadSectionRaisesItsFailure) {
    auto client = makeClient();
    EXPECT_EQ(await(client->loadSection(Kind::series)).size(), 4);
    // With a single section there is no callback to report to, so the failure that loadProgressive
    // would turn into ok = false reaches the caller as an exception.
    provider->setActionFault("get_series", fake::Fault::statusCode(503, "busy"));
    try {
        await(client->loadSection(Kind::series));
        ADD_FAILURE() << "no error";
    } catch (const XtreamException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("panel returned HTTP 503"));
    }
}

TEST_F(XtreamFixture, WorkerFailureFallsBackToInlineParse) {
    auto client = makeClient();
    ParsePayload payload;
    payload.body = R"([{"stream_id":1,"name":"One"},{"stream_id":2,"name":"Two"}])";
    payload.base = QStringLiteral("http://x");
    payload.username = QStringLiteral("u");
    payload.password = QStringLiteral("p");
    QThread* ui = QThread::currentThread();
    // Fails on any thread but the one the test runs on, so the attempt on a worker throws and the
    // second attempt, made inline, succeeds.
    auto onlyOnUiThread = [ui](const ParsePayload& p) -> EntryList {
        if (QThread::currentThread() != ui)
            throw std::runtime_error("no workers here");
        return parseLive(p);
    };
    const EntryList entries = await(XtreamClientTestAccess::parseWithFallback(*client, onlyOnUiThread, payload));
    EXPECT_EQ(entries.size(), 2);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("worker parse failed (no workers here), parsing inline")));
    EXPECT_TRUE(log.contains(QStringLiteral("parsed 2 entries (inline)")));

    // Fails on both threads. After the inline attempt there is nothing left to try, so its
    // exception reaches the caller.
    auto always = [](const ParsePayload&) -> EntryList { throw std::runtime_error("broken parser"); };
    EXPECT_THROW(await(XtreamClientTestAccess::parseWithFallback(*client, always, payload)), std::runtime_error);
}

TEST_F(XtreamFixture, RealProviderAnswersMapToEntries) {
    // The new provider has to be installed on the server after its answers are loaded; until then
    // the server has no link to it.
    provider = std::make_shared<fake::FakeProvider>("user", "pass");
    provider->loadDirectory(KESTROVA_SHARED_DATA "/xtream/tellytv_go.xtream-codes/tnt");
    provider->install(server);
    auto client = makeClient(10000, 30000);
    Recorder rec;
    const Library library = await(client->loadProgressive(rec.onSection(), rec.onDigest()));
    // These stop the test on a mismatch, because the at(0) calls below need lists that are not
    // empty.
    ASSERT_EQ(library.live().size(), 3462);
    ASSERT_EQ(library.movies().size(), 1669);
    ASSERT_EQ(library.series().size(), 106);
    EXPECT_EQ(rec.digests.size(), 3);

    const Entry& film = library.movies().at(0);
    EXPECT_EQ(film.name(), QStringLiteral("100 Greatest Stand-ups Of All Time"));
    EXPECT_EQ(film.streamId(), QStringLiteral("18253"));
    EXPECT_EQ(film.url(), server.baseUrl() + QStringLiteral("/movie/user/pass/18253.mp4"));
    EXPECT_EQ(film.logo(), QStringLiteral("https://i.imgur.com/6Vr7kcP.jpg"));
    EXPECT_EQ(film.group(), QStringLiteral("STAND-UP COMEDY"));
    EXPECT_DOUBLE_EQ(film.rating(), 6.8);
    EXPECT_EQ(film.added(), 1519215426);
    EXPECT_EQ(film.kind(), Kind::movie);

    const Entry& channel = library.live().at(0);
    EXPECT_EQ(channel.streamId(), QStringLiteral("22375"));
    EXPECT_EQ(channel.url(), server.baseUrl() + QStringLiteral("/live/user/pass/22375.m3u8"));
    EXPECT_EQ(channel.tvgId(), QString());
    EXPECT_EQ(channel.added(), 0);

    const Entry& show = library.series().at(0);
    EXPECT_EQ(show.name(), QStringLiteral("Ash Vs Evil Dead"));
    EXPECT_EQ(show.seriesId(), QStringLiteral("2"));
    // A series entry has no stream of its own to play, so its address stays empty and its uid is
    // made from the kind and the series id.
    EXPECT_TRUE(show.url().isEmpty());
    EXPECT_EQ(show.uid(), QStringLiteral("series:2"));
    EXPECT_DOUBLE_EQ(show.rating(), 8);
    EXPECT_EQ(show.added(), 1530853152);
}
