// The fault-injection modes of the test server, seen through Qt's own HTTP client.
#include "fake_server.h"
#include "test_env.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Error and status are kept side by side because a transfer that breaks before any reply has no
// status; toInt then gives 0.
struct Result {
    QNetworkReply::NetworkError error;
    int status;
    QByteArray body;
};

// Runs one GET to its end. The wait is two seconds longer than the transfer time-out, so that Qt's
// time-out ends a silent exchange before the wait does.
Result fetch(const QString& url, int timeoutMs = 5000, bool rawGzip = false) {
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    // Setting this header by hand turns off Qt's automatic decompression, so the body arrives
    // still compressed.
    if (rawGzip)
        request.setRawHeader("Accept-Encoding", "gzip");
    // Declared after the manager, so it is deleted first. The manager is the reply's parent and
    // would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    waitUntil([&]() { return reply->isFinished(); }, timeoutMs + 2000);
    return {reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

class FakeServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("{\"hello\":\"" + req.get_param_value("name") + "\"}", "application/json");
        });
        server.start();
    }
    QString url(const QString& path) const { return server.baseUrl() + path; }
    fake::FakeServer server;
};

} // namespace

TEST_F(FakeServerTest, ServesRoutesAndRecordsRequests) {
    // %2B is an escaped plus sign; both the echoed body and the recorded parameter must show it
    // decoded.
    const Result r = fetch(url("/hello?name=a%2Bb"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"hello\":\"a+b\"}");
    EXPECT_EQ(fetch(url("/missing")).status, 404);
    ASSERT_EQ(server.hits("/hello"), 1);
    EXPECT_EQ(server.requests().front().params.find("name")->second, "a+b");
}

TEST_F(FakeServerTest, FaultModes) {
    server.setFault("/hello", fake::Fault::statusCode(502, "<html>Bad Gateway</html>"));
    Result r = fetch(url("/hello"));
    EXPECT_EQ(r.status, 502);
    EXPECT_EQ(r.body, "<html>Bad Gateway</html>");

    server.setFault("/hello", fake::Fault::of(fake::Fault::Kind::Garbage));
    r = fetch(url("/hello"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), 4096);

    server.setFault("/hello", fake::Fault::of(fake::Fault::Kind::Gzip));
    r = fetch(url("/hello?name=z"), 5000, true);
    EXPECT_EQ(r.status, 200);
    // The body must equal the server's own compressed bytes, which holds only because the client
    // did not unpack them.
    EXPECT_EQ(r.body, QByteArray::fromStdString(fake::FakeServer::gzip("{\"hello\":\"z\"}")));

    server.setFault("/hello", fake::Fault::of(fake::Fault::Kind::Truncated));
    r = fetch(url("/hello?name=abcdefgh"));
    EXPECT_NE(r.error, QNetworkReply::NoError);

    server.setFault("/hello", fake::Fault::of(fake::Fault::Kind::Drop));
    r = fetch(url("/hello"));
    EXPECT_NE(r.error, QNetworkReply::NoError);

    server.setFault("*", fake::Fault::delay(300));
    // The 300 ms delay under "*" would fit into the 500 ms time-out, so the time-out expected
    // below shows that a path's own fault wins over the general one.
    server.setFault("/hello", fake::Fault::delay(1500));
    r = fetch(url("/hello"), 500);
    EXPECT_EQ(r.error, QNetworkReply::OperationCanceledError); // transfer time-out

    server.clearFaults();
    EXPECT_EQ(fetch(url("/hello?name=ok")).body, "{\"hello\":\"ok\"}");
}

TEST_F(FakeServerTest, HangingRouteEndsWhenServerStops) {
    server.setFault("/hello", fake::Fault::of(fake::Fault::Kind::Hang));
    // The client gives up after 300 ms while the route is still hanging, which is the state stop
    // has to cope with.
    const Result r = fetch(url("/hello"), 300);
    EXPECT_NE(r.error, QNetworkReply::NoError);
    server.stop(); // must not block on the hanging handler
}
