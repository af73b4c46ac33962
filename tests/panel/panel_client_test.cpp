/*
 * Drives PanelClient against a fake panel on a local server and checks both ends of each exchange:
 * the bytes the server received and the value or error the caller gets. Set faults replace the
 * panel's answers to produce refusals, broken bodies, wrong field types and lost connections.
 * Refusals surface as PanelError, transport failures as net::HttpError, and error reports swallow
 * both and write to the log. Passwords seen by earlier calls are masked in later reports and log
 * lines, so that state is cleared before each test.
 */
#include "core/platform/config.h"
#include "core/platform/device.h"
#include "core/platform/log.h"
#include "core/net/http.h"
#include "core/panel/panel_client.h"
#include "panel_routes.h"
#include "test_env.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Each test gets its own server, panel, support folder and client, while the log, the
// configuration and the remembered secrets are shared by the whole process.
class PanelTest : public ::testing::Test {
protected:
    // The server must be running before the client is given its address. The log is opened in the
    // temporary folder before the first call, since tests read it back. Forgetting the secrets
    // keeps a password from one test from masking text in the next.
    void SetUp() override {
        server.start();
        client = std::make_unique<PanelClient>(panel.baseUrl(), 3000);
        Log::init(dir.path());
        device = await(DeviceInfo::resolve());
        PanelClient::forgetSecrets();
    }
    void TearDown() override { Log::shutdown(); }

    // Reads the file afresh at each call, so it shows what has been written up to then; it gives
    // an empty text if the file cannot be opened.
    QString logText() const {
        QFile f(Log::path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Later requests overwrite earlier ones, which leaves the newest body for the path, or an
    // empty text when the path was never called.
    std::string lastBody(const std::string& path) const {
        std::string body;
        for (const auto& r : server.requests())
            if (r.path == path)
                body = r.body;
        return body;
    }
    // Puts a fixed answer in place of the fake panel's own for this path. Tests call it again for
    // the same path to change the answer.
    void answerWith(const std::string& path, int status, const std::string& body) {
        server.setFault(path, fake::Fault::statusCode(status, body, "application/json"));
    }

    // The order of the members matters: the panel is built on the server, and the client, declared
    // last, is destroyed before both.
    fake::FakeServer server;
    fake::FakePanel panel{server};
    TempSupportDir dir;
    DeviceInfo device;
    std::unique_ptr<PanelClient> client;
};

// Starts a server to be given a port and stops it again, so that a connection to that port is
// refused.
int closedPort() {
    fake::FakeServer gone;
    gone.start();
    const int port = gone.port();
    gone.stop();
    return port;
}

} // namespace

TEST_F(PanelTest, RegisterDeviceSendsKeysInOrderAndReadsTheAnswer) {
    panel.setSupportUrl("https://help.example.test");
    const PanelDevice d = await(client->registerDevice());
    EXPECT_EQ(d.deviceId, device.deviceId);
    EXPECT_EQ(d.mac, device.mac);
    EXPECT_EQ(d.host, server.baseUrl());
    EXPECT_FALSE(d.blocked);
    EXPECT_EQ(d.supportUrl, QStringLiteral("https://help.example.test"));

    // Compares the raw text, so the order of keys counts. A QJsonObject would sort them and put
    // app_version first, so a body built that way would fail here.
    const std::string expected = "{\"device_id\":\"" + device.deviceId.toStdString() + "\",\"mac\":\"" +
                                 device.mac.toStdString() +
                                 "\",\"os\":\"Windows\",\"app_version\":\"0.1.0\"}";
    EXPECT_EQ(lastBody("/api/register_device.php"), expected);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().headers.find("Content-Type")->second, "application/json");
    EXPECT_TRUE(logText().contains(QStringLiteral("PANEL POST api/register_device.php -> 200")));

    // The same client is asked again: the blocked state must come from the new answer and not from
    // the first one.
    panel.setBlocked(true);
    EXPECT_TRUE(await(client->registerDevice()).blocked);
}

