/*
 * Imitates the HTTP side of a TV provider: the player API, stream addresses, playlists and the
 * programme guide. Tests fill a table of answers by loading files, generating a catalogue or
 * setting single entries, and install() adds routes that pass requests to the shared State.
 * Playlists and the guide are built from that same table on request, unless fixed text was set.
 * One mutex guards the changing data, and one condition variable serves requests that are delayed,
 * hung or held. Destroying the provider wakes them, while the routes keep State alive.
 */
#include "provider_routes.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

namespace fake {

namespace {

// One stored reply. Details store just a body and are sent with the defaults given here.
struct Answer {
    std::string body;
    int status = 200;
    std::string contentType = "application/json";
};

// Takes an array or an object; any other value comes out as "{}".
std::string json(const QJsonValue& value) {
    const QByteArray bytes = value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return bytes.toStdString();
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The short guide carries its titles and descriptions in this form: "News" becomes "TmV3cw==".
std::string b64(const std::string& text) {
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// A missing parameter reads as empty, so a request without an action looks up the answer stored
// under the empty name, which is the account information.
std::string param(const httplib::Request& req, const char* key) {
    return req.has_param(key) ? req.get_param_value(key) : std::string();
}

// The detail actions and the parameter that names their title.
const char* detailKey(const std::string& action) {
    if (action == "get_series_info")
        return "series_id";
    if (action == "get_vod_info")
        return "vod_id";
    // The two guide actions share a parameter but not their data: details are stored by action, so
    // one set for the first is not found for the second.
    if (action == "get_short_epg" || action == "get_simple_data_table")
        return "stream_id";
    // Tells answerApi() that the action has no entries per title.
    return nullptr;
}

// Returns 64 packets of 188 bytes, 12032 bytes in all.
std::string tsBytes() {
    // Null transport-stream packets: enough for a probe, no media.
    std::string packet(188, '\xFF');
    // The sync byte that begins every transport-stream packet.
    packet[0] = 0x47;
    // The low five bits here and the whole next byte form the packet identifier 0x1FFF, which
    // marks a null packet.
    packet[1] = 0x1F;
    packet[2] = static_cast<char>(0xFF);
    // Payload without an adaptation field, continuity counter at zero.
    packet[3] = 0x10;
    std::string out;
    for (int i = 0; i < 64; ++i)
        out += packet;
    return out;
}

} // namespace

struct FakeProvider::State {
    // Guards the members that change after construction. It is not recursive, so methods that lock
    // it must be called without it.
    std::mutex mutex;
    // Notified when the provider goes away and when the short-guide hold changes.
    std::condition_variable wake;
    // Set once by the destructor and not cleared again, so later waits end at once.
    bool released = false;
    // The account is written while the provider is constructed and not changed afterwards, which
    // is why the playlist builders read it without the lock.
    std::string username;
    std::string password;
    // Keyed by action; the empty key is the account information.
    std::map<std::string, Answer> answers;
    std::map<std::string, std::string> details; // action + "\n" + id -> body
    std::map<std::string, Fault> faults;
    // Fixed playlist text; while empty, the playlist is built from the lists.
    std::string playlist;
    // Short-guide counters and the hold: tickets in arrival order, answered once below `releasedUpTo`.
    int epgInFlight = 0;
    // The most short-guide requests that were in progress together.
    int epgPeak = 0;
    std::vector<std::string> epgRequests;
    bool epgHeld = false;
    // The number the next short-guide request will get, which is also how many have arrived so
    // far.
    long epgTickets = 0;
    // Requests with a ticket below this mark pass even while the hold is on.
    long epgReleasedUpTo = 0;
    int epgWaiting = 0;

    // Waits up to `ms`; false when the provider went away meanwhile.
    bool sleep(int ms) {
        // The predicate looks at the release alone, so a wake-up meant for the short-guide hold
        // does not shorten a delay. The wait gives up the mutex, so other requests go on
        // meanwhile.
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return released; });
    }

