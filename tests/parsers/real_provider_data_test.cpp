// Real provider answers against an independent reading of the field rules with QJsonDocument.
#include "core/xtream/catalogue_parser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// KESTROVA_SHARED_DATA must expand to a string literal, because it is joined with the next literal
// at compile time.
const QString xtreamDir = QStringLiteral(KESTROVA_SHARED_DATA "/xtream");

// Gives an empty array when the file can't be opened. checkList stops on that for a list, while a
// category file that fails to open just yields an empty map.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text form; nothing for arrays and objects, which the oracle does not compare.
std::optional<QString> flex(const QJsonValue& v) {
    // Null and absent values give an empty text that is still compared. That differs from nullopt,
    // which makes the caller skip the comparison.
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers are written as integers, so 7.0 becomes "7" and a long id does not turn
        // into exponent form. Below 9e15 a double still holds each integer exactly, and the cast
        // to qint64 can't overflow.
        if (d == std::floor(d) && std::fabs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return std::nullopt;
    }
}

// Takes a number or a numeric text: " 7.5 " gives 7.5, while "N/A", infinities, booleans and
// absent values give 0. The C locale keeps the point as decimal separator whatever the machine
// uses.
double rating(const QJsonValue& v) {
    if (v.isDouble())
        return v.toDouble();
    if (!v.isString())
        return 0;
    bool ok = false;
    const double d = QLocale::c().toDouble(v.toString().trimmed(), &ok);
    return ok && std::isfinite(d) ? d : 0;
}

// Numbers lose their fraction, and a text of digits such as "1700000000" is taken as it is. Other
// text goes through parseDateTimeText from the parser's own header, so for dates this checks
// agreement with that function and not an independent reading.
qint64 added(const QJsonValue& v) {
    if (v.isDouble())
        return qint64(v.toDouble());
    if (!v.isString())
        return 0;
    const QString text = v.toString().trimmed();
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    return ok ? whole : parseDateTimeText(text);
}

// Maps category id to name, both in text form, so an id written as 7 and one written as "7" meet
// under the same key. A repeated id keeps its last name, and a file that is not a JSON array gives
// an empty map.
QHash<QString, QString> categories(const QString& path) {
    QHash<QString, QString> map;
    for (const QJsonValue& item : QJsonDocument::fromJson(readFile(path)).array())
        if (item.isObject())
            map.insert(flex(item[QStringLiteral("category_id")]).value_or(QString()),
                       flex(item[QStringLiteral("category_name")]).value_or(QString()));
    return map;
}

// One list file, the kind it is parsed as, and the category file that names its groups.
struct ListCase {
    Kind kind;
    QString list;
    QString categories;
};

// Walks the JSON array and the parsed entries side by side, so order matters as well as content. A
// failed ASSERT leaves only this function, and the caller goes on with the next list.
void checkList(const ListCase& c) {
    SCOPED_TRACE(c.list.toStdString());
    ParsePayload payload;
    payload.body = readFile(c.list);
    ASSERT_FALSE(payload.body.isEmpty());
    payload.categories = categories(c.categories);
    payload.base = QStringLiteral("http://provider.example:8080");
    payload.username = QStringLiteral("user");
    payload.password = QStringLiteral("pass");
    const EntryList entries = c.kind == Kind::live    ? parseLive(payload)
                              : c.kind == Kind::movie ? parseMovies(payload)
                                                      : parseSeries(payload);

    const QString idKey = c.kind == Kind::series ? QStringLiteral("series_id") : QStringLiteral("stream_id");
    // Position in the parsed entries. It moves only for items that should produce an entry: with
    // items A, one without id, and B, A is compared with entry 0 and B with entry 1.
    qsizetype at = 0;
    for (const QJsonValue& item : QJsonDocument::fromJson(payload.body).array()) {
        if (!item.isObject())
            continue;
        const QJsonObject o = item.toObject();
        const std::optional<QString> id = flex(o.value(idKey));
        // Items whose id is absent, null, empty or nested must leave no entry behind. If the
        // parser kept one, the following comparisons would shift and fail.
        if (!id || id->isEmpty())
            continue;
        // Stops before the index runs past the end when the parser gave too few entries.
        ASSERT_LT(at, entries.size());
        const Entry& e = entries[at++];
        SCOPED_TRACE(id->toStdString());
        EXPECT_EQ(e.kind(), c.kind);
        if (auto name = flex(o.value(QStringLiteral("name")))) {
            EXPECT_EQ(e.name(), *name);
        }
        if (auto group = flex(o.value(QStringLiteral("category_id")))) {
            // An id that the map does not hold gives an empty text here, so an unknown category
            // must come out as an empty group.
            EXPECT_EQ(e.group(), payload.categories.value(*group));
        }
        if (c.kind == Kind::series) {
            EXPECT_EQ(e.seriesId(), *id);
            // A series entry carries no address of its own. The checks after this branch read
            // stream fields, hence the continue at its end.
            EXPECT_EQ(e.url(), "");
            if (auto cover = flex(o.value(QStringLiteral("cover")))) {
                EXPECT_EQ(e.logo(), *cover);
            }
            EXPECT_DOUBLE_EQ(e.rating(), rating(o.value(QStringLiteral("rating"))));
            EXPECT_EQ(e.added(), added(o.value(QStringLiteral("last_modified"))));
            continue;
        }
        EXPECT_EQ(e.streamId(), *id);
        if (auto icon = flex(o.value(QStringLiteral("stream_icon")))) {
            EXPECT_EQ(e.logo(), *icon);
        }
        if (c.kind == Kind::live) {
            EXPECT_EQ(e.url(), "http://provider.example:8080/live/user/pass/" + *id + ".m3u8");
            if (auto epg = flex(o.value(QStringLiteral("epg_channel_id")))) {
                EXPECT_EQ(e.tvgId(), *epg);
            }
            // Live entries must report 0 for both fields even when the provider's record contains
            // them.
            EXPECT_EQ(e.rating(), 0);
            EXPECT_EQ(e.added(), 0);
        } else {
            const QJsonValue ext = o.value(QStringLiteral("container_extension"));
            // Only an absent or null extension falls back to mp4. An empty text is kept, so the
            // expected address then ends in a dot.
            const QString extension = ext.isNull() || ext.isUndefined() ? QStringLiteral("mp4") : *flex(ext);
            EXPECT_EQ(e.url(), "http://provider.example:8080/movie/user/pass/" + *id + "." + extension);
            EXPECT_DOUBLE_EQ(e.rating(), rating(o.value(QStringLiteral("rating"))));
            EXPECT_EQ(e.added(), added(o.value(QStringLiteral("added"))));
        }
    }
    // Catches surplus entries at the end, which the loop above would not notice.
    EXPECT_EQ(at, entries.size());
}

} // namespace