TEST_F(PanelTest, RegisterDeviceWithASparseAnswer) {
    // A null mac falls back to the device's own, a missing blocked reads as false and a missing
    // support address as empty.
    answerWith("/api/register_device.php", 200, R"({"ok":true,"host":"http://svc.example.test","mac":null})");
    const PanelDevice d = await(client->registerDevice());
    EXPECT_EQ(d.host, QStringLiteral("http://svc.example.test"));
    EXPECT_EQ(d.mac, device.mac);
    EXPECT_FALSE(d.blocked);
    EXPECT_EQ(d.supportUrl, QString());

    // Only the JSON value true blocks.
    answerWith("/api/register_device.php", 200, R"({"ok":true,"blocked":"true"})");
    EXPECT_FALSE(await(client->registerDevice()).blocked);
}

TEST_F(PanelTest, RefusalsBecomePanelErrors) {
    // With status 200, anything but the JSON value true in ok is a refusal, carrying the panel's
    // error text or "panel error" when there is none. Another status decides by itself: 500 with
    // ok true still gives "panel 500", and the 404 page is not reported as broken JSON.
    const struct {
        int status;
        const char* body;
        const char* message;
    } cases[] = {
        {200, R"({"ok":false,"error":"Device not allowed"})", "Device not allowed"},
        {200, R"({"ok":false})", "panel error"},
        {200, R"({"ok":false,"error":null})", "panel error"},
        {200, R"({"ok":"true","host":"x"})", "panel error"},
        {200, R"({"ok":1})", "panel error"},
        {200, R"([{"ok":true}])", "panel error"},
        {500, R"({"ok":true})", "panel 500"},
        {404, "<html><body>Not Found</body></html>", "panel 404"},
    };
    for (const auto& c : cases) {
        answerWith("/api/register_device.php", c.status, c.body);
        // A call that returns normally is recorded as a failure, and an exception of another type
        // leaves the handler and fails the test.
        try {
            await(client->registerDevice());
            ADD_FAILURE() << "no error for " << c.body;
        } catch (const PanelError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.body;
        }
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("PANEL POST api/register_device.php -> 500")));
}

TEST_F(PanelTest, BodiesThatAreNotJsonFailUnchanged) {
    for (const char* body : {"<html><body>502 Bad Gateway</body></html>", "{\"ok\":true", ""}) {
        answerWith("/api/version.php", 200, body);
        // The PanelError handler has to stay first: one that is also a std::runtime_error would
        // otherwise be taken for the expected failure.
        try {
            await(client->checkVersion());
            ADD_FAILURE() << "no error for " << body;
        } catch (const PanelError&) {
            ADD_FAILURE() << "a broken body is not a refusal: " << body;
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("not JSON"))) << e.what();
        }
    }
    server.setFault("/api/version.php", fake::Fault::of(fake::Fault::Kind::Garbage));
    EXPECT_THROW(await(client->checkVersion()), std::runtime_error);
}

TEST_F(PanelTest, AnswerFieldsOfTheWrongTypeFailTheCall) {
    // A field that is missing or null is accepted, but one of another type fails the whole call
    // instead of being converted.
    for (const char* body : {R"({"ok":true,"host":5})", R"({"ok":true,"mac":["00:11"]})",
                             R"({"ok":true,"app_name":1})", R"({"ok":true,"support_url":{}})"}) {
        answerWith("/api/register_device.php", 200, body);
        EXPECT_THROW(await(client->registerDevice()), PanelError) << body;
    }
    // One element that is not an object, the 2 after a good entry, is enough to fail the list; the
    // good entry is not returned alone.
    for (const char* body : {R"({"ok":true,"playlists":{}})", R"({"ok":true,"playlists":[{"id":1},2]})",
                             R"({"ok":true,"playlists":"none"})"}) {
        answerWith("/api/list_playlists.php", 200, body);
        EXPECT_THROW(await(client->listPlaylists()), PanelError) << body;
    }
    for (const char* body : {R"({"ok":true,"latest_version":1.2})", R"({"ok":true,"notes":false})"}) {
        answerWith("/api/version.php", 200, body);
        EXPECT_THROW(await(client->checkVersion()), PanelError) << body;
    }
}

TEST_F(PanelTest, ListWithoutPlaylistsIsEmpty) {
    // Missing, null and empty all mean that the device has no playlists, which is not an error.
    for (const char* body :
         {R"({"ok":true})", R"({"ok":true,"playlists":null})", R"({"ok":true,"playlists":[]})"}) {
        answerWith("/api/list_playlists.php", 200, body);
        EXPECT_TRUE(await(client->listPlaylists()).isEmpty()) << body;
    }
}

TEST_F(PanelTest, RefusedConnectionAndTimeOutPassThrough) {
    // Transport errors must reach the caller as net::HttpError with their kind, not turned into a
    // PanelError, so that a caller can tell an unreachable panel from one that refused.
    PanelClient nobody(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), 3000);
    try {
        await(nobody.checkVersion());
        ADD_FAILURE() << "no error";
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind(), net::HttpError::Kind::Network);
    }

    server.setFault("/api/version.php", fake::Fault::of(fake::Fault::Kind::Truncated));
    EXPECT_THROW(await(client->checkVersion()), net::HttpError);

    server.setFault("/api/version.php", fake::Fault::of(fake::Fault::Kind::Hang));
    // The smaller limit makes the hanging answer end in Timeout sooner than the fixture's client
    // would.
    PanelClient impatient(panel.baseUrl(), 300);
    try {
        await(impatient.checkVersion());
        ADD_FAILURE() << "no error";
    } catch (const net::HttpError& e) {
        EXPECT_EQ(e.kind(), net::HttpError::Kind::Timeout);
    }
}

