/*
 * Checks how the client talks to a provider: the address and headers it sends, how it sorts
 * sign-in answers, and how it turns compressed or differently encoded bytes into text. Tests set
 * an answer or a fault on the fake provider first and then await a call; the empty action name
 * stands for sign-in. Two kinds of error come out: net::HttpError when the transfer itself failed,
 * and XtreamException when an answer arrived but cannot be used. The last tests drive the body
 * readers directly, with feed for each chunk and then finish with the complete response, whose
 * whole body is read again if the chunks were not enough.
 */
#include "core/net/http.h"
#include "core/xtream/xtream_body.h"
#include "xtream_fixture.h"

#include <QCryptographicHash>

using testing_support::await;

namespace {

struct AuthCase {
    const char* name;
    std::string body;
    int status;
    // The test reads this without checking it, so each case in the table has to set an error.
    std::optional<AuthError> error;
    QString message;
};

// Returns the error kind and puts the text into message, which must not be null. A sign-in that
// succeeds also returns unreachable, so only the text "no error" tells it from a real failure;
// callers have to check both.
AuthError authErrorOf(XtreamClient& client, QString* message) {
    try {
        await(client.authInfo());
    } catch (const XtreamException& e) {
        *message = e.message();
        return e.kind();
    }
    *message = QStringLiteral("no error");
    return AuthError::unreachable;
}

} // namespace

TEST(XtreamApi, FormsTheAddressInParameterOrder) {
    // No request is made here; the client only forms addresses. All trailing slashes of the base
    // are dropped.
    XtreamClient client(QStringLiteral("http://host:8080///"), QStringLiteral("us er"),
                        QStringLiteral("p+ss&w=rd/é"));
    EXPECT_EQ(client.base(), QStringLiteral("http://host:8080"));
    // A plus sign in the password has to become %2B, since servers read a bare + in a query as a
    // blank. The blank becomes %20, and é its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(XtreamClientTestAccess::api(client, QString()).toEncoded(),
              "http://host:8080/player_api.php?username=us%20er&password=p%2Bss%26w%3Drd%2F%C3%A9");
    // The action and its own parameters follow the account, in the order they are given.
    EXPECT_EQ(
        XtreamClientTestAccess::api(client, QStringLiteral("get_series_info"), {{QStringLiteral("series_id"), QStringLiteral("5")}})
            .toEncoded(),
        "http://host:8080/player_api.php?username=us%20er&password=p%2Bss%26w%3Drd%2F%C3%A9"
        "&action=get_series_info&series_id=5");
}