    void api(const httplib::Request& req, httplib::Response& res);
    void answerApi(const httplib::Request& req, httplib::Response& res, const std::string& action);
    void stream(const httplib::Request& req, httplib::Response& res, bool timeshift);
    void m3u(const httplib::Request& req, httplib::Response& res, bool checkAccount);
    std::string buildPlaylist(const std::string& base);
    std::string buildCatchupPlaylist(const std::string& base);
    void channel(const httplib::Request& req, httplib::Response& res);
    // What was asked of the catch-up channels, in order of arrival.
    std::vector<std::string> channelRequests;
    void xmltv(const httplib::Request& req, httplib::Response& res);
    std::string buildGuide();
    std::string guide; // set by hand; otherwise built from the live list
};

// Short-guide requests are counted and may be held back before they are answered; other actions go
// straight to answerApi().
void FakeProvider::State::api(const httplib::Request& req, httplib::Response& res) {
    const std::string action = param(req, "action");
    if (action == "get_short_epg") {
        long ticket = 0;
        {
            std::unique_lock lock(mutex);
            // A request counts as in flight through the hold and any fault delay, until its answer
            // has been prepared.
            ++epgInFlight;
            epgPeak = std::max(epgPeak, epgInFlight);
            epgRequests.push_back(param(req, "stream_id"));
            // Tickets let held requests go in order of arrival. With tickets 0, 1 and 2 waiting
            // and the mark at 0, releaseShortEpg(2) raises the mark to 2: the first two go on and
            // ticket 2 stays.
            ticket = epgTickets++;
            ++epgWaiting;
            // Bounded, so that a forgotten hold cannot keep a test process alive for ever.
            wake.wait_for(lock, std::chrono::seconds(60),
                          [&]() { return released || !epgHeld || ticket < epgReleasedUpTo; });
            --epgWaiting;
        }
        // Called after the lock above has ended, because answerApi() takes the same mutex.
        answerApi(req, res, action);
        std::lock_guard lock(mutex);
        --epgInFlight;
        return;
    }
    answerApi(req, res, action);
}

// Picks the reply under the lock, then delays and sends without it, so that a slow or hanging
// action does not hold up others. A wrong account comes first, then a detail for the requested
// title, then the general answer of the action, and last an empty list.
void FakeProvider::State::answerApi(const httplib::Request& req, httplib::Response& res, const std::string& action) {
    Fault fault;
    Answer answer;
    bool found = false;
    {
        std::lock_guard lock(mutex);
        // A copy, so clearing the faults does not affect a request already being delayed.
        if (auto it = faults.find(action); it != faults.end())
            fault = it->second;
        // A wrong account is reported in the body with status 200, whatever the action. A fault
        // set for the action still applies.
        if (param(req, "username") != username || param(req, "password") != password) {
            answer.body = R"({"user_info":{"auth":0}})";
            found = true;
        } else {
            // An id without its own detail falls through to the general answer stored for the
            // action, if there is one.
            if (const char* key = detailKey(action)) {
                if (auto it = details.find(action + "\n" + param(req, key)); it != details.end()) {
                    answer.body = it->second;
                    found = true;
                }
            }
            if (!found) {
                if (auto it = answers.find(action); it != answers.end()) {
                    answer = it->second;
                    found = true;
                }
            }
        }
    }
    // False means the provider is gone, so the handler ends without setting an answer.
    if (fault.delayMs > 0 && !sleep(fault.delayMs))
        return;
    if (fault.kind == Fault::Kind::Hang) {
        // Bounded so that a forgotten hang cannot keep a test process alive for ever.
        sleep(120000);
        return;
    }
    // Such faults take the place of the answer; other kinds are applied at the end, once the body
    // is set.
    if (FakeServer::replacesAnswer(fault)) {
        FakeServer::applyFault(fault, res);
        return;
    }
    if (found) {
        res.status = answer.status;
        res.set_content(answer.body, answer.contentType.c_str());
    } else {
        // Real panels answer unknown actions with an empty list.
        res.set_content("[]", "application/json");
    }
    FakeServer::applyFault(fault, res);
}

void FakeProvider::State::stream(const httplib::Request& req, httplib::Response& res, bool timeshift) {
    // /kind/user/pass/file or /timeshift/user/pass/duration/start/file
    std::vector<std::string> parts;
    // Dropping the leading slash avoids an empty first part: "/live/user/pass/1001.ts" splits into
    // four parts, live, user, pass and 1001.ts.
    std::stringstream path(req.path.substr(1));
    for (std::string part; std::getline(path, part, '/');)
        parts.push_back(part);
    // Has to come before the parts are read by index.
    if (parts.size() != (timeshift ? 6u : 4u)) {
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>", "text/html");
        return;
    }
    const std::string& user = parts[1];
    const std::string& pass = parts[2];
    const std::string& file = parts.back();
    {
        std::lock_guard lock(mutex);
        if (user != username || pass != password) {
            res.status = 401;
            res.set_content("<html><body>401 Unauthorized</body></html>", "text/html");
            return;
        }
    }
    // A request for a playlist gets a finished one without segments. The id is not looked up, so
    // unknown streams succeed too.
    if (file.size() > 5 && file.compare(file.size() - 5, 5, ".m3u8") == 0) {
        res.set_content("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-ENDLIST\n",
                        "application/vnd.apple.mpegurl");
        return;
    }
    // Built on the first request that needs it and reused by later ones.
    static const std::string bytes = tsBytes();
    res.set_content(bytes, "video/mp2t");
}

// Writes the live channels and then the films as an M3U playlist whose addresses start with `base`
// and lead back to the stream routes. It takes the mutex itself.
std::string FakeProvider::State::buildPlaylist(const std::string& base) {
    std::map<std::string, Answer> copy;
    {
        std::lock_guard lock(mutex);
        // Working on a copy keeps the lock short while the JSON is parsed. Looking up a missing
        // action in it adds an empty entry to the copy alone and yields no items.
        copy = answers;
    }
    auto categoryNames = [&](const std::string& action) {
        // Going through a variant lets ids be numbers or strings: 1 and "1" name the same
        // category.
        std::map<QString, QString> names;
        for (const QJsonValue& v :
             QJsonDocument::fromJson(QByteArray::fromStdString(copy[action].body)).array())
            names[v[QStringLiteral("category_id")].toVariant().toString()] =
                v[QStringLiteral("category_name")].toString();
        return names;
    };
    std::ostringstream out;
    // The account's guide, as providers announce it in their playlists.
    out << "#EXTM3U url-tvg=\"" << base << "/xmltv.php?username=" << username << "&password=" << password << "\"\n";
    const std::string account = username + "/" + password + "/";
    auto listOf = [&](const std::string& listAction, const std::string& categoriesAction, const char* path) {
        const auto names = categoryNames(categoriesAction);
        for (const QJsonValue& v :
             QJsonDocument::fromJson(QByteArray::fromStdString(copy[listAction].body)).array()) {
            const QJsonObject o = v.toObject();
            const QString id = o.value(QStringLiteral("stream_id")).toVariant().toString();
            // Without an id there is no address to write.
            if (id.isEmpty())
                continue;
            // A category that is not in the list gives an empty group title.
            const QString group =
                names.count(o.value(QStringLiteral("category_id")).toVariant().toString())
                    ? names.at(o.value(QStringLiteral("category_id")).toVariant().toString())
                    : QString();
            QString extension = o.value(QStringLiteral("container_extension")).toString();
            // Generated channels carry no extension and become .ts; a film without one, such as
            // the generated film 4, becomes .mp4.
            if (extension.isEmpty())
                extension = std::string(path) == "live" ? QStringLiteral("ts") : QStringLiteral("mp4");
            const std::string name = o.value(QStringLiteral("name")).toString().toStdString();
            out << "#EXTINF:-1 tvg-id=\""
                << o.value(QStringLiteral("epg_channel_id")).toString().toStdString() << "\" tvg-name=\""
                << name << "\" tvg-logo=\"" << o.value(QStringLiteral("stream_icon")).toString().toStdString()
                << "\" group-title=\"" << group.toStdString() << "\"," << name << "\n"
                << base << "/" << path << "/" << account << id.toStdString() << "." << extension.toStdString()
                << "\n";
        }
    };
    // Series are not part of this playlist.
    listOf("get_live_streams", "get_live_categories", "live");
    listOf("get_vod_streams", "get_vod_categories", "movie");
    return out.str();
}

// The live channels again, each with the archive of one kind of server: catch-up in every mode.
std::string FakeProvider::State::buildCatchupPlaylist(const std::string& base) {
    std::string liveList;
    {
        std::lock_guard lock(mutex);
        liveList = answers["get_live_streams"].body;
    }
    std::ostringstream out;
    out << "#EXTM3U url-tvg=\"" << base << "/xmltv.php?username=" << username << "&password=" << password
        << "\" catchup-days=\"3\"\n";
    // Counts the channels written, so entries without an id do not disturb the rotation. At least
    // five usable channels are needed to see each mode.
    int i = 0;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(liveList)).array()) {
        const QJsonObject o = v.toObject();
        const std::string id = o.value(QStringLiteral("stream_id")).toVariant().toString().toStdString();
        if (id.empty())
            continue;
        const std::string name = o.value(QStringLiteral("name")).toString().toStdString();
        const std::string channel = base + "/ch/" + id;
        std::string attributes, address;
        switch (i++ % 5) {
        // The live address has a token in its query, so channelRequests() can show whether it was
        // carried into the archive request.
        case 0:
            attributes = "catchup=\"flussonic\"";
            address = channel + "/index.m3u8?token=t" + id;
            break;
        // The channel's two days stand against the three given in the playlist header.
        case 1:
            attributes = "catchup=\"shift\" catchup-days=\"2\"";
            address = channel + "/live.m3u8";
            break;
        // The source is a complete address with placeholders. {catchup-id} refers to the attribute
        // that buildGuide() writes on programmes, and {duration:60} asks for the length in units
        // of 60 seconds.
        case 2:
            attributes = "catchup=\"default\" catchup-source=\"" + channel +
                         "/archive-{catchup-id}.m3u8?start={utc}&minutes={duration:60}\"";
            address = channel + "/live.m3u8";
            break;
        // Uses the ordinary account address, which holds the user, password and id that a
        // "/timeshift/" address is made of.
        case 3:
            attributes = "catchup=\"xc\"";
            address = base + "/live/" + username + "/" + password + "/" + id + ".ts";
            break;
        // Here the source is just a query to be added to the live address, with the start spelled
        // as date parts and the end as a timestamp.
        default:
            attributes = "catchup=\"append\" timeshift=\"1\" catchup-source=\"?from={Y}{m}{d}{H}{M}{S}&to={utcend}\"";
            address = channel + "/live.m3u8";
            break;
        }
        out << "#EXTINF:-1 tvg-id=\"" << o.value(QStringLiteral("epg_channel_id")).toString().toStdString()
            << "\" tvg-name=\"" << name << "\" tvg-logo=\""
            << o.value(QStringLiteral("stream_icon")).toString().toStdString() << "\" group-title=\"Catch-up\" "
            << attributes << "," << name << "\n"
            << address << "\n";
    }
    return out.str();
}

