/*
 * Makes up provider catalogues as JSON and playlists as M3U text, repeatable from a seed. Each
 * list function starts one random source and appends its entries to a single string, with small
 * helpers that vary how a field is written, as providers do: text, number, empty or null. The
 * entry functions send that JSON through the project's own parser, together with matching category
 * names. The draws of a list form one sequence, so adding or removing one changes the values that
 * follow it.
 */
#include "catalogue_generator.h"

#include "core/xtream/catalogue_parser.h"

#include <QHash>
#include <QString>

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace benchgen {

namespace {

// The account the generated entries' addresses are built from.
const char* const base = "http://line.kestrova-demo.example:8080";
const char* const user = "demo_user";
const char* const pass = "s3cretPass";

// Category id ranges per kind, so that the three lists never share ids (as on real panels).
struct CategoryRange {
    int first;
    int count;
};
// Live ids run from 1 to 140, movies from 200 to 499 and series from 600 to 719. A larger count
// must not reach into the next range.
constexpr CategoryRange liveCategories{1, 140};
constexpr CategoryRange vodCategories{200, 300};
constexpr CategoryRange seriesCategories{600, 120};

CategoryRange rangeOf(Kind kind) {
    return kind == Kind::live ? liveCategories : kind == Kind::movie ? vodCategories : seriesCategories;
}

// The engine gives the same numbers everywhere, but the standard leaves the distribution's method
// open, so another standard library may turn the same seed into another catalogue.
class Gen {
public:
    explicit Gen(unsigned seed) : _engine(seed) {}

    // Both bounds are included, so the result lies between 0 and n - 1, and n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_engine); }
    // chance(15) holds for the draws 0 to 14 out of 0 to 99.
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[std::size_t(below(int(N)))];
    }
    std::string token(int length, std::string_view alphabet) {
        std::string out;
        out.reserve(std::size_t(length));
        for (int i = 0; i < length; ++i)
            out += alphabet[std::size_t(below(int(alphabet.size())))];
        return out;
    }

private:
    std::mt19937 _engine;
};

// The order matters: callers cut out the lower-case letters with substr(10, 26), which skips the
// ten digits.
constexpr std::string_view base62 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view hex = "0123456789abcdef";

const std::array<const char*, 24> words{
    "Summer", "Night",  "Return", "Dark",   "Last",   "Kingdom", "Road",   "Silent", "Fire",  "River",  "Storm", "Lost",
    "Secret", "Empire", "Ghost",  "Island", "Legend", "Winter",  "Broken", "Iron",   "Ocean", "Hunter", "City",  "Star"};
// Non-ASCII names, as JSON text (some providers escape them, most send UTF-8).
const std::array<const char*, 10> foreignNames{
    "Das Boot – Die Rückkehr",  "Amélie aus Montmartre", "Братья", "Москва слезам не верит",    "الرسالة",
    "千と千尋の神隠し",         "La casa de papel",      "Ça \\u00e0 Paris", "Çocuklar Duymasın", "Żywot Briana"};
const std::array<const char*, 12> channelNames{
    "Sky Sports News", "BBC One", "CNN International", "Eurosport 1", "Канал Россия", "TRT 1",
    "MBC دراما",        "Rai Uno", "TF1",               "ZDF",         "beIN Sports 2", "Discovery"};
const std::array<const char*, 10> countries{"UK", "DE", "FR", "AR", "TR", "IT", "US", "RU", "ES", "PL"};
const std::array<const char*, 12> genres{"Action",  "Comedy", "Drama",    "Horror",      "Kids",   "Sci-Fi",
                                         "Romance", "Crime",  "Thriller", "Documentary", "Family", "Western"};

// The result is JSON text, not plain text: quotes inside it already carry their backslash, and
// callers paste it between quotes as it is. A foreign name is returned whole, without a year.
std::string title(Gen& g) {
    if (g.chance(15))
        return g.pick(foreignNames);
    std::string name = g.pick(words);
    name += ' ';
    name += g.pick(words);
    if (g.chance(30)) {
        name += " of the ";
        name += g.pick(words);
    }
    if (g.chance(5))
        name += " \\\"Director's Cut\\\"";
    // Years run from 1960 to 2024.
    name += " (" + std::to_string(1960 + g.below(65)) + ")";
    return name;
}

// Of all posters 55 % take the first address form, 35 % the second, and 10 % are empty. The
// slashes are escaped for JSON, so the playlist, which is plain text, builds its own addresses.
std::string poster(Gen& g) {
    const int kind = g.below(100);
    if (kind < 55)
        return "https:\\/\\/image.tmdb.org\\/t\\/p\\/w600_and_h900_bestv2\\/" + g.token(27, base62) + ".jpg";
    if (kind < 90)
        return "http:\\/\\/cdn.provider-images.example:8080\\/images\\/" + g.token(32, hex) + "_big.jpg";
    return "";
}

// A category id field: mostly a text, sometimes a number, null or an id no category has.
std::string categoryField(Gen& g, CategoryRange range) {
    const std::string id = std::to_string(range.first + g.below(range.count));
    // Splits into 90 % quoted, 5 % bare number, 3 % null and 2 % the unknown id, which lies
    // outside all three ranges.
    const int kind = g.below(100);
    if (kind < 90)
        return "\"" + id + "\"";
    if (kind < 95)
        return id;
    if (kind < 98)
        return "null";
    return "\"99999\"";
}

// Returns a complete JSON value, with its own quotes where it has any. Tenths run from 10 to 94,
// so ratings go from 1.0 to 9.4: 57 gives 57 / 10 = 5 and 57 % 10 = 7, written 5.7. The forms are
// 60 % quoted, 20 % bare, 8 % and 2 % the two spellings of a missing rating, 5 % empty and 5 %
// null.
std::string ratingField(Gen& g) {
    const int tenths = 10 + g.below(85);
    const std::string value = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    const int kind = g.below(100);
    if (kind < 60)
        return "\"" + value + "\"";
    if (kind < 80)
        return value;
    if (kind < 88)
        return "\"N\\/A\"";
    if (kind < 93)
        return "\"\"";
    if (kind < 98)
        return "null";
    return "\"n\\/A\"";
}

std::string addedField(Gen& g) {
    const long long when = 1500000000LL + g.below(250000000);
    // 70 % quoted number, 10 % bare number, 15 % date text, 3 % empty and 2 % null. The date text
    // has its own draws and does not stand for the number above.
    const int kind = g.below(100);
    if (kind < 70)
        return "\"" + std::to_string(when) + "\"";
    if (kind < 80)
        return std::to_string(when);
    if (kind < 95) {
        char text[96];
        // Years run from 2015 to 2024. Days stop at 28, so that every month has the day drawn.
        std::snprintf(text, sizeof text, "\"20%02d-%02d-%02d %02d:%02d:%02d\"", 15 + g.below(10), 1 + g.below(12),
                      1 + g.below(28), g.below(24), g.below(60), g.below(60));
        return text;
    }
    if (kind < 98)
        return "\"\"";
    return "null";
}

QHash<QString, QString> categoryMap(Kind kind) {
    const CategoryRange range = rangeOf(kind);
    QHash<QString, QString> map;
    // A fixed seed, apart from the caller's: the category list and the entries' payload each build
    // this map anew and must arrive at the same names.
    Gen g(4);
    for (int i = 0; i < range.count; ++i) {
        // The id at the end keeps names apart when country and genre repeat.
        const QString name = QString::fromUtf8(g.pick(countries)) + QStringLiteral(" | ") +
                             QString::fromUtf8(g.pick(genres)) + u' ' + QString::number(range.first + i);
        map.insert(QString::number(range.first + i), name);
    }
    return map;
}

ParsePayload payloadFor(Kind kind, QByteArray body) {
    ParsePayload payload;
    payload.body = std::move(body);
    payload.categories = categoryMap(kind);
    payload.base = QString::fromLatin1(base);
    payload.username = QString::fromLatin1(user);
    payload.password = QString::fromLatin1(pass);
    return payload;
}

} // namespace

