#pragma once

#include "fake_server.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct PanelPlaylistRecord {
    qint64 id = 0;
    std::string deviceId;
    std::string name;
    std::string host;
    std::string username;
    std::string password;
    std::string status = "active";
};

struct PanelDeviceRecord {
    std::string deviceId;
    std::string mac;
    std::string os;
    std::string appVersion;
};

struct PanelReportRecord {
    std::string deviceId;
    std::string appVersion;
    std::string os;
    std::string level;
    std::string message;
    std::optional<std::string> detail;
    std::string body; // as received
};

// A management panel on a FakeServer: device registration, playlists per device, the latest version
// and error reports. Its state is shared with the routes, so it may go away before the server.
class FakePanel {
public:
    // Serves "<prefix>/api/...", e.g. prefix "" or "/panel".
    explicit FakePanel(FakeServer& server, std::string prefix = "");

    // The base address a PanelClient needs.
    QString baseUrl() const;

    // A blocked PC is told so at registration and cannot add playlists.
    void setBlocked(bool blocked);
    // The service address handed out; the server's own address when empty.
    void setServiceHost(const std::string& host);
    void setSupportUrl(const std::string& url);
    void setVersion(const std::string& latest, const std::string& updateUrl, const std::string& notes);
    // Playlists every newly registered PC finds attached (the demo's).
    void setWelcomePlaylists(std::vector<PanelPlaylistRecord> playlists);

    // Attaches a playlist as the panel's operator would; returns its id.
    qint64 attachPlaylist(PanelPlaylistRecord playlist);
    // All playlists, or those of one device.
    std::vector<PanelPlaylistRecord> playlists(const std::string& deviceId = {}) const;
    std::vector<PanelDeviceRecord> devices() const;
    std::vector<PanelReportRecord> reports() const;

private:
    struct State;
    std::shared_ptr<State> _state;
    FakeServer& _server;
    std::string _prefix;
};

} // namespace fake