// Records the request and answers with an empty finished playlist whatever was asked, so a test
// judges the address and not the media.
void FakeProvider::State::channel(const httplib::Request& req, httplib::Response& res) {
    std::string asked = req.path;
    // The parameters come from a sorted map, so they are recorded by name and not in the order
    // sent: "?start=5&minutes=3" is kept as "?minutes=3&start=5".
    for (auto it = req.params.begin(); it != req.params.end(); ++it)
        asked += (it == req.params.begin() ? "?" : "&") + it->first + "=" + it->second;
    {
        std::lock_guard lock(mutex);
        channelRequests.push_back(asked);
    }
    res.set_content("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-ENDLIST\n",
                    "application/vnd.apple.mpegurl");
}

std::vector<std::string> FakeProvider::channelRequests() const {
    std::lock_guard lock(_state->mutex);
    return _state->channelRequests;
}

// Serves both playlist addresses: "/get.php" checks the account, "/playlist.m3u" does not.
void FakeProvider::State::m3u(const httplib::Request& req, httplib::Response& res, bool checkAccount) {
    std::string fixed;
    {
        std::lock_guard lock(mutex);
        if (checkAccount && (param(req, "username") != username || param(req, "password") != password)) {
            res.status = 401;
            res.set_content("", "text/plain");
            return;
        }
        fixed = playlist;
    }
    // Built after the lock is released, since buildPlaylist() locks again. The Host header makes
    // the links point to the address the client used.
    if (fixed.empty())
        fixed = buildPlaylist("http://" + req.get_header_value("Host"));
    res.set_content(fixed, "audio/x-mpegurl");
}