TEST_F(XtreamFixture, SendsTheAccountAndExactlyTheThreeHeaders) {
    provider = std::make_shared<fake::FakeProvider>("us er", "p+ss&w=rd");
    provider->generate(1, 1, 1);
    provider->install(server);
    // The base ends in two slashes on purpose; if they were kept, the path checked below would
    // start with more than one.
    XtreamClient client(server.baseUrl() + "//", QStringLiteral("us er"), QStringLiteral("p+ss&w=rd"), 3000,
                        3000);
    EXPECT_EQ(await(client.authInfo()).status, QStringLiteral("active"));

    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    const auto& r = requests.back();
    EXPECT_EQ(r.path, "/player_api.php");
    // The server has decoded the query by now, so this shows that the special characters survive
    // the round trip.
    EXPECT_EQ(r.params.find("password")->second, "p+ss&w=rd");
    EXPECT_EQ(r.params.count("action"), 0u);
    // A missing header gives a text that equals none of the expected values, so it fails the check
    // and shows up in the message.
    auto header = [&](const char* name) {
        auto it = r.headers.find(name);
        return it == r.headers.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(header("User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
              "Gecko) Chrome/124.0 Safari/537.36");
    EXPECT_EQ(header("Accept"), "application/json, */*");
    EXPECT_EQ(header("Accept-Encoding"), "gzip");
    EXPECT_THAT(logText().toStdString(), ::testing::HasSubstr("GET auth -> HTTP 200, "));
    // The password must not get into the log, even though it is part of the requested address.
    EXPECT_EQ(logText().indexOf(QStringLiteral("p+ss")), -1);
}

TEST_F(XtreamFixture, ClassifiesSignInAnswers) {
    // The status is compared without regard to case, and auth may be a number or a text. A missing
    // auth counts as refused, and "0" refuses even an active account. Valid JSON of the wrong
    // shape means wrong credentials; anything that is not JSON, or not a 200, means unreachable.
    const AuthCase cases[] = {
        {"expired in capitals", R"({"user_info":{"auth":1,"status":"EXPIRED"}})", 200, AuthError::expired,
         "this account has expired"},
        {"banned", R"({"user_info":{"auth":"1","status":"Banned"}})", 200, AuthError::banned,
         "this account is banned or disabled"},
        {"disabled", R"({"user_info":{"auth":1,"status":"disabled"}})", 200, AuthError::banned,
         "this account is banned or disabled"},
        {"auth text 0", R"({"user_info":{"auth":"0","status":"Active"}})", 200, AuthError::invalidCredentials,
         "invalid username or password"},
        {"auth missing", R"({"user_info":{"status":"Active"}})", 200, AuthError::invalidCredentials,
         "invalid username or password"},
        {"empty object", "{}", 200, AuthError::invalidCredentials, "invalid username or password"},
        {"a list", "[]", 200, AuthError::invalidCredentials, "invalid username or password"},
        {"user_info a text", R"({"user_info":"x"})", 200, AuthError::invalidCredentials,
         "invalid username or password"},
        {"html with 200", "<html><body>Service Unavailable</body></html>", 200, AuthError::unreachable,
         "unexpected response (not valid Xtream JSON)"},
        {"html with 502", "<html><body>Bad Gateway</body></html>", 502, AuthError::unreachable,
         "panel returned HTTP 502"},
        {"truncated json", R"({"user_info":{"auth":1,"stat)", 200, AuthError::unreachable,
         "unexpected response (not valid Xtream JSON)"},
        {"empty body", "", 200, AuthError::unreachable, "unexpected response (not valid Xtream JSON)"},
    };
    auto client = makeClient();
    for (const auto& c : cases) {
        provider->setAnswer("", c.body, c.status, c.status == 200 ? "application/json" : "text/html");
        QString message;
        // This call fills in message, so it has to come before the check of the text.
        EXPECT_EQ(authErrorOf(*client, &message), *c.error) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // The 37 bytes are the length of the 502 page in the table: 12 for the opening tags, 11 for
    // the text and 14 for the closing tags.
    EXPECT_THAT(logText().toStdString(), ::testing::HasSubstr("GET auth -> HTTP 502, 37 bytes"));
}

TEST_F(XtreamFixture, ReadsLooselyTypedAccountFields) {
    // Numbers and texts are mixed as panels send them; each field ends up as text, except the
    // trial flag, where "0" has to read as false.
    provider->setAnswer("",
                        R"({"user_info":{"auth":1,"status":"AcTiVe","exp_date":"1750000000","is_trial":"0",)"
                        R"("active_cons":0,"max_connections":"2"}})");
    auto client = makeClient();
    AuthInfo info = await(client->authInfo());
    EXPECT_EQ(info.status, QStringLiteral("active"));
    EXPECT_EQ(info.expDate, QStringLiteral("1750000000"));
    EXPECT_FALSE(info.isTrial);
    EXPECT_EQ(info.activeCons, QStringLiteral("0"));
    EXPECT_EQ(info.maxConnections, QStringLiteral("2"));

    // true is accepted for auth as well, and a null status does not refuse the account. A null
    // expiry date becomes an empty string.
    provider->setAnswer("", R"({"user_info":{"auth":true,"status":null,"exp_date":null,"is_trial":1}})");
    info = await(client->authInfo());
    EXPECT_EQ(info.expDate, QString());
    EXPECT_TRUE(info.isTrial);

    // Real answers, including an XUI panel that sends active_cons as a number.
    const char* files[] = {"tellytv_go.xtream-codes/tnt/auth.json", "tellytv_go.xtream-codes/iris/auth.json",
                           "issue_snippets/Kevinjil_Jellyfin.Xtream_issue139_auth_xui.json",
                           "issue_snippets/pierre-emmanuelJ_iptv-proxy_issue160_auth.json"};
    for (const char* file : files) {
        const QByteArray body = sharedFile(QString::fromLatin1(file));
        ASSERT_FALSE(body.isEmpty()) << file;
        provider->setAnswer("", body.toStdString());
        info = await(client->authInfo());
        EXPECT_EQ(info.status, QStringLiteral("active")) << file;
        // Ten digits are a Unix time in seconds, like the 1750000000 above.
        EXPECT_EQ(info.expDate.size(), 10) << file;
        EXPECT_FALSE(info.isTrial) << file;
        EXPECT_FALSE(info.maxConnections.isEmpty()) << file;
    }
}

TEST_F(XtreamFixture, NetworkFailuresPassThroughAndAreLogged) {
    // The short limit keeps the hanging request brief and appears in the log line checked at the
    // end.
    auto client = makeClient(400, 400);
    provider->setActionFault("", fake::Fault::of(fake::Fault::Kind::Hang));
    try {
        await(client->authInfo());
        ADD_FAILURE() << "no time-out";
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind(), net::HttpError::Kind::Timeout);
    }
    provider->setActionFault("", fake::Fault::of(fake::Fault::Kind::Drop));
    EXPECT_THROW(await(client->authInfo()), net::HttpError);
    // A body that ends before its announced length is a failed transfer, not an answer with broken
    // JSON, so it does not raise an XtreamException.
    provider->setActionFault("", fake::Fault::of(fake::Fault::Kind::Truncated));
    EXPECT_THROW(await(client->authInfo()), net::HttpError);
    // Random bytes are an answer, just not JSON.
    provider->setActionFault("", fake::Fault::of(fake::Fault::Kind::Garbage));
    EXPECT_THROW(await(client->authInfo()), XtreamException);

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("GET auth FAILED: request timed out after 400 ms")))
        << log.toStdString();
    // The failure lines name the request by its action and must not quote the query, which holds
    // the password.
    EXPECT_FALSE(log.contains(QStringLiteral("password="))) << log.toStdString();
}

