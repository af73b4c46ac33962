/*
 * Answers the HTTP calls of a management panel from memory. The constructor registers the routes
 * on a FakeServer, and their handlers share one State with the FakePanel object through a shared
 * pointer. Registration records a device and gives it copies of the welcome playlists; the other
 * playlist routes then add, list, change or remove entries by device. Handlers and the test's own
 * calls may run on different threads, so State is used under its mutex and the readers hand out
 * copies.
 */
#include "panel_routes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <mutex>

namespace fake {

// Everything the routes and the FakePanel methods share. Code that touches a field holds the
// mutex, including callers of the hostOf helper.
struct FakePanel::State {
    std::mutex mutex;
    // One switch for the whole panel, not one per device.
    bool blocked = false;
    std::string serviceHost;
    std::string supportUrl = "https://support.example.test/contact";
    std::string latestVersion = "0.1.0";
    std::string updateUrl = "https://downloads.example.test/kestrova";
    std::string notes;
    // Goes up for welcome, added and attached playlists alike, so an id is not used again after a
    // removal.
    qint64 nextId = 1;
    // Holds one record per device id, because registering again overwrites the old one.
    std::vector<PanelDeviceRecord> devices;
    std::vector<PanelPlaylistRecord> playlists;
    // Templates: their id and device are replaced in the copy each new device gets.
    std::vector<PanelPlaylistRecord> welcome;
    std::vector<PanelReportRecord> reports;
};

namespace {

void answer(httplib::Response& res, const QJsonObject& body, int status = 200) {
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

// A refusal travels with HTTP status 200 and "ok" false, so a client has to read the body. Status
// 400 is kept for requests whose body cannot be used.
void refuse(httplib::Response& res, const char* error) {
    answer(res,
           QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QString::fromUtf8(error)}});
}

// Gives nothing for an empty body, broken JSON or a top level that is not an object, such as "[]".
// The content type of the request is not looked at.
std::optional<QJsonObject> bodyOf(const httplib::Request& req) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A missing key and a value that is not a string both read as empty, so {"device_id": 5} counts as
// having no device id.
std::string text(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString().toStdString();
}

// The form in which the add and list routes send a playlist. The device id is left out.
QJsonObject toJson(const PanelPlaylistRecord& p) {
    return QJsonObject{{QStringLiteral("id"), p.id},
                       {QStringLiteral("name"), QString::fromStdString(p.name)},
                       {QStringLiteral("host"), QString::fromStdString(p.host)},
                       {QStringLiteral("username"), QString::fromStdString(p.username)},
                       {QStringLiteral("password"), QString::fromStdString(p.password)},
                       {QStringLiteral("status"), QString::fromStdString(p.status)}};
}

} // namespace