std::string FakeProvider::State::buildGuide() {
    std::string liveList;
    {
        std::lock_guard lock(mutex);
        // Text set by hand wins over the generated guide.
        if (!guide.empty())
            return guide;
        liveList = answers["get_live_streams"].body;
    }
    // Channels with a guide id, each with half-hour programmes from a day back to two days ahead.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Rounds down to the half hour, then goes back a day: 1700002000 becomes 1700001000 and then
    // 1699914600.
    const qint64 first = now - now % 1800 - 86400;
    // UTC with its offset written out, so the guide does not depend on the machine's time zone:
    // 1700001000 gives "20231114223000 +0000".
    auto stamp = [](qint64 t) {
        return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() +
               " +0000";
    };
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"fake provider\">\n";
    std::vector<std::pair<std::string, std::string>> channels;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(liveList)).array()) {
        const QString id = v[QStringLiteral("epg_channel_id")].toString();
        // Channels without a guide id get no programmes; among the generated ones that is every
        // fifth.
        if (!id.isEmpty())
            channels.emplace_back(id.toStdString(), v[QStringLiteral("name")].toString().toStdString());
    }
    // The channel entries all come before the first programme, hence two loops over the same list.
    for (const auto& [id, name] : channels)
        out << "<channel id=\"" << id << "\"><display-name>" << name << "</display-name></channel>\n";
    // 144 half hours make three days. Programmes are numbered from 1, and their catchup-id joins
    // channel and number, as in "demo3.tv-1".
    for (const auto& [id, name] : channels)
        for (int k = 0; k < 144; ++k)
            out << "<programme start=\"" << stamp(first + k * 1800) << "\" stop=\"" << stamp(first + (k + 1) * 1800)
                << "\" channel=\"" << id << "\" catchup-id=\"" << id << "-" << k + 1 << "\"><title lang=\"en\">" << name
                << " programme " << k + 1 << "</title><desc lang=\"en\">About programme " << k + 1 << "</desc></programme>\n";
    out << "</tv>\n";
    return out.str();
}