QByteArray liveStreamsJson(int count, unsigned seed) {
    Gen g(seed);
    std::string out = "[";
    // An estimate per entry that spares reallocations; a longer result still fits, as the string
    // grows.
    out.reserve(std::size_t(count) * 330);
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        // Live ids start at 100000 and movie ids at 200000, so the two stay apart for up to
        // 100,000 live entries.
        const int id = 100000 + i;
        const std::string country = g.pick(countries);
        std::string name = country + ": " + g.pick(channelNames);
        // The second draw is made only when the first fails: 50 % HD, 25 % FHD and 25 % no suffix.
        name += g.chance(50) ? " HD" : g.chance(50) ? " FHD" : "";
        const std::string idField = g.chance(10) ? "\"" + std::to_string(id) + "\"" : std::to_string(id);
        std::string epg = "null";
        // 60 % get 4 to 11 letters and a suffix. A quarter of the other 40 %, so 10 % of all, get
        // an empty text, and the remaining 30 % keep null.
        if (g.chance(60))
            epg = "\"" + g.token(4 + g.below(8), base62.substr(10, 26)) + "." + "uk\"";
        else if (g.chance(25))
            epg = "\"\"";
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + name +
               "\",\"stream_type\":\"live\",\"stream_id\":" + idField +
               ",\"stream_icon\":\"http:\\/\\/picon.provider-images.example\\/logos\\/" + std::to_string(g.below(90000)) +
               ".png\",\"epg_channel_id\":" + epg + ",\"added\":" + addedField(g) +
               ",\"category_id\":" + categoryField(g, liveCategories) +
               ",\"custom_sid\":\"\",\"tv_archive\":" + (g.chance(20) ? "1" : "0") +
               ",\"direct_source\":\"\",\"tv_archive_duration\":" + (g.chance(20) ? "\"7\"" : "0") + "}";
    }
    out += "]";
    return QByteArray::fromStdString(out);
}