// One sequence on one fake panel: each step relies on what the steps before it stored, so they
// cannot be reordered.
TEST_F(PanelTest, PlaylistLifecycle) {
    const QJsonObject added =
        await(client->addPlaylist(QStringLiteral("Home"), QStringLiteral("pa\"ss"), QStringLiteral("alice")));
    EXPECT_EQ(added.value(QStringLiteral("host")).toString(), server.baseUrl());
    const std::string id = device.deviceId.toStdString();
    const std::string mac = device.mac.toStdString();
    // The username goes before the password in the body although the call takes them the other way
    // round. The quote inside pa"ss must arrive escaped.
    EXPECT_EQ(lastBody("/api/add_playlist.php"), "{\"device_id\":\"" + id + "\",\"mac\":\"" + mac +
                                                     "\",\"name\":\"Home\",\"username\":\"alice\","
                                                     "\"password\":\"pa\\\"ss\"}");

    QList<QJsonObject> list = await(client->listPlaylists());
    ASSERT_EQ(list.size(), 1);
    // The later updates and the removal need this id, which is read from the list answer.
    const qint64 playlistId = list[0].value(QStringLiteral("id")).toInteger();
    EXPECT_EQ(list[0].value(QStringLiteral("username")).toString(), QStringLiteral("alice"));
    const auto requests = server.requests();
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().params.find("device_id")->second, id);

    // Without a password the key is left out of the body altogether, and the panel keeps the one
    // it has. Sending an empty text instead would be a different request.
    await(client->updatePlaylist(playlistId, QStringLiteral("Living room"), std::nullopt,
                                 QStringLiteral("bob")));
    EXPECT_EQ(lastBody("/api/update_playlist.php"), "{\"device_id\":\"" + id +
                                                        "\",\"id\":" + std::to_string(playlistId) +
                                                        ",\"name\":\"Living room\",\"username\":\"bob\"}");
    EXPECT_EQ(panel.playlists(id).at(0).password, "pa\"ss");

    // With a password given, its key is added at the end of the body and the stored password
    // changes.
    await(client->updatePlaylist(playlistId, QStringLiteral("Living room"), QStringLiteral("new"),
                                 QStringLiteral("bob")));
    EXPECT_EQ(lastBody("/api/update_playlist.php"),
              "{\"device_id\":\"" + id + "\",\"id\":" + std::to_string(playlistId) +
                  ",\"name\":\"Living room\",\"username\":\"bob\",\"password\":\"new\"}");
    EXPECT_EQ(panel.playlists(id).at(0).password, "new");

    await(client->removePlaylist(playlistId));
    EXPECT_EQ(lastBody("/api/remove_playlist.php"),
              "{\"device_id\":\"" + id + "\",\"id\":" + std::to_string(playlistId) + "}");
    EXPECT_TRUE(await(client->listPlaylists()).isEmpty());
    // A second removal is refused by the panel with its own text.
    try {
        await(client->removePlaylist(playlistId));
        ADD_FAILURE() << "no error";
    } catch (const PanelError& e) {
        EXPECT_STREQ(e.what(), "playlist not found");
    }
}

TEST_F(PanelTest, CheckVersionReadsTheAnswer) {
    panel.setVersion("0.2.0", "https://dl.example.test/0.2.0", "Faster guide");
    const PanelVersion v = await(client->checkVersion());
    EXPECT_EQ(v.latestVersion, QStringLiteral("0.2.0"));
    EXPECT_EQ(v.updateUrl, QStringLiteral("https://dl.example.test/0.2.0"));
    EXPECT_EQ(v.notes, QStringLiteral("Faster guide"));
    // The version request carries no parameters, so the device is not named in it.
    EXPECT_TRUE(server.requests().back().params.empty());

    // The missing fields read as empty texts; the call still succeeds.
    answerWith("/api/version.php", 200, R"({"ok":true})");
    const PanelVersion empty = await(client->checkVersion());
    EXPECT_EQ(empty.latestVersion, QString());
    EXPECT_EQ(empty.updateUrl, QString());
}

TEST_F(PanelTest, ReportErrorCutsMessageAndDetail) {
    // Both texts are longer than their limits, so 3000 characters are cut to 2000 and 9000 to
    // 8000.
    await(client->reportError(QStringLiteral("fatal"), QString(3000, QLatin1Char('m')),
                              QString(9000, QLatin1Char('d'))));
    await(client->reportError(QStringLiteral("warn"), QStringLiteral("refused"), QString()));
    await(client->reportError(QStringLiteral("warn"), QStringLiteral("refused again")));
    const auto reports = panel.reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].level, "fatal");
    EXPECT_EQ(reports[0].message, std::string(2000, 'm'));
    EXPECT_EQ(reports[0].detail, std::string(8000, 'd'));
    // An empty detail is left out of the body instead of being sent as an empty text; the third
    // report shows the same for a detail that was not passed.
    EXPECT_EQ(reports[1].body, "{\"device_id\":\"" + device.deviceId.toStdString() +
                                   "\",\"app_version\":\"0.1.0\",\"os\":\"Windows\",\"level\":\"warn\","
                                   "\"message\":\"refused\"}");
    EXPECT_FALSE(reports[2].detail.has_value());
}