void FakeProvider::State::xmltv(const httplib::Request& req, httplib::Response& res) {
    {
        std::lock_guard lock(mutex);
        // The check has its own block so that the lock is free again when buildGuide() takes it.
        if (param(req, "username") != username || param(req, "password") != password) {
            res.status = 401;
            res.set_content("", "text/plain");
            return;
        }
    }
    // Gzip with no extension and no Content-Encoding, as many providers send it: only the bytes tell.
    res.set_content(FakeServer::gzip(buildGuide()), "application/octet-stream");
}

// An empty text goes back to the generated guide. Text set here is also sent compressed.
void FakeProvider::setGuide(std::string xmltv) {
    std::lock_guard lock(_state->mutex);
    _state->guide = std::move(xmltv);
}

FakeProvider::FakeProvider(std::string username, std::string password)
    : _username(std::move(username)), _password(std::move(password)), _state(std::make_shared<State>()) {
    _state->username = _username;
    _state->password = _password;
}

// Lets waiting handlers finish instead of sitting out their limits: delayed and hung requests end
// without an answer, held short-guide requests are answered.
FakeProvider::~FakeProvider() {
    {
        std::lock_guard lock(_state->mutex);
        // Set under the lock so that a handler about to wait cannot miss the change and the
        // notification after it.
        _state->released = true;
    }
    _state->wake.notify_all();
}

// Reads the .json files directly inside the directory, each as the answer to the action it is
// named after. No details are loaded, so a detail action gives the same body for every id. A
// directory that does not exist raises a filesystem exception.
void FakeProvider::loadDirectory(const std::string& directory) {
    namespace fs = std::filesystem;
    for (const auto& item : fs::directory_iterator(directory)) {
        if (!item.is_regular_file() || item.path().extension() != ".json")
            continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string stem = item.path().stem().string();
        // "auth.json" becomes the account information, which is asked for without an action.
        setAnswer(stem == "auth" ? std::string() : stem, std::move(body));
    }
}