FakePanel::FakePanel(FakeServer& server, std::string prefix)
    : _state(std::make_shared<State>()), _server(server), _prefix(std::move(prefix)) {
    // The handlers capture this copy of the shared pointer instead of the FakePanel, which keeps
    // the state alive for as long as the routes exist.
    auto state = _state;
    FakeServer* srv = &server;
    // The service address is read per request: the server may start after the panel is set up.
    auto hostOf = [state, srv]() {
        // Reads the state without locking, so the caller must already hold the mutex. Locking here
        // would deadlock, since std::mutex cannot be taken twice by one thread.
        return state->serviceHost.empty() ? srv->baseUrl().toStdString() : state->serviceHost;
    };

    // Registering the same device again refreshes its mac, system and version but attaches no
    // further playlists.
    server.post(_prefix + "/api/register_device.php", [state, hostOf](const httplib::Request& req,
                                                                      httplib::Response& res) {
        const auto body = bodyOf(req);
        if (!body || text(*body, "device_id").empty())
            return answer(res, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), "bad request"}},
                          400);
        std::lock_guard lock(state->mutex);
        const std::string id = text(*body, "device_id");
        auto known = std::find_if(state->devices.begin(), state->devices.end(),
                                  [&](const PanelDeviceRecord& d) { return d.deviceId == id; });
        const PanelDeviceRecord record{id, text(*body, "mac"), text(*body, "os"), text(*body, "app_version")};
        if (known == state->devices.end()) {
            state->devices.push_back(record);
            // Copied by value so that the templates stay as they were. With two templates and a
            // fresh panel, the first device gets ids 1 and 2 and the second gets 3 and 4.
            for (PanelPlaylistRecord p : state->welcome) {
                p.id = state->nextId++;
                p.deviceId = id;
                // An address filled in here is stored with the playlist and does not follow later
                // changes of the service host.
                if (p.host.empty())
                    p.host = hostOf();
                state->playlists.push_back(p);
            }
        } else {
            *known = record;
        }
        // A blocked device still gets "ok" true; the separate flag tells it.
        answer(res, {{QStringLiteral("ok"), true},
                     {QStringLiteral("device_id"), QString::fromStdString(id)},
                     {QStringLiteral("mac"), QString::fromStdString(record.mac)},
                     {QStringLiteral("host"), QString::fromStdString(hostOf())},
                     {QStringLiteral("blocked"), state->blocked},
                     {QStringLiteral("app_name"), QStringLiteral("Kestrova Player")},
                     {QStringLiteral("support_url"), QString::fromStdString(state->supportUrl)}});
    });

    server.post(_prefix + "/api/add_playlist.php", [state, hostOf](const httplib::Request& req,
                                                                   httplib::Response& res) {
        const auto body = bodyOf(req);
        if (!body)
            return answer(res, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), "bad request"}},
                          400);
        PanelPlaylistRecord p;
        p.deviceId = text(*body, "device_id");
        p.name = text(*body, "name");
        p.username = text(*body, "username");
        p.password = text(*body, "password");
        // The name may be empty. This check comes before the blocked one, so an incomplete request
        // from a blocked PC is told about the missing fields.
        if (p.deviceId.empty() || p.username.empty() || p.password.empty())
            return refuse(res, "missing fields");
        std::lock_guard lock(state->mutex);
        if (state->blocked)
            return refuse(res, "device blocked");
        p.id = state->nextId++;
        // The address comes from the panel; a host sent in the body is ignored.
        p.host = hostOf();
        state->playlists.push_back(p);
        answer(res, {{QStringLiteral("ok"), true},
                     {QStringLiteral("id"), p.id},
                     {QStringLiteral("host"), QString::fromStdString(p.host)},
                     {QStringLiteral("playlist"), toJson(p)}});
    });

    server.get(_prefix + "/api/list_playlists.php",
               [state](const httplib::Request& req, httplib::Response& res) {
                   const std::string device = req.get_param_value("device_id");
                   if (device.empty())
                       return refuse(res, "missing device_id");
                   // A device without playlists, or one that has not registered, gets an empty
                   // list rather than an error.
                   std::lock_guard lock(state->mutex);
                   QJsonArray list;
                   for (const auto& p : state->playlists)
                       if (p.deviceId == device)
                           list.append(toJson(p));
                   answer(res, {{QStringLiteral("ok"), true}, {QStringLiteral("playlists"), list}});
               });

    server.post(
        _prefix + "/api/update_playlist.php", [state](const httplib::Request& req, httplib::Response& res) {
            const auto body = bodyOf(req);
            if (!body)
                return answer(res, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), "bad request"}},
                              400);
            // The id must be a JSON number. Anything else becomes -1, which matches no playlist
            // because ids start at 1, and ends in "playlist not found".
            const qint64 id = body->value(QStringLiteral("id")).toInteger(-1);
            std::lock_guard lock(state->mutex);
            for (auto& p : state->playlists) {
                // Id and device must both match, so one PC cannot change the playlist of another.
                if (p.id != id || p.deviceId != text(*body, "device_id"))
                    continue;
                // Name and username are replaced even when the request leaves them out, which
                // empties them. The password changes only if its key is present, so an edit can
                // omit it.
                p.name = text(*body, "name");
                p.username = text(*body, "username");
                if (body->contains(QStringLiteral("password")))
                    p.password = text(*body, "password");
                return answer(res, {{QStringLiteral("ok"), true}});
            }
            refuse(res, "playlist not found");
        });

    server.post(
        _prefix + "/api/remove_playlist.php", [state](const httplib::Request& req, httplib::Response& res) {
            const auto body = bodyOf(req);
            if (!body)
                return answer(res, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), "bad request"}},
                              400);
            const qint64 id = body->value(QStringLiteral("id")).toInteger(-1);
            const std::string device = text(*body, "device_id");
            std::lock_guard lock(state->mutex);
            // The size before and after tells whether anything matched.
            const auto before = state->playlists.size();
            std::erase_if(state->playlists,
                          [&](const PanelPlaylistRecord& p) { return p.id == id && p.deviceId == device; });
            if (state->playlists.size() == before)
                return refuse(res, "playlist not found");
            answer(res, {{QStringLiteral("ok"), true}});
        });

    // Sends the values as they were set; comparing versions is left to the client.
    server.get(_prefix + "/api/version.php", [state](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(state->mutex);
        answer(res, {{QStringLiteral("ok"), true},
                     {QStringLiteral("latest_version"), QString::fromStdString(state->latestVersion)},
                     {QStringLiteral("update_url"), QString::fromStdString(state->updateUrl)},
                     {QStringLiteral("notes"), QString::fromStdString(state->notes)}});
    });

    server.post(
        _prefix + "/api/report_error.php", [state](const httplib::Request& req, httplib::Response& res) {
            const auto body = bodyOf(req);
            if (!body)
                return answer(res, {{QStringLiteral("ok"), false}, {QStringLiteral("error"), "bad request"}},
                              400);
            // No field is required. The raw body is kept beside the parsed ones, so a test can
            // check exactly what was sent.
            PanelReportRecord r{text(*body, "device_id"),
                                text(*body, "app_version"),
                                text(*body, "os"),
                                text(*body, "level"),
                                text(*body, "message"),
                                std::nullopt,
                                req.body};
            // Keeps an absent detail apart from one that was sent empty.
            if (body->contains(QStringLiteral("detail")))
                r.detail = text(*body, "detail");
            std::lock_guard lock(state->mutex);
            state->reports.push_back(std::move(r));
            answer(res, {{QStringLiteral("ok"), true}});
        });
}

