// Details of one title: film and series information, episodes, and the short guide of a channel.
#include "core/xtream/xtream_client.h"

#include "core/platform/log.h"

#include <QJsonArray>
#include <QSet>

#include <simdjson.h>

namespace {

// Built outside the coroutines: GCC 12 mis-compiles braced lists of QStringLiteral inside them.
QList<QPair<QString, QString>> param(const char* key, const QString& value) {
    return {qMakePair(QString::fromLatin1(key), value)};
}

using KeyTable = QList<QPair<QString, QStringList>>;

// Maps each key of the result to the provider's names for it, in order of preference: _field takes
// the first one with text. For "year", a filled "releaseDate" wins over "year", which is read only
// when the three date names are empty.
const KeyTable& seriesKeys() {
    static const KeyTable table{
        {QStringLiteral("plot"), {QStringLiteral("plot"), QStringLiteral("description")}},
        {QStringLiteral("cast"), {QStringLiteral("cast"), QStringLiteral("actors")}},
        {QStringLiteral("director"), {QStringLiteral("director")}},
        {QStringLiteral("genre"), {QStringLiteral("genre")}},
        {QStringLiteral("year"),
         {QStringLiteral("releaseDate"), QStringLiteral("releasedate"), QStringLiteral("release_date"),
          QStringLiteral("year")}},
        {QStringLiteral("rating"), {QStringLiteral("rating")}},
        {QStringLiteral("cover"), {QStringLiteral("cover"), QStringLiteral("movie_image")}},
        {QStringLiteral("backdrop"), {QStringLiteral("backdrop_path"), QStringLiteral("backdrop")}},
        {QStringLiteral("tmdb_id"), {QStringLiteral("tmdb_id"), QStringLiteral("tmdb")}},
        {QStringLiteral("trailer"), {QStringLiteral("youtube_trailer"), QStringLiteral("trailer")}},
    };
    return table;
}

// Differs from the series table in more than the names: it adds "duration", has no "backdrop"
// entry, and uses "backdrop_path" as the last choice for the cover.
const KeyTable& filmKeys() {
    static const KeyTable table{
        {QStringLiteral("plot"), {QStringLiteral("plot"), QStringLiteral("description")}},
        {QStringLiteral("cast"), {QStringLiteral("cast"), QStringLiteral("actors")}},
        {QStringLiteral("director"), {QStringLiteral("director")}},
        {QStringLiteral("genre"), {QStringLiteral("genre")}},
        {QStringLiteral("year"),
         {QStringLiteral("releasedate"), QStringLiteral("release_date"), QStringLiteral("year")}},
        {QStringLiteral("rating"), {QStringLiteral("rating")}},
        {QStringLiteral("duration"), {QStringLiteral("duration"), QStringLiteral("episode_run_time")}},
        {QStringLiteral("cover"),
         {QStringLiteral("movie_image"), QStringLiteral("cover_big"), QStringLiteral("backdrop_path")}},
        {QStringLiteral("tmdb_id"), {QStringLiteral("tmdb_id"), QStringLiteral("tmdb")}},
        {QStringLiteral("trailer"), {QStringLiteral("youtube_trailer"), QStringLiteral("trailer")}},
    };
    return table;
}

using FieldReader = QString (*)(const QJsonObject& object, const QStringList& keys);

// Each key of the table ends up in the map, with empty text where the provider sent nothing. An
// answer without an "info" object therefore gives a full map of empty values, while a failed
// request gives an empty map. The reader is passed as a pointer because _field is private to
// XtreamClient and this is a free function.
QMap<QString, QString> titleInfo(const QJsonValue& answer, const KeyTable& keys, FieldReader field) {
    const QJsonValue info =
        answer.isObject() ? answer.toObject().value(QStringLiteral("info")) : QJsonValue();
    const QJsonObject object = info.toObject();
    QMap<QString, QString> result;
    for (const auto& [key, providerKeys] : keys)
        result.insert(key, field(object, providerKeys));
    return result;
}

// Season keys of "episodes" in the order the provider sent them; QJsonObject would sort them.
QStringList seasonOrder(const QByteArray& body) {
    QStringList keys;
    // simdjson reads a little past the end of its input, so the body is copied into a buffer with
    // the padding it requires.
    simdjson::padded_string padded(body.constData(), static_cast<size_t>(body.size()));
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::object root;
    simdjson::ondemand::object seasons;
    // Each get() returns an error code, where nonzero means failure, and the chain stops at the
    // first one. Every failure in this function returns an empty list, never a partial one, which
    // tells the caller to use its own order.
    if (parser.iterate(padded).get(document) || document.get_object().get(root) ||
        root.find_field_unordered("episodes").get_object().get(seasons))
        return {};
    // The on-demand parser walks forward through the text, so keys come out in document order, and
    // a key that occurs twice is listed twice.
    for (auto field : seasons) {
        std::string_view key;
        // Escapes are resolved so that the key equals the one QJsonObject holds for the same
        // season; a raw key with an escape in it would not be found there.
        if (field.unescaped_key().get(key))
            return {};
        keys.append(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    }
    return keys;
}

} // namespace

// Best effort: a failed request or unreadable answer is logged and gives an empty map, so callers
// need not handle those errors.
QCoro::Task<QMap<QString, QString>> XtreamClient::seriesInfo(const QString& seriesId) {
    try {
        const QJsonValue answer =
            co_await _getJson(_api(QStringLiteral("get_series_info"), param("series_id", seriesId)));
        co_return titleInfo(answer, seriesKeys(), &XtreamClient::_field);
    } catch (const std::exception& e) {
        Log::write(QStringLiteral("series info failed: ") + QString::fromUtf8(e.what()));
    }
    co_return {};
}

// Same handling as seriesInfo, but with the film action, the "vod_id" parameter and the film
// table.
QCoro::Task<QMap<QString, QString>> XtreamClient::vodInfo(const QString& streamId) {
    try {
        const QJsonValue answer =
            co_await _getJson(_api(QStringLiteral("get_vod_info"), param("vod_id", streamId)));
        co_return titleInfo(answer, filmKeys(), &XtreamClient::_field);
    } catch (const std::exception& e) {
        Log::write(QStringLiteral("film info failed: ") + QString::fromUtf8(e.what()));
    }
    co_return {};
}

// Unlike the other detail calls, it lets request and parse failures reach the caller; an empty
// list means that the answer held no usable episodes. The answer is read twice: as a JSON tree for
// the values and as raw bytes for the season order.
QCoro::Task<QList<Episode>> XtreamClient::episodes(const QString& seriesId) {
    QByteArray raw;
    const QJsonValue answer =
        co_await _getJsonBytes(_api(QStringLiteral("get_series_info"), param("series_id", seriesId)), &raw);
    QList<Episode> result;
    const QJsonValue episodesValue =
        answer.isObject() ? answer.toObject().value(QStringLiteral("episodes")) : QJsonValue();
    if (!episodesValue.isObject())
        co_return result;
    const QJsonObject seasons = episodesValue.toObject();
    QStringList order = seasonOrder(raw);
    // The fallback order is sorted as text, so season "10" comes before season "2".
    if (order.isEmpty())
        order = seasons.keys();
    // The part shared by all episode addresses is built once; each one then adds id and extension,
    // so id 812 without an extension ends in "812.mp4".
    const QString prefix = _base + QStringLiteral("/series/") + streamCredential(_username) + '/' +
                           streamCredential(_password) + '/';
    QSet<QString> seen;
    for (const QString& season : std::as_const(order)) {
        // The order may name a season twice, while the JSON object holds a single value per key.
        // Without this check the same episodes would be appended again.
        if (seen.contains(season))
            continue;
        seen.insert(season);
        const QJsonValue list = seasons.value(season);
        if (!list.isArray())
            continue;
        for (const QJsonValue& element : list.toArray()) {
            if (!element.isObject())
                continue;
            const QJsonObject object = element.toObject();
            const QString id = _flex(object.value(QStringLiteral("id")));
            // The id is part of the play address, so an entry without one could not be opened and
            // is left out.
            if (id.isEmpty())
                continue;
            QString extension = _flex(object.value(QStringLiteral("container_extension"))).trimmed();
            if (extension.isEmpty())
                extension = QStringLiteral("mp4");
            Episode episode;
            episode.season = season;
            episode.episodeNum = _flex(object.value(QStringLiteral("episode_num")));
            episode.title = _flex(object.value(QStringLiteral("title")));
            // A blank title is replaced by one made of season and number, for example "S1E4"; if
            // the number is missing too, "S1E" remains.
            if (episode.title.trimmed().isEmpty())
                episode.title = QStringLiteral("S") + season + QStringLiteral("E") + episode.episodeNum;
            episode.url = prefix + id + '.' + extension;
            result.append(episode);
        }
    }
    co_return result;
}

// Listings keep the order of the answer. A missing or non-array "epg_listings" becomes an empty
// array, so the loop does not run and the result is empty without an error being logged.
QCoro::Task<QList<EpgItem>> XtreamClient::shortEpg(const QString& streamId) {
    QList<EpgItem> result;
    try {
        const QJsonValue answer =
            co_await _getJson(_api(QStringLiteral("get_short_epg"), param("stream_id", streamId)));
        const QJsonValue listings =
            answer.isObject() ? answer.toObject().value(QStringLiteral("epg_listings")) : QJsonValue();
        for (const QJsonValue& element : listings.toArray()) {
            if (!element.isObject())
                continue;
            const QJsonObject item = element.toObject();
            EpgItem epg;
            epg.title = _maybeBase64(_flex(item.value(QStringLiteral("title"))));
            // The numeric timestamp is preferred for both ends of the programme; the date text is
            // only read when the timestamp does not parse.
            epg.start = _parseEpgTime(_flex(item.value(QStringLiteral("start_timestamp"))),
                                      _flex(item.value(QStringLiteral("start"))));
            epg.end = _parseEpgTime(_flex(item.value(QStringLiteral("stop_timestamp"))),
                                    _flex(item.value(QStringLiteral("end"))));
            // Trimmed again after decoding, because the decoded text can bring whitespace of its
            // own that was invisible in the encoded form.
            epg.description = _maybeBase64(_flex(item.value(QStringLiteral("description")))).trimmed();
            result.append(epg);
        }
    } catch (const std::exception& e) {
        Log::write(QStringLiteral("short guide failed: ") + QString::fromUtf8(e.what()));
        // Entries collected before the failure are dropped, so the caller gets either the full
        // guide or an empty one.
        result.clear();
    }
    co_return result;
}

// Returns the first key that has text after trimming; blank values count as missing and the search
// goes on. Of an array only the first element is used, so a list of backdrops yields one address,
// and an empty array passes on to the next key.
QString XtreamClient::_field(const QJsonObject& object, const QStringList& keys) {
    for (const QString& key : keys) {
        const QJsonValue value = object.value(key);
        QString text;
        if (value.isArray()) {
            const QJsonArray list = value.toArray();
            text = list.isEmpty() ? QString() : _flex(list.at(0));
        } else {
            text = _flex(value);
        }
        text = text.trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Decodes text that may or may not be Base64, and gives back the trimmed original unless decoding
// works and yields valid UTF-8. "Evening News" fails at the blank, which is outside the alphabet.
// "News" does decode, to the bytes 35 EC 2C, but these are not valid UTF-8, so the word is kept.
QString XtreamClient::_maybeBase64(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return trimmed;
    // Evens out the variants before the strict decoder sees them: "%3D" becomes "=", the URL
    // alphabet's "-" and "_" become "+" and "/", and missing padding is added, so six characters
    // get two "=" to make eight.
    QByteArray normal = QByteArray::fromPercentEncoding(trimmed.toUtf8());
    normal.replace('-', '+').replace('_', '/');
    while (normal.size() % 4 != 0)
        normal.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(normal, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return trimmed;
    const QString result = QString::fromUtf8(*decoded);
    // fromUtf8 does not fail on invalid bytes but puts the replacement character in their place,
    // so finding one means that the text was probably not encoded at all.
    if (result.contains(QChar::ReplacementCharacter))
        return trimmed;
    return result;
}

// Tries three readings in turn: the timestamp as a number, the date field as a number, and the
// date field as date text. The first number that parses is returned unchanged, including 0 or a
// negative one.
qint64 XtreamClient::_parseEpgTime(const QString& timestamp, const QString& date) {
    bool ok = false;
    const qint64 stamp = timestamp.trimmed().toLongLong(&ok);
    if (ok)
        return stamp;
    const QString text = date.trimmed();
    const qint64 number = text.toLongLong(&ok);
    if (ok)
        return number;
    QString iso = text;
    // Only the first blank, the one between day and time, becomes "T", which gives the ISO form.
    // Text without a blank is passed on as it is, and an empty date gives 0, the same as an unset
    // EpgItem time.
    const qsizetype blank = iso.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        iso[blank] = QLatin1Char('T');
    return iso.isEmpty() ? 0 : parseDateTimeText(iso);
}
