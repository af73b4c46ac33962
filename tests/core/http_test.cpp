/*
 * Runs the HTTP client against a local test server and checks where it separates an answer from a
 * failure. An exchange that yields a status comes back as a response, 404 and 502 included, while
 * time-outs, broken connections and bodies over the size limit raise HttpError. The fixture adds
 * its route and starts the server before each test; a test then sets a fault on that route and
 * uses await to turn the asynchronous send into a plain call. Text decoding and query escaping are
 * checked without a server.
 */
#include "core/net/http.h"
#include "fake_server.h"
#include "test_env.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.get("/data", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"a\":1}", "application/json");
        });
        server.start();
    }
    net::Request get(const char* path, int timeoutMs = 5000) {
        net::Request r;
        r.url = QUrl(server.baseUrl() + path);
        r.timeoutMs = timeoutMs;
        return r;
    }
    fake::FakeServer server;
    QNetworkAccessManager nam;
};

} // namespace

TEST_F(HttpTest, StatusesComeBackAsAnswers) {
    EXPECT_EQ(await(net::send(nam, get("/data"))).body, "{\"a\":1}");
    server.setFault("/data", fake::Fault::statusCode(502, "<html>bad gateway</html>"));
    const net::Response r = await(net::send(nam, get("/data")));
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.body, "<html>bad gateway</html>");
    EXPECT_EQ(await(net::send(nam, get("/nothing-here"))).status, 404);
}

TEST_F(HttpTest, FailuresWithoutAnAnswerRaise) {
    const struct {
        fake::Fault fault;
        net::HttpError::Kind kind;
    } cases[] = {
        {fake::Fault::of(fake::Fault::Kind::Hang), net::HttpError::Kind::Timeout},
        {fake::Fault::of(fake::Fault::Kind::Drop), net::HttpError::Kind::Network},
        {fake::Fault::of(fake::Fault::Kind::Truncated), net::HttpError::Kind::Network},
    };
    for (const auto& c : cases) {
        server.setFault("/data", c.fault);
        try {
            // The 400 ms bound is what ends the Hang case. Drop and Truncated have to fail before
            // it, or they would be reported as Timeout.
            await(net::send(nam, get("/data", 400)));
            // Without this line a send that returned normally would pass unnoticed.
            ADD_FAILURE() << "no error raised";
        } catch (const net::HttpError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
    }
    // A whole-exchange bound: a trickle that never stays silent for long still times out.
    server.setFault("/data", fake::Fault::delay(1500));
    EXPECT_THROW(await(net::send(nam, get("/data", 300))), net::HttpError);
}

TEST_F(HttpTest, GzipBodiesAndChunksAndSizeLimit) {
    server.setFault("/data", fake::Fault::of(fake::Fault::Kind::Gzip));
    net::Request r = get("/data");
    // Asking for gzip by hand keeps Qt from unpacking the body, so that gunzip has something to
    // work on.
    r.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip")));
    QByteArray seen;
    r.onChunk = [&seen](QByteArrayView chunk) { seen += chunk; };
    const net::Response answer = await(net::send(nam, r));
    EXPECT_EQ(answer.header("content-encoding"), "gzip");
    // The chunks joined in order equal the body, still compressed.
    EXPECT_EQ(seen, answer.body);
    EXPECT_EQ(net::gunzip(answer.body), QByteArray("{\"a\":1}"));
    // Half a stream gives no value at all, not the part that could be unpacked.
    EXPECT_FALSE(net::gunzip(answer.body.left(answer.body.size() / 2)).has_value());
    EXPECT_FALSE(net::gunzip("not gzip at all").has_value());

    server.clearFaults();
    net::Request small = get("/data");
    // The body is 7 bytes long, so a limit of 3 has to raise an error and not return a shortened
    // body.
    small.maxBytes = 3;
    EXPECT_THROW(await(net::send(nam, small)), net::HttpError);
}

TEST(HttpText, CharsetDecodingAndQueryValues) {
    EXPECT_EQ(net::decodeText("caf\xc3\xa9", ""), QString::fromUtf8("café"));
    // The three leading bytes are the UTF-8 byte order mark, which must not end up in the text.
    EXPECT_EQ(net::decodeText("\xEF\xBB\xBF{}", "application/json"), "{}");
    // A lone E9 byte is é in ISO-8859-1 but invalid as UTF-8, so this passes only if the header's
    // charset is used; the next check does the same with a quoted name.
    EXPECT_EQ(net::decodeText("caf\xe9", "text/plain; charset=ISO-8859-1"), QString::fromUtf8("café"));
    EXPECT_EQ(net::decodeText("caf\xe9", "text/plain; charset=\"latin1\""), QString::fromUtf8("café"));
    EXPECT_EQ(net::decodeText("ok", "text/plain; charset=no-such-charset"), "ok");
    // A space becomes %20 and a real plus %2B, because a bare + in a query is often read as a
    // space.
    EXPECT_EQ(net::encodeQueryValue("a+b c/d?&=%"), "a%2Bb%20c%2Fd%3F%26%3D%25");
}