// Fills the lists and details with numbered entries: channels from 1001, films from 2001, series
// from 3001. Field types and gaps vary with the number, so a given entry has the same shape in
// every run, while the times follow the clock.
void FakeProvider::generate(int live, int movies, int series) {
    auto categories = [](std::initializer_list<std::pair<const char*, const char*>> items) {
        QJsonArray list;
        for (const auto& [id, name] : items)
            list.append(QJsonObject{{"category_id", id}, {"category_name", name}, {"parent_id", 0}});
        return json(list);
    };
    // These ids must cover the category formulas below: 1 + i % 3 for channels, 10 + i % 3 for
    // films, 20 + i % 2 for series.
    setAnswer("get_live_categories", categories({{"1", "News"}, {"2", "Sports"}, {"3", "Kids"}}));
    setAnswer("get_vod_categories", categories({{"10", "Action"}, {"11", "Drama"}, {"12", "Comedy"}}));
    setAnswer("get_series_categories", categories({{"20", "Crime"}, {"21", "Documentary"}}));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray channels;
    for (int i = 1; i <= live; ++i) {
        const int id = 1000 + i;
        // The remainders decide the special cases: channel 4 has a null icon, channel 5 a null
        // guide id, and odd channels have an archive of three days.
        channels.append(QJsonObject{
            {"num", i},
            {"name", QStringLiteral("Demo Channel %1").arg(i)},
            {"stream_type", "live"},
            {"stream_id", id},
            {"stream_icon", i % 4 == 0 ? QJsonValue() : QJsonValue(QString())},
            {"epg_channel_id", i % 5 == 0 ? QJsonValue() : QJsonValue(QStringLiteral("demo%1.tv").arg(i))},
            {"added", QString::number(1700000000 + i)},
            {"category_id", QString::number(1 + i % 3)},
            {"tv_archive", i % 2},
            {"tv_archive_duration", i % 2 ? "3" : "0"}});
        QJsonArray listings;
        // Begins one half hour before the current one, so the second of the four programmes is
        // running now. At 1700002000 the first starts at 1699999200 and the second at 1700001000.
        // These times are fixed when the data is generated and do not move on with the clock.
        const qint64 start = now - now % 1800 - 1800;
        for (int k = 0; k < 4; ++k) {
            const qint64 from = start + k * 1800;
            // "start" is local time as text while "end" holds seconds as text; the two timestamp
            // fields give both ends in one form.
            listings.append(QJsonObject{
                {"id", QString::number(id * 10 + k)},
                {"title", QString::fromStdString(
                              b64("Programme " + std::to_string(k + 1) + " on " + std::to_string(i)))},
                {"description", QString::fromStdString(b64("About programme " + std::to_string(k + 1)))},
                {"start",
                 QDateTime::fromSecsSinceEpoch(from).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                {"end", QString::number(from + 1800)},
                {"start_timestamp", QString::number(from)},
                {"stop_timestamp", QString::number(from + 1800)}});
        }
        setDetail("get_short_epg", std::to_string(id), json(QJsonObject{{"epg_listings", listings}}));
    }
    setAnswer("get_live_streams", json(channels));

    // Picked by i % 4, so film 1 gets "N/A" and film 2 an empty rating; every fifth film has the
    // number 8.2 instead.
    static const char* ratings[] = {"7.5", "N/A", "", "6.1"};
    QJsonArray films;
    for (int i = 1; i <= movies; ++i) {
        const int id = 2000 + i;
        // Every third film has its id as a string, and every seventh has a written date in "added"
        // where the others have seconds.
        QJsonObject film{{"num", i},
                         {"name", QStringLiteral("Demo Film %1").arg(i)},
                         {"stream_type", "movie"},
                         {"stream_id", i % 3 == 0 ? QJsonValue(QString::number(id)) : QJsonValue(id)},
                         {"stream_icon", QStringLiteral("http://images.invalid/film%1.jpg").arg(i)},
                         {"rating", i % 5 == 0 ? QJsonValue(8.2) : QJsonValue(ratings[i % 4])},
                         {"added", i % 7 == 0 ? QJsonValue("2024-01-31 12:00:00")
                                              : QJsonValue(QString::number(1700000000 + i))},
                         {"category_id", QString::number(10 + i % 3)}};
        // Films 4, 8 and so on have no extension at all; of the others, odd ones are mp4 and even
        // ones mkv.
        if (i % 4 != 0)
            film.insert("container_extension", i % 2 ? "mp4" : "mkv");
        films.append(film);
        // Stored under the id as text, so the lookup works whether the list gave it as a number or
        // a string.
        setDetail("get_vod_info", std::to_string(id),
                  json(QJsonObject{
                      {"info",
                       QJsonObject{{"plot", QStringLiteral("The story of demo film %1.").arg(i)},
                                   {"cast", "Ann Example, Bob Example"},
                                   {"director", "Cee Director"},
                                   {"genre", "Drama"},
                                   {"releasedate", ""},
                                   {"year", 2019},
                                   {"rating", "7.2"},
                                   {"duration", "01:42:00"},
                                   {"movie_image", QStringLiteral("http://images.invalid/film%1.jpg").arg(i)},
                                   {"tmdb_id", 550},
                                   {"youtube_trailer", "dQw4w9WgXcQ"}}},
                      {"movie_data", QJsonObject{{"stream_id", id}}}}));
    }
    setAnswer("get_vod_streams", json(films));

    QJsonArray shows;
    for (int i = 1; i <= series; ++i) {
        const int id = 3000 + i;
        shows.append(QJsonObject{{"num", i},
                                 {"name", QStringLiteral("Demo Series %1").arg(i)},
                                 {"series_id", id},
                                 {"cover", QStringLiteral("http://images.invalid/series%1.jpg").arg(i)},
                                 {"rating", QString::number(5 + i % 5)},
                                 {"last_modified", QString::number(1710000000 + i)},
                                 {"category_id", QString::number(20 + i % 2)}});
        // Written by hand so that the seasons keep their order ("10" after "2").
        std::ostringstream detail;
        // The cast is an array here, whereas the films give it as one string, and the tmdb_id is
        // text instead of a number.
        detail
            << R"({"info":{"name":"Demo Series )" << i
            << R"(","plot":"A demo series.","cast":["Dee Actor","Eve Actor"],"director":"","genre":"Crime",)"
            << R"("releaseDate":"2021-03-04","rating":"8","cover":"http://images.invalid/series.jpg",)"
            << R"("backdrop_path":["http://images.invalid/backdrop.jpg"],"youtube_trailer":"","tmdb_id":"1399"},)"
            << R"("episodes":{)";
        const char* seasons[] = {"1", "2", "10"};
        // Goes by position in the season list, not by season number.
        for (int s = 0; s < 3; ++s) {
            detail << (s ? "," : "") << '"' << seasons[s] << "\":[";
            for (int e = 1; e <= 2; ++e) {
                // The id is built from the position: series 3001, season "10" (position 2),
                // episode 1 gives 300100 + 20 + 1 = 300121. The second episode of each season has
                // an empty title.
                detail << (e > 1 ? "," : "") << R"({"id":")" << id * 100 + s * 10 + e << R"(","episode_num":)"
                       << e << R"(,"title":")" << (e == 2 ? "" : "Pilot")
                       << R"(","container_extension":"mkv"})";
            }
            detail << "]";
        }
        detail << "}}";
        setDetail("get_series_info", std::to_string(id), detail.str());
    }
    setAnswer("get_series", json(shows));

    // The account information, stored under the empty action. The expiry lies 365 days after
    // generation, written as seconds in a string.
    setAnswer("",
              json(QJsonObject{
                  {"user_info", QJsonObject{{"username", qs(_username)},
                                            {"password", qs(_password)},
                                            {"message", "Welcome"},
                                            {"auth", 1},
                                            {"status", "Active"},
                                            {"exp_date", QString::number(now + 365 * 86400)},
                                            {"is_trial", "0"},
                                            {"active_cons", 0},
                                            {"max_connections", "2"},
                                            {"allowed_output_formats", QJsonArray{"m3u8", "ts"}}}},
                  {"server_info",
                   QJsonObject{{"url", "127.0.0.1"}, {"server_protocol", "http"}, {"timestamp_now", now}}}}));
}