TEST_F(XtreamFixture, DecodesGzipCharsetsAndBom) {
    auto client = makeClient();
    provider->setActionFault("", fake::Fault::of(fake::Fault::Kind::Gzip));
    EXPECT_EQ(await(client->authInfo()).maxConnections, QStringLiteral("2"));
    provider->clearActionFaults();

    // Sets the body for film 7, removes any fault for the action and returns the plot as decoded.
    // In the second call below, \xFF and b are separate literals because a hex escape would take b
    // as another digit.
    const auto info = [&](const std::string& body) {
        provider->setDetail("get_vod_info", "7", body);
        provider->setActionFault("get_vod_info", fake::Fault());
        return await(client->vodInfo(QStringLiteral("7"))).value(QStringLiteral("plot"));
    };
    EXPECT_EQ(info("\xEF\xBB\xBF{\"info\":{\"plot\":\"Caf\xC3\xA9\"}}"), QStringLiteral("Café"));
    // Invalid UTF-8 becomes replacement characters, the rest of the answer stays.
    EXPECT_EQ(info("{\"info\":{\"plot\":\"a\xFF"
                   "b\"}}"),
              QStringLiteral("a\uFFFDb"));

    // The byte E9 alone is invalid in UTF-8, so "Café" can only come out if the character set in
    // the header is followed.
    provider->setAnswer("get_vod_info", "{\"info\":{\"plot\":\"Caf\xE9\"}}", 200,
                        "application/json; charset=ISO-8859-1");
    // Film 8 has no detail of its own, unlike film 7, and gets the answer set for the action.
    EXPECT_EQ(await(client->vodInfo(QStringLiteral("8"))).value(QStringLiteral("plot")),
              QStringLiteral("Café"));
}

TEST_F(XtreamFixture, DamagedGzipBodyIsAClearError) {
    const std::string whole = fake::FakeServer::gzip(R"({"user_info":{"auth":1,"status":"Active"}})");
    // Half of the stream still starts with a proper gzip header, so the damage only shows while
    // inflating.
    const std::string cut = whole.substr(0, whole.size() / 2);
    // The text is captured by value, so the handler keeps its own copy for as long as the server
    // holds it.
    server.get("/player_api\\.php", [cut](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        // A type the server would not compress again on its own.
        res.set_content(cut, "application/octet-stream");
    });
    auto client = makeClient();
    try {
        await(client->authInfo());
        ADD_FAILURE() << "no error";
    } catch (const XtreamException& e) {
        EXPECT_EQ(e.kind(), AuthError::unreachable);
        // Told apart from the message for bad JSON, as the body never became text that could be
        // parsed.
        EXPECT_EQ(e.message(), QStringLiteral("unexpected response (damaged gzip body)"));
    }
}

TEST_F(XtreamFixture, CloseAbortsRequestsAndRefusesNewOnes) {
    // The limits are longer than the two seconds allowed for the failure below, so that failure
    // has to come from close() and not from a time-out.
    auto client = makeClient(5000, 5000);
    provider->setActionFault("", fake::Fault::of(fake::Fault::Kind::Hang));
    std::optional<QString> failure;
    // Named, so its captures outlive the coroutine.
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await client->authInfo();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    };
    // Empties the request list so that the wait below is ended by this request and not by an
    // earlier one.
    server.clearRequests();
    auto pending = run();
    // close() has to meet a request that is under way; without this wait it could run before
    // anything was sent.
    ASSERT_TRUE(testing_support::waitUntil([&]() { return !server.requests().empty(); }));
    client->close();
    ASSERT_TRUE(testing_support::waitUntil([&]() { return failure.has_value(); }, 2000));
    // Closing lasts: a later call is refused with a network error instead of opening a new
    // request.
    EXPECT_THROW(await(client->authInfo()), net::HttpError);
}