TEST_F(PanelTest, ReportErrorNeverRaises) {
    // Covers the two ways a report can fail, an error status and a refused connection. A report is
    // itself sent when something went wrong, so its own failure may only be logged.
    server.setFault("/api/report_error.php", fake::Fault::statusCode(500, "oops"));
    EXPECT_NO_THROW(await(client->reportError(QStringLiteral("fatal"), QStringLiteral("boom"))));
    PanelClient nobody(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), 3000);
    EXPECT_NO_THROW(await(nobody.reportError(QStringLiteral("fatal"), QStringLiteral("boom"))));
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("PANEL POST api/report_error.php -> 500")));
    EXPECT_TRUE(log.contains(QStringLiteral("reportError failed: panel 500")));
    // One line for each of the two failed reports, so the refused connection was logged too.
    EXPECT_EQ(log.count(QStringLiteral("reportError failed: ")), 2);
}

TEST_F(PanelTest, PasswordsAndStreamAccountsNeverLeaveInAReport) {
    const QString password = QStringLiteral("Zq9-secret!");
    // Adding the playlist is what makes the password known for masking. The request itself must
    // still carry it in clear, as the next check shows.
    await(client->addPlaylist(QStringLiteral("Home"), password, QStringLiteral("alice")));
    EXPECT_NE(lastBody("/api/add_playlist.php").find(password.toStdString()), std::string::npos);

    const QString message = QStringLiteral("login failed for alice with ") + password;
    // The detail holds the account in both address forms, as path segments and as query
    // parameters.
    const QString detail =
        QStringLiteral("GET http://prov.example.test:8080/live/alice/") + password +
        QStringLiteral("/101.ts\nGET http://prov.example.test/player_api.php?username=alice&password=") +
        password;
    await(client->reportError(QStringLiteral("warn"), message, detail));
    const auto reports = panel.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].body.find(password.toStdString()), std::string::npos) << reports[0].body;
    // Masking the password alone would leave the account name in the stream path, so that part has
    // to go as well.
    EXPECT_EQ(reports[0].body.find("/live/alice/"), std::string::npos) << reports[0].body;
    EXPECT_EQ(reports[0].message, "login failed for alice with ***");

    // A password the panel lists is known as well, and the log never holds one.
    panel.attachPlaylist(
        {0, device.deviceId.toStdString(), "Office", "", "carol", "Pw-from-panel", "active"});
    // This call is what teaches the client the listed password; it was never passed in by the
    // test.
    await(client->listPlaylists());
    // The panel repeats the password in its refusal, which then goes into the log, so the error
    // text has to be masked before it is written.
    server.setFault(
        "/api/report_error.php",
        fake::Fault::statusCode(200, R"({"ok":false,"error":"bad Pw-from-panel"})", "application/json"));
    await(client->reportError(QStringLiteral("warn"), QStringLiteral("x")));
    EXPECT_TRUE(logText().contains(QStringLiteral("reportError failed: bad ***")));
    // The line found just above proves that the log was read, which gives these two absence checks
    // their meaning.
    EXPECT_FALSE(logText().contains(password));
    EXPECT_FALSE(logText().contains(QStringLiteral("Pw-from-panel")));
}

TEST_F(PanelTest, FatalReporterUsesTheConfiguredPanel) {
    // reportFatal takes its panel from the process-wide configuration, not from the fixture's
    // client, so the old one is kept to be put back.
    const Config saved = Config::current();
    Config config = saved;
    // The added slash checks that a base address ending in one still leads to the right report
    // path.
    config.panelBase = panel.baseUrl() + QStringLiteral("/");
    Config::setCurrent(config);
    await(reportFatal(QStringLiteral("std::bad_alloc"), QStringLiteral("#0 main")));
    await(reportFatal(QStringLiteral("no stack"), QString()));
    // Put back before the checks, because a failing ASSERT leaves the test at once and later tests
    // would run with the changed address.
    Config::setCurrent(saved);

    const auto reports = panel.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].level, "fatal");
    EXPECT_EQ(reports[0].message, "std::bad_alloc");
    EXPECT_EQ(reports[0].detail, "#0 main");
    EXPECT_FALSE(reports[1].detail.has_value());
}