TEST(RealProviderData, ListsMapByTheFieldRules) {
    // Twelve lists from four providers and seven paged or whole lists from another source. Pages
    // of one kind share a single category file.
    std::vector<ListCase> cases;
    const QString telly = xtreamDir + QStringLiteral("/tellytv_go.xtream-codes/");
    for (const char* provider : {"eternal", "hellraiser", "iris", "tnt"}) {
        const QString dir = telly + QString::fromUtf8(provider) + u'/';
        cases.push_back({Kind::live, dir + "get_live_streams.json", dir + "get_live_categories.json"});
        cases.push_back({Kind::movie, dir + "get_vod_streams.json", dir + "get_vod_categories.json"});
        cases.push_back({Kind::series, dir + "get_series.json", dir + "get_series_categories.json"});
    }
    const QString ekto = xtreamDir + QStringLiteral("/ektotv_xtream-api/snapshots/raw/");
    for (const char* page : {"channels.json", "channels-page1.json", "channels-page2.json"})
        cases.push_back({Kind::live, ekto + QString::fromUtf8(page), ekto + "categories.json"});
    for (const char* page : {"movies.json", "movies-page1.json"})
        cases.push_back({Kind::movie, ekto + QString::fromUtf8(page), ekto + "movie-categories.json"});
    for (const char* page : {"shows.json", "shows-page1.json"})
        cases.push_back({Kind::series, ekto + QString::fromUtf8(page), ekto + "show-categories.json"});
    for (const ListCase& c : cases)
        checkList(c);
}

TEST(RealProviderData, TheBiggestListsAreNotEmpty) {
    // No categories or account are set, since only the sizes count. checkList would also pass if
    // both sides found no record at all; these minimums rule that out for two large files.
    ParsePayload payload;
    payload.body = readFile(xtreamDir + QStringLiteral("/tellytv_go.xtream-codes/iris/get_live_streams.json"));
    EXPECT_GT(parseLive(payload).size(), 8000);
    payload.body = readFile(xtreamDir + QStringLiteral("/tellytv_go.xtream-codes/tnt/get_vod_streams.json"));
    EXPECT_GT(parseMovies(payload).size(), 1000);
}

TEST(RealProviderData, EveryAnswerFedToEveryParserIsSurvived) {
    QDirIterator it(xtreamDir, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        ParsePayload payload;
        payload.body = readFile(it.next());
        // A null document means that QJsonDocument could not parse the file, and that decides
        // which outcome the three parsers must show.
        const QJsonDocument document = QJsonDocument::fromJson(payload.body);
        for (auto parser : {parseLive, parseMovies, parseSeries}) {
            // A file that is not JSON at all is reported broken; one that is not a list gives nothing.
            if (document.isNull()) {
                EXPECT_THROW(parser(payload), ListSyntaxError) << it.filePath().toStdString();
                // Goes on to the next parser, not the next file, so each of the three is tried and
                // the file is still counted.
                continue;
            }
            const EntryList entries = parser(payload);
            if (!document.isArray()) {
                EXPECT_TRUE(entries.isEmpty()) << it.filePath().toStdString();
            }
        }
        ++files;
    }
    // Fails when the data directory is absent or nearly empty, where the loop would prove nothing.
    EXPECT_GT(files, 40);
}
