/*
 * Answers film database requests inside the test process by registering two GET routes on a
 * FakeServer, one for the API and one for images. An API request passes the key check, then takes
 * an answer set by the test, else a sample file, else a 404. The texts of replies with status 200
 * are gathered for servedTexts(). The API handler and the FakeTmdb object share one State through
 * a shared_ptr, and its mutex covers the answers and the gathered texts, which handlers and test
 * code may touch at the same time.
 */
#include "tmdb_routes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <zlib.h>

#include <map>
#include <mutex>
#include <regex>
#include <utility>
#include <vector>

namespace fake {

namespace {

// Writes the low 32 bits, highest byte first, as PNG wants its integers: 4 becomes 00 00 00 04.
void appendBigEndian(std::string& out, unsigned long value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts the data alone, while the checksum covers type and data together. `type` must
// have at least four characters.
void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBigEndian(out, data.size());
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    appendBigEndian(out,
                    crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
}

} // namespace

std::string pngImage(int width, int height, unsigned rgb) {
    std::string header;
    appendBigEndian(header, static_cast<unsigned long>(width));
    appendBigEndian(header, static_cast<unsigned long>(height));
    // The explicit length keeps the zero bytes; without it the string would end after \x02 and the
    // header would be too short.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace

    std::string raw;
    for (int y = 0; y < height; ++y) {
        // Each row starts with its own filter byte, so a 4 by 6 picture gives 6 * (1 + 4 * 3) = 78
        // raw bytes.
        raw.push_back('\0'); // filter: none
        for (int x = 0; x < width; ++x) {
            raw.push_back(static_cast<char>((rgb >> 16) & 0xFF));
            raw.push_back(static_cast<char>((rgb >> 8) & 0xFF));
            raw.push_back(static_cast<char>(rgb & 0xFF));
        }
    }
    // The buffer starts at zlib's worst case; compress() then sets `size` to the bytes really
    // written, and the resize cuts off the rest.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(size);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});
    return png;
}

struct FakeTmdb::State {
    std::mutex mutex;
    QString dataDir;
    std::string apiKey;
    std::map<std::string, std::pair<int, std::string>> answers;
    QSet<QString> served;
};

namespace {

// API paths (after the prefix) and the sample file that answers them.
const std::vector<std::pair<std::regex, std::string>>& sampleFiles() {
    // Patterns are matched against the whole path, so "/movie/\\d+" does not take
    // "/movie/5/credits" and the order of rows does not matter.
    static const std::vector<std::pair<std::regex, std::string>> table = {
        {std::regex("/trending/movie/week"), "c-eg_themoviedbapi/trending/movies.json"},
        {std::regex("/movie/popular"), "c-eg_themoviedbapi/movie_lists/popular.json"},
        {std::regex("/discover/movie"), "c-eg_themoviedbapi/discover/movies.json"},
        {std::regex("/movie/\\d+"), "c-eg_themoviedbapi/movies/details.json"},
        {std::regex("/movie/\\d+/credits"), "c-eg_themoviedbapi/movies/credits.json"},
        {std::regex("/movie/\\d+/release_dates"), "c-eg_themoviedbapi/movies/release_dates.json"},
        {std::regex("/movie/\\d+/videos"), "c-eg_themoviedbapi/movies/videos.json"},
        {std::regex("/movie/\\d+/similar"), "c-eg_themoviedbapi/movies/similar.json"},
        {std::regex("/movie/\\d+/recommendations"), "c-eg_themoviedbapi/movies/recommendations.json"},
        {std::regex("/tv/\\d+"), "c-eg_themoviedbapi/tv_series/details.json"},
        {std::regex("/tv/\\d+/credits"), "c-eg_themoviedbapi/tv_series/credits.json"},
        {std::regex("/tv/\\d+/content_ratings"), "c-eg_themoviedbapi/tv_series/content_ratings.json"},
        {std::regex("/tv/\\d+/videos"), "c-eg_themoviedbapi/tv_series/videos.json"},
        {std::regex("/tv/\\d+/similar"), "c-eg_themoviedbapi/tv_series/similar.json"},
        {std::regex("/tv/\\d+/recommendations"), "c-eg_themoviedbapi/tv_series/recommendations.json"},
        {std::regex("/tv/\\d+/season/\\d+"), "c-eg_themoviedbapi/tv_seasons/details.json"},
        {std::regex("/person/\\d+"), "c-eg_themoviedbapi/people/details.json"},
        {std::regex("/person/\\d+/movie_credits"), "c-eg_themoviedbapi/people/movie_credits.json"},
        {std::regex("/search/movie"), "c-eg_themoviedbapi/search/movie.json"},
        {std::regex("/search/tv"), "c-eg_themoviedbapi/search/tv.json"},
    };
    return table;
}

// Walks arrays and objects to any depth and keeps string values only; object keys, numbers and
// booleans are passed over.
void collectTexts(const QJsonValue& value, QStringList& texts) {
    if (value.isString())
        texts.append(value.toString());
    else if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            collectTexts(item, texts);
    else if (value.isObject())
        for (const QJsonValue& item : value.toObject())
            collectTexts(item, texts);
}

const char* kInvalidKey =
    R"({"status_code":7,"status_message":"Invalid API key: You must be granted a valid key.","success":false})";
const char* kNotFound =
    R"({"status_message":"The resource you requested could not be found.","status_code":34})";

} // namespace

FakeTmdb::FakeTmdb(FakeServer& server, const QString& dataDir, std::string apiKey, std::string apiPrefix,
                   std::string imagePrefix)
    : _state(std::make_shared<State>()), _server(server), _apiPrefix(std::move(apiPrefix)),
      _imagePrefix(std::move(imagePrefix)) {
    _state->dataDir = dataDir;
    _state->apiKey = std::move(apiKey);
    // The key check: the right key is all it takes.
    _state->answers["/authentication"] = {200, R"({"success":true,"status_code":1,"status_message":"Success."})"};
    // The handler captures copies of the pointer and the prefix, not `this`, so it does not depend
    // on the FakeTmdb object staying alive.
    auto state = _state;
    const std::string prefix = _apiPrefix;

    server.get(prefix + "/.*", [state, prefix](const httplib::Request& req, httplib::Response& res) {
        const std::string key = req.get_param_value("api_key");
        // Leaves the leading slash: "/3/movie/5" becomes "/movie/5", the form used by both the
        // table and setAnswer().
        const std::string path = req.path.substr(prefix.size());
        std::pair<int, std::string> reply{404, kNotFound};
        QString file;
        {
            std::lock_guard lock(state->mutex);
            // A missing key is refused even when no particular key was configured.
            if (key.empty() || (!state->apiKey.empty() && key != state->apiKey)) {
                res.status = 401;
                res.set_content(kInvalidKey, "application/json;charset=utf-8");
                return;
            }
            // Set answers come first, so a test can override a path that also has a sample file.
            if (auto it = state->answers.find(path); it != state->answers.end()) {
                reply = it->second;
            } else {
                for (const auto& [pattern, name] : sampleFiles())
                    if (std::regex_match(path, pattern))
                        file = QDir(state->dataDir).filePath(QString::fromStdString(name));
            }
        }
        // Read outside the lock so that other requests need not wait for the disk. A file that
        // cannot be opened leaves the 404 in place.
        if (!file.isEmpty()) {
            QFile in(file);
            if (in.open(QIODevice::ReadOnly))
                reply = {200, in.readAll().toStdString()};
        }
        res.status = reply.first;
        if (reply.first == 200) {
            QStringList texts;
            // A body that is not a JSON object yields an empty object here, so it is still sent
            // but adds no texts.
            collectTexts(QJsonDocument::fromJson(QByteArray::fromStdString(reply.second)).object(), texts);
            std::lock_guard lock(state->mutex);
            for (const QString& text : std::as_const(texts))
                state->served.insert(text);
        }
        res.set_content(reply.second, "application/json;charset=utf-8");
    });

    // No key is asked for. The colour comes from the whole path, size part included, so it is the
    // same on each request within a run.
    server.get(_imagePrefix + "[a-z0-9]+/[^/]+", [](const httplib::Request& req, httplib::Response& res) {
        // A colour per file name, so two pictures are told apart.
        const unsigned rgb = static_cast<unsigned>(std::hash<std::string>{}(req.path)) & 0xFFFFFF;
        res.set_content(pngImage(4, 6, rgb), "image/png");
    });
}

QString FakeTmdb::apiBase() const {
    return _server.baseUrl() + QString::fromStdString(_apiPrefix);
}

QString FakeTmdb::imageBase() const {
    return _server.baseUrl() + QString::fromStdString(_imagePrefix);
}

// `path` starts with a slash and replaces any earlier answer for it; the next request sees the
// change. Texts of a status other than 200 are not gathered.
void FakeTmdb::setAnswer(const std::string& path, std::string body, int status) {
    std::lock_guard lock(_state->mutex);
    _state->answers[path] = {status, std::move(body)};
}

// Returns a copy without duplicates and in no particular order.
QStringList FakeTmdb::servedTexts() const {
    std::lock_guard lock(_state->mutex);
    return QStringList(_state->served.begin(), _state->served.end());
}

} // namespace fake