// Replaces what was stored for the action, including its status and type, from the next request
// on.
void FakeProvider::setAnswer(const std::string& action, std::string body, int status,
                             std::string contentType) {
    std::lock_guard lock(_state->mutex);
    _state->answers[action] = Answer{std::move(body), status, std::move(contentType)};
}

// Has an effect for the actions detailKey() knows; details of other actions are not looked up.
void FakeProvider::setDetail(const std::string& action, const std::string& id, std::string body) {
    std::lock_guard lock(_state->mutex);
    _state->details[action + "\n" + id] = std::move(body);
}

// One fault per action, in force for every request until it is replaced or cleared. The empty
// action stands for the account request.
void FakeProvider::setActionFault(const std::string& action, Fault fault) {
    std::lock_guard lock(_state->mutex);
    _state->faults[action] = std::move(fault);
}

void FakeProvider::clearActionFaults() {
    std::lock_guard lock(_state->mutex);
    _state->faults.clear();
}

// Used for both playlist addresses; an empty text returns to the built playlist.
void FakeProvider::setPlaylist(std::string m3u) {
    std::lock_guard lock(_state->mutex);
    _state->playlist = std::move(m3u);
}

int FakeProvider::shortEpgInFlight() const {
    std::lock_guard lock(_state->mutex);
    return _state->epgInFlight;
}