// Appends the prefix as it stands, so a prefix needs its leading slash and no trailing one.
QString FakePanel::baseUrl() const {
    return _server.baseUrl() + QString::fromStdString(_prefix);
}

void FakePanel::setBlocked(bool blocked) {
    std::lock_guard lock(_state->mutex);
    _state->blocked = blocked;
}

void FakePanel::setServiceHost(const std::string& host) {
    std::lock_guard lock(_state->mutex);
    _state->serviceHost = host;
}

void FakePanel::setSupportUrl(const std::string& url) {
    std::lock_guard lock(_state->mutex);
    _state->supportUrl = url;
}

// All three change under one lock, so a version answer cannot mix old and new values.
void FakePanel::setVersion(const std::string& latest, const std::string& updateUrl,
                           const std::string& notes) {
    std::lock_guard lock(_state->mutex);
    _state->latestVersion = latest;
    _state->updateUrl = updateUrl;
    _state->notes = notes;
}

// Affects devices that register from now on; those already known keep what they have.
void FakePanel::setWelcomePlaylists(std::vector<PanelPlaylistRecord> playlists) {
    std::lock_guard lock(_state->mutex);
    _state->welcome = std::move(playlists);
}

// The id in the argument is overwritten. The host is stored as given, without the fallback to the
// service address, and the device id must be set for a PC to find the entry.
qint64 FakePanel::attachPlaylist(PanelPlaylistRecord playlist) {
    std::lock_guard lock(_state->mutex);
    playlist.id = _state->nextId++;
    _state->playlists.push_back(playlist);
    return playlist.id;
}

std::vector<PanelPlaylistRecord> FakePanel::playlists(const std::string& deviceId) const {
    std::lock_guard lock(_state->mutex);
    std::vector<PanelPlaylistRecord> out;
    for (const auto& p : _state->playlists)
        if (deviceId.empty() || p.deviceId == deviceId)
            out.push_back(p);
    return out;
}

std::vector<PanelDeviceRecord> FakePanel::devices() const {
    std::lock_guard lock(_state->mutex);
    return _state->devices;
}

std::vector<PanelReportRecord> FakePanel::reports() const {
    std::lock_guard lock(_state->mutex);
    return _state->reports;
}

} // namespace fake