QByteArray vodStreamsJson(int count, unsigned seed) {
    Gen g(seed);
    std::string out = "[";
    out.reserve(std::size_t(count) * 380);
    // Repeated items set the weights, as each slot is equally likely: mp4 40 %, mkv 30 %, and 10 %
    // each for avi, ts and none.
    static const std::array<const char*, 10> extensions{"mp4", "mp4", "mp4", "mp4", "mkv",
                                                        "mkv", "mkv", "avi", "",    "ts"};
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        const int id = 200000 + i;
        const std::string name = title(g);
        const std::string idField = g.chance(10) ? "\"" + std::to_string(id) + "\"" : std::to_string(id);
        const std::string category = categoryField(g, vodCategories);
        const std::string icon = poster(g);
        // An empty poster becomes null or an empty text, half and half. The id in category_ids is
        // drawn on its own, so it need not be the one in category_id.
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + name +
               "\",\"stream_type\":\"movie\",\"stream_id\":" + idField + ",\"stream_icon\":" +
               (icon.empty() && g.chance(50) ? std::string("null") : "\"" + icon + "\"") +
               ",\"rating\":" + ratingField(g) + ",\"rating_5based\":" + std::to_string(g.below(5)) +
               ",\"added\":" + addedField(g) + ",\"is_adult\":\"0\",\"category_id\":" + category +
               ",\"category_ids\":[" + std::to_string(vodCategories.first + g.below(vodCategories.count)) + "]";
        const std::string extension = g.pick(extensions);
        // Without an extension the field is null in half the cases and left out altogether in the
        // others, two forms a reader has to tell from an empty text.
        if (!extension.empty())
            out += ",\"container_extension\":\"" + extension + "\"";
        else if (g.chance(50))
            out += ",\"container_extension\":null";
        out += ",\"custom_sid\":" + std::string(g.chance(50) ? "null" : "\"\"") +
               ",\"direct_source\":\"\",\"tmdb\":\"" + std::to_string(g.below(900000)) + "\"}";
    }
    out += "]";
    return QByteArray::fromStdString(out);
}

QByteArray seriesJson(int count, unsigned seed) {
    Gen g(seed);
    std::string out = "[";
    out.reserve(std::size_t(count) * 700);
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        const std::string name = title(g);
        // Series ids count from 1, the same as num, and one in ten is written as text.
        const std::string idField =
            g.chance(10) ? "\"" + std::to_string(i + 1) + "\"" : std::to_string(i + 1);
        // The cover stays a text even when empty. The backdrop draws a poster of its own, so the
        // two pictures differ as a rule.
        out += "{\"num\":" + std::to_string(i + 1) + ",\"name\":\"" + name +
               "\",\"stream_type\":null,\"series_id\":" + idField + ",\"cover\":\"" + poster(g) +
               "\",\"plot\":\"A " + g.pick(words) + " story about " + g.pick(words) + " and " + g.pick(words) +
               ", told over several seasons.\",\"cast\":\"" + g.pick(words) + " Smith, " + g.pick(words) +
               " Jones\",\"director\":\"\",\"genre\":\"" + g.pick(genres) + " \\/ " + g.pick(genres) +
               "\",\"releaseDate\":\"20" + std::to_string(10 + g.below(15)) +
               "-05-01\",\"last_modified\":" + addedField(g) + ",\"rating\":" + ratingField(g) +
               ",\"rating_5based\":" + std::to_string(g.below(5)) + ",\"backdrop_path\":" +
               (g.chance(50) ? "[\"" + poster(g) + "\"]" : std::string("null")) +
               ",\"youtube_trailer\":\"\",\"episode_run_time\":\"" + std::to_string(20 + g.below(40)) +
               "\",\"category_id\":" + categoryField(g, seriesCategories) + "}";
    }
    out += "]";
    return QByteArray::fromStdString(out);
}