// The streaming reader must give the same body, digest and length however the bytes are cut.
TEST(XtreamBodyReader, ChunkBoundariesDoNotMatter) {
    // Holds a byte order mark and characters of two, three and four UTF-8 bytes, so small steps
    // cut through the middle of each kind.
    const QByteArray text = QStringLiteral("\uFEFF[{\"name\":\"Ça va – 日本 😀\"}]").toUtf8();
    const QString decoded = QStringLiteral("[{\"name\":\"Ça va – 日本 😀\"}]");
    // Taken over the text without the byte order mark, which is removed before hashing.
    const QByteArray digest = QCryptographicHash::hash(decoded.toUtf8(), QCryptographicHash::Md5).toHex();
    const QByteArray zipped = QByteArray::fromStdString(fake::FakeServer::gzip(text.toStdString()));
    for (const bool gzip : {false, true}) {
        const QByteArray wire = gzip ? zipped : text;
        // A step of 1 splits every longer sequence at every place; wire.size() delivers everything
        // in one chunk.
        for (const qsizetype step : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(5), qsizetype(7),
                                     qsizetype(8), qsizetype(13), wire.size()}) {
            net::Response response;
            response.status = 200;
            response.body = wire;
            if (gzip)
                response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
            // Read here, and on the worker the list downloads use (its inbox gets copies of the chunks).
            xtream_detail::BodyReader reader(-1);
            xtream_detail::BodyWorker worker(-1, nullptr);
            for (qsizetype at = 0; at < wire.size(); at += step) {
                reader.feed(wire.mid(at, step));
                QByteArray chunk = wire.mid(at, step);
                worker.feed(chunk);
                // Overwrites the buffer right after it was handed over: a worker that still read
                // from it would see exclamation marks and give another digest.
                chunk.fill('!');
            }
            // Waits until the worker has taken in its chunks, as the check on streamed below needs
            // them all read before finish.
            worker.drained().waitForFinished();
            for (const XtreamClient::Body& body : {reader.finish(response), worker.finish(response)}) {
                EXPECT_EQ(body.utf8, decoded.toUtf8()) << step << gzip;
                EXPECT_EQ(body.md5, digest) << step << gzip;
                // Counted in UTF-16 units as QString does, not in bytes or characters: the emoji
                // counts as two.
                EXPECT_EQ(body.chars, decoded.size()) << step << gzip;
                // Read on the way, every chunk included: not again whole at the end.
                EXPECT_TRUE(body.streamed) << step << gzip;
            }
        }
    }
    // A sequence cut at the very end is invalid: the slow path replaces it.
    xtream_detail::BodyReader reader(-1);
    // E6 announces three bytes and only two are there. Until the end this looks like a sequence
    // still waiting for its next chunk, so only finish can tell that it is invalid.
    const QByteArray cut = QByteArray("[\"a\xE6\x97");
    reader.feed(cut);
    net::Response response;
    response.status = 200;
    response.body = cut;
    EXPECT_EQ(reader.finish(response).utf8, QString::fromUtf8(cut).toUtf8());
}

// At exit a download that never ended may still hold a worker: stopping them all ends their threads,
// and a body they missed is read again whole.
TEST(XtreamBodyReader, StoppedWorkersEndAndTheWholeBodyIsReadAgain) {
    const QByteArray text = QStringLiteral("[{\"name\":\"Ça va\"}]").toUtf8();
    xtream_detail::BodyWorker worker(-1, nullptr);
    worker.feed(text.first(5));
    // Stops all workers at once, including those of other clients, so it belongs at the end of the
    // program.
    xtream_detail::BodyWorker::stopAll();
    // Feeding a stopped worker is allowed and does not block; the bytes are not lost, because
    // finish is given the whole body.
    worker.feed(text.sliced(5));
    net::Response response;
    response.status = 200;
    response.body = text;
    const XtreamClient::Body body = worker.finish(response);
    EXPECT_EQ(body.utf8, text);
    // Ç takes two bytes but counts once, so the 19 bytes give a length of 18.
    EXPECT_EQ(body.chars, QString::fromUtf8(text).size());
    // Tells the caller that the result comes from the second reading of the whole body and not
    // from the chunks.
    EXPECT_FALSE(body.streamed);
}