// Covers the whole life of the provider, as nothing resets it.
int FakeProvider::shortEpgPeak() const {
    std::lock_guard lock(_state->mutex);
    return _state->epgPeak;
}

std::vector<std::string> FakeProvider::shortEpgRequests() const {
    std::lock_guard lock(_state->mutex);
    return _state->epgRequests;
}

// Turning the hold off lets all waiting requests go on.
void FakeProvider::holdShortEpg(bool on) {
    {
        std::lock_guard lock(_state->mutex);
        _state->epgHeld = on;
        // Answers held from here on wait for releases made from here on.
        _state->epgReleasedUpTo = std::max(_state->epgReleasedUpTo, _state->epgTickets - _state->epgWaiting);
    }
    _state->wake.notify_all();
}

// Frees the oldest held requests first. Releases beyond those waiting are kept, and that many
// later requests pass without being held.
void FakeProvider::releaseShortEpg(int count) {
    {
        std::lock_guard lock(_state->mutex);
        _state->epgReleasedUpTo += count;
    }
    _state->wake.notify_all();
}

// Lets a test see that its requests have reached the hold before it releases them.
int FakeProvider::shortEpgWaiting() const {
    std::lock_guard lock(_state->mutex);
    return _state->epgWaiting;
}

// The handlers hold State and not the provider, so the routes go on answering after the provider
// is destroyed. Answers and faults may still be changed after this call, as they are looked up per
// request.
void FakeProvider::install(FakeServer& server) {
    std::shared_ptr<State> state = _state;
    server.get("/player_api\\.php",
               [state](const httplib::Request& req, httplib::Response& res) { state->api(req, res); });
    server.get("/(live|movie|series)/.+", [state](const httplib::Request& req, httplib::Response& res) {
        state->stream(req, res, false);
    });
    server.get("/timeshift/.+", [state](const httplib::Request& req, httplib::Response& res) {
        state->stream(req, res, true);
    });
    server.get("/xmltv\\.php",
               [state](const httplib::Request& req, httplib::Response& res) { state->xmltv(req, res); });
    server.get("/get\\.php",
               [state](const httplib::Request& req, httplib::Response& res) { state->m3u(req, res, true); });
    server.get("/playlist\\.m3u",
               [state](const httplib::Request& req, httplib::Response& res) { state->m3u(req, res, false); });
    // Open without an account, like "/playlist.m3u".
    server.get("/catchup\\.m3u", [state](const httplib::Request& req, httplib::Response& res) {
        res.set_content(state->buildCatchupPlaylist("http://" + req.get_header_value("Host")), "audio/x-mpegurl");
    });
    server.get("/ch/.+", [state](const httplib::Request& req, httplib::Response& res) { state->channel(req, res); });
}

// Fills the provider before adding its routes, so the first request already finds data. With a
// directory given, the three counts are ignored. The caller should keep the returned pointer: once
// the last one is dropped, delays and holds end at once and the answers can no longer be changed.
std::shared_ptr<FakeProvider> installProvider(FakeServer& server, const std::string& username,
                                              const std::string& password, const std::string& directory,
                                              int live, int movies, int series) {
    auto provider = std::make_shared<FakeProvider>(username, password);
    if (directory.empty())
        provider->generate(live, movies, series);
    else
        provider->loadDirectory(directory);
    provider->install(server);
    return provider;
}

} // namespace fake