QByteArray categoriesJson(Kind kind, unsigned seed) {
    Q_UNUSED(seed); // the names must match the ones the entries are built with
    const CategoryRange range = rangeOf(kind);
    const QHash<QString, QString> map = categoryMap(kind);
    QByteArray out = "[";
    // Walks the ids in rising order and looks each name up, because a QHash has no order of its
    // own to rely on.
    for (int i = 0; i < range.count; ++i) {
        const QString id = QString::number(range.first + i);
        if (i)
            out += ',';
        out += "{\"category_id\":\"" + id.toUtf8() + "\",\"category_name\":\"" + map.value(id).toUtf8() +
               "\",\"parent_id\":0}";
    }
    out += "]";
    return out;
}

// Generates and parses anew on each call, so the cost of both falls on whoever calls it.
EntryList movieEntries(int count, unsigned seed) {
    return parseMovies(payloadFor(Kind::movie, vodStreamsJson(count, seed)));
}

EntryList liveEntries(int count, unsigned seed) {
    return parseLive(payloadFor(Kind::live, liveStreamsJson(count, seed)));
}

EntryList seriesEntries(int count, unsigned seed) {
    return parseSeries(payloadFor(Kind::series, seriesJson(count, seed)));
}

QByteArray m3uPlaylist(int count, unsigned seed) {
    Gen g(seed);
    std::string out = "#EXTM3U url-tvg=\"http://epg.provider.example/guide.xml.gz\" tvg-shift=\"0\"\r\n";
    out.reserve(std::size_t(count) * 250);
    for (int i = 0; i < count; ++i) {
        // 70 % live channels, 20 % movies and 10 % series episodes. The address follows the kind:
        // live ones have no folder before the account, the others have "movie/" or "series/".
        const int kind = g.below(100);
        std::string name, group, logo, address, tvgId;
        const std::string account = std::string(base) + "/";
        if (kind < 70) {
            const std::string country = g.pick(countries);
            name = country + ": " + g.pick(channelNames) + (g.chance(40) ? " HD" : "");
            group = country + " | " + g.pick(genres);
            tvgId = g.chance(70) ? g.token(8, base62.substr(10, 26)) + ".uk" : "";
            logo = "http://picon.provider-images.example/logos/" + std::to_string(g.below(90000)) + ".png";
            address = account + user + "/" + pass + "/" + std::to_string(100000 + i) + (g.chance(50) ? ".ts" : "");
        } else if (kind < 90) {
            name = title(g);
            group = "VOD | " + std::string(g.pick(genres));
            logo = "https://image.tmdb.org/t/p/w600_and_h900_bestv2/" + g.token(27, base62) + ".jpg";
            address = account + "movie/" + user + "/" + pass + "/" + std::to_string(200000 + i) +
                      (g.chance(50) ? ".mkv" : ".mp4");
        } else {
            // Seasons run from 1 to 9 and episodes from 10 to 29, so both always have two digits,
            // as in "S03 E17".
            name = title(g) + " S0" + std::to_string(1 + g.below(9)) + " E" + std::to_string(10 + g.below(20));
            group = "Series | " + std::string(g.pick(genres));
            logo = "https://image.tmdb.org/t/p/w600_and_h900_bestv2/" + g.token(27, base62) + ".jpg";
            address = account + "series/" + user + "/" + pass + "/" + std::to_string(300000 + i) + ".mp4";
        }
        // Titles come escaped for JSON, which a playlist does not use, so the backslash before
        // each quote is taken out. After the erase the position is at the quote itself, so the
        // search moves on and ends.
        for (std::size_t at = name.find("\\\""); at != std::string::npos; at = name.find("\\\"", at))
            name.erase(at, 1);
        out += "#EXTINF:-1 tvg-id=\"" + tvgId + "\" tvg-name=\"" + name + "\" tvg-logo=\"" + logo +
               "\" group-title=\"" + group + "\"," + name + "\r\n";
        // One entry in twenty carries an option line between its #EXTINF line and its address, so
        // a reader cannot take the next line for the address.
        if (g.chance(5))
            out += "#EXTVLCOPT:http-user-agent=Mozilla/5.0\r\n";
        out += address + "\r\n";
    }
    return QByteArray::fromStdString(out);
}

} // namespace benchgen
