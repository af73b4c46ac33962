/*
 * Answers typed questions about films, series and people, and gives an empty value when a request
 * fails. A public method builds a request path and awaits _get, which looks in the memory cache
 * and otherwise hands over to _fetch; that tries the disk cache, then the network, and stores what
 * it decoded. The method then picks fields out of the JSON through the model types. The caches are
 * static, so instances share them under the full address, key included. Only checkKey goes around
 * them and sends its own request.
 */
#include "core/tmdb/tmdb_client.h"

#include "core/platform/config.h"
#include "core/platform/log.h"
#include "core/net/http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <stdexcept>

namespace {

// The word serves as a path segment, both in front of an id and after "/search/".
QString kindOf(bool isSeries) {
    return isSeries ? QStringLiteral("tv") : QStringLiteral("movie");
}

// A missing key, a value of another type or an answer that is not an object all give an empty
// array, so callers can loop over the result without checks.
QJsonArray arrayOf(const QJsonValue& answer, const char* key) {
    return answer.toObject().value(QLatin1String(key)).toArray();
}

// TMDB answers with objects; "[...]" or a scalar at the top means the answer is of no use.
QJsonValue decode(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("tmdb answer is not JSON: " + error.errorString().toStdString());
    // An array at the top is not an error here: it is returned and cached like an object, and
    // callers get nothing out of it through isObject() or toObject().
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Sort position for videos(): the lowest comes first, and the type is compared without regard to
// case.
int videoRank(const TmdbVideo& video) {
    const QString type = video.type.toLower();
    if (type == QLatin1String("trailer"))
        return 0;
    if (type == QLatin1String("teaser"))
        return 1;
    return 2;
}

} // namespace

// The manager is released through deleteLater, so the last reference may be dropped while one of
// the manager's own signals is still being handled; the event loop deletes it afterwards.
TmdbClient::TmdbClient(const QString& apiBase, const QString& apiKey, int timeoutMs)
    : _base(apiBase.isEmpty() ? Config::current().tmdbApiBase : apiBase),
      _key(apiKey.isEmpty() ? Config::current().tmdbKey() : apiKey), _timeoutMs(timeoutMs),
      _nam(new QNetworkAccessManager, [](QNetworkAccessManager* nam) { nam->deleteLater(); }) {
    // Request paths begin with a slash, so a base ending in "/3//" is cut to "/3" and joins
    // "/movie/5" with a single one.
    while (_base.endsWith(QLatin1Char('/')))
        _base.chop(1);
}

TmdbClient::~TmdbClient() = default;

// Drops only this instance's reference. _fetch and checkKey hold their own, so the manager lives
// until the last of them ends.
void TmdbClient::close() {
    _nam.reset();
}

// "/movie/5/credits" gets "?api_key=...", while "/movie/popular?language=en-US" gets
// "&api_key=...". The result contains the key, so any text that may quote it has to pass through
// Log::scrub before it is logged or thrown on.
QString TmdbClient::_address(const QString& path) const {
    return _base + path + (path.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QStringLiteral("api_key=") + QString::fromLatin1(net::encodeQueryValue(_key));
}

// This is an ordinary function that returns a task, not a coroutine: its checks run, and throw, at
// the call itself. Callers must therefore have the call inside their try block, not just the
// co_await.
QCoro::Task<QJsonValue> TmdbClient::_get(const QString& path) const {
    // Everything this instance contributes is taken now: the request outlives a closed client.
    if (_key.isEmpty())
        throw std::runtime_error("tmdb: no API key");
    const QString address = _address(path);
    // The lambda takes the value as a parameter, so the task owns a copy and stays valid if the
    // entry is evicted before it is awaited. A hit needs no manager, which is why the closed test
    // comes after it.
    if (const auto hit = _cache().constFind(address); hit != _cache().constEnd())
        return [](QJsonValue value) -> QCoro::Task<QJsonValue> { co_return value; }(hit.value());
    if (!_nam)
        throw std::runtime_error("tmdb: client closed");
    return _fetch(_nam, address, _timeoutMs);
}

// Members are read before the co_await and only locals after it, so the client may be closed while
// the request is under way.
QCoro::Task<TmdbClient::KeyCheck> TmdbClient::checkKey() {
    if (_key.isEmpty())
        co_return KeyCheck::rejected;
    // net::send gets a plain reference to the manager; this copy keeps it alive while the
    // coroutine is suspended.
    const std::shared_ptr<QNetworkAccessManager> nam = _nam;
    if (!nam)
        co_return KeyCheck::unreachable;
    net::Request request;
    request.url = QUrl(_address(QStringLiteral("/authentication")));
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    request.timeoutMs = _timeoutMs;
    request.maxBytes = kMaxAnswerBytes;
    try {
        const net::Response response = co_await net::send(*nam, std::move(request));
        // 401 is the service's answer to an unknown or revoked key.
        if (response.status == 401)
            co_return KeyCheck::rejected;
        // Other statuses, such as 429 or 500, say nothing about the key, so they count as
        // unreachable and not as rejected.
        co_return response.status == 200 ? KeyCheck::accepted : KeyCheck::unreachable;
    } catch (const std::exception& e) {
        Log::write(QStringLiteral("tmdb key check failed: ") + Log::scrub(QString::fromUtf8(e.what())));
        co_return KeyCheck::unreachable;
    }
}

// Static, with parameters taken by value: the coroutine frame owns all it needs across its
// suspensions and never touches a client.
QCoro::Task<QJsonValue> TmdbClient::_fetch(std::shared_ptr<QNetworkAccessManager> nam, QString address,
                                           int timeoutMs) {
    // Kept out of the if-condition: GCC 12 mishandles co_await there.
    const std::optional<QByteArray> stored = co_await _diskRead(address);
    if (stored) {
        try {
            const QJsonValue value = decode(*stored);
            // Only memory is filled from a disk hit. The file is not written again, so its age
            // still counts from the download and it does go stale.
            _memPut(address, value);
            co_return value;
        } catch (const std::exception&) {
            // A damaged file is replaced by the network answer below.
        }
    }

    net::Request request;
    request.url = QUrl(address);
    request.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")});
    request.timeoutMs = timeoutMs;
    request.maxBytes = kMaxAnswerBytes;
    net::Response response;
    try {
        response = co_await net::send(*nam, std::move(request));
    } catch (const std::exception& e) {
        // Error texts name the address, and its query holds the key.
        throw std::runtime_error(Log::scrub(QString::fromUtf8(e.what())).toStdString());
    }
    // A failed status throws before anything is stored, so the next call for the address asks
    // again.
    if (response.status != 200)
        throw std::runtime_error(QStringLiteral("tmdb %1").arg(response.status).toStdString());
    // Decoding comes before both stores: a body that is not JSON throws here and reaches neither
    // cache.
    const QJsonValue value = decode(response.body);
    _memPut(address, value);
    _diskWrite(address, response.body);
    co_return value;
}

// Shared by the list queries. The path is taken by value because the coroutine can outlive the
// caller's string.
QCoro::Task<QList<TmdbCredit>> TmdbClient::_creditList(QString path) const {
    QList<TmdbCredit> list;
    try {
        const QJsonValue answer = co_await _get(path);
        for (const QJsonValue& item : arrayOf(answer, "results")) {
            if (!item.isObject())
                continue;
            const TmdbCredit credit = TmdbCredit::fromJson(item.toObject());
            // idOf gives 0 for a missing or unreadable id, so this drops entries that could not be
            // looked up later.
            if (credit.id > 0)
                list.append(credit);
        }
    } catch (...) {
        list.clear();
    }
    co_return list;
}

QCoro::Task<QList<TmdbCredit>> TmdbClient::trendingMovies() {
    return _creditList(QStringLiteral("/trending/movie/week"));
}

QCoro::Task<QList<TmdbCredit>> TmdbClient::popularMovies() {
    return _creditList(QStringLiteral("/movie/popular?language=en-US"));
}

// "FR" adds "&region=FR&with_origin_country=FR". "ARAB" is no country code and selects by original
// language instead.
QCoro::Task<QList<TmdbCredit>> TmdbClient::topByRegion(QString region) {
    const QString common = QStringLiteral("/discover/movie?language=en-US&sort_by=popularity.desc");
    if (region == QLatin1String("ARAB"))
        return _creditList(common + QStringLiteral("&with_original_language=ar"));
    const QString code = QString::fromLatin1(net::encodeQueryValue(region));
    return _creditList(common + QStringLiteral("&region=") + code + QStringLiteral("&with_origin_country=") +
                       code);
}

QCoro::Task<QList<TmdbCredit>> TmdbClient::similar(qint64 id, bool isSeries) {
    // For id 5 of a series this gives "/tv/5/similar?language=en-US".
    return _creditList(QStringLiteral("/%1/%2/similar?language=en-US").arg(kindOf(isSeries)).arg(id));
}

QCoro::Task<QList<TmdbCredit>> TmdbClient::recommendations(qint64 id, bool isSeries) {
    return _creditList(QStringLiteral("/%1/%2/recommendations?language=en-US").arg(kindOf(isSeries)).arg(id));
}

QCoro::Task<std::optional<TmdbDetails>> TmdbClient::details(qint64 id, bool isSeries) {
    try {
        const QJsonValue answer =
            co_await _get(QStringLiteral("/%1/%2?language=en-US").arg(kindOf(isSeries)).arg(id));
        // An array at the top gives nullopt; an object without the expected fields still gives a
        // TmdbDetails holding empty values.
        if (answer.isObject())
            co_return TmdbDetails::fromJson(answer.toObject(), isSeries);
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<TmdbCredits> TmdbClient::credits(qint64 id, bool isSeries) {
    try {
        const QJsonValue answer =
            co_await _get(QStringLiteral("/%1/%2/credits").arg(kindOf(isSeries)).arg(id));
        co_return TmdbCredits::fromJson(answer.toObject());
    } catch (...) {
    }
    co_return TmdbCredits{};
}

// With "12" for DE listed before "PG-13" for US the result is "PG-13"; without a rated US entry it
// is "12". Only a US rating ends the search early, since one may still follow later in the list.
QCoro::Task<QString> TmdbClient::certification(qint64 id, bool isSeries) {
    QString first;
    try {
        if (isSeries) {
            const QJsonValue answer = co_await _get(QStringLiteral("/tv/%1/content_ratings").arg(id));
            for (const QJsonValue& item : arrayOf(answer, "results")) {
                const QJsonObject entry = item.toObject();
                const QString rating = entry.value(QLatin1String("rating")).toString();
                if (rating.isEmpty())
                    continue;
                if (entry.value(QLatin1String("iso_3166_1")).toString() == QLatin1String("US"))
                    co_return rating;
                if (first.isEmpty())
                    first = rating;
            }
        } else {
            const QJsonValue answer = co_await _get(QStringLiteral("/movie/%1/release_dates").arg(id));
            for (const QJsonValue& item : arrayOf(answer, "results")) {
                const QJsonObject country = item.toObject();
                const bool us = country.value(QLatin1String("iso_3166_1")).toString() == QLatin1String("US");
                // Films nest one level deeper than series: a country has several releases, and
                // some carry an empty rating. US releases rated "" and "R" give "R".
                for (const QJsonValue& release : country.value(QLatin1String("release_dates")).toArray()) {
                    const QString rating =
                        release.toObject().value(QLatin1String("certification")).toString();
                    if (rating.isEmpty())
                        continue;
                    if (us)
                        co_return rating;
                    if (first.isEmpty())
                        first = rating;
                }
            }
        }
    } catch (...) {
        // A failure gives "" just as an unrated title does; callers cannot tell the two apart.
        co_return QString();
    }
    co_return first;
}

QCoro::Task<QList<TmdbVideo>> TmdbClient::videos(qint64 id, bool isSeries) {
    QList<TmdbVideo> list;
    try {
        const QJsonValue answer =
            co_await _get(QStringLiteral("/%1/%2/videos").arg(kindOf(isSeries)).arg(id));
        for (const QJsonValue& item : arrayOf(answer, "results")) {
            if (!item.isObject())
                continue;
            const TmdbVideo video = TmdbVideo::fromJson(item.toObject());
            // Videos without a key are dropped because youtubeUrl needs one to build a link.
            if (video.site.toLower() == QLatin1String("youtube") && !video.key.isEmpty())
                list.append(video);
        }
    } catch (...) {
        co_return QList<TmdbVideo>{};
    }
    // The sort must be stable to keep the provider's order within a rank: clip, teaser, trailer A,
    // trailer B becomes trailer A, trailer B, teaser, clip.
    std::stable_sort(list.begin(), list.end(),
                     [](const TmdbVideo& a, const TmdbVideo& b) { return videoRank(a) < videoRank(b); });
    co_return list;
}

// Relies on the ranking in videos(): the first entry is a trailer if there is one, otherwise a
// teaser or whatever other video is left.
QCoro::Task<std::optional<QString>> TmdbClient::movieTrailerKey(qint64 id) {
    const QList<TmdbVideo> ranked = co_await videos(id, false);
    if (ranked.isEmpty())
        co_return std::nullopt;
    co_return ranked.first().key;
}

QCoro::Task<std::optional<TmdbPerson>> TmdbClient::personDetails(qint64 id) {
    try {
        const QJsonValue answer = co_await _get(QStringLiteral("/person/%1?language=en-US").arg(id));
        if (answer.isObject())
            co_return TmdbPerson::fromJson(answer.toObject());
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<QList<TmdbCredit>> TmdbClient::personMovies(qint64 id) {
    QList<TmdbCredit> list;
    try {
        const QJsonValue answer =
            co_await _get(QStringLiteral("/person/%1/movie_credits?language=en-US").arg(id));
        // Unlike _creditList this keeps entries without a usable id; they carry id 0.
        for (const QJsonValue& item : arrayOf(answer, "cast"))
            if (item.isObject())
                list.append(TmdbCredit::fromJson(item.toObject()));
    } catch (...) {
        co_return QList<TmdbCredit>{};
    }
    // A missing popularity reads as 0, and equal values keep the provider's order.
    std::stable_sort(list.begin(), list.end(),
                     [](const TmdbCredit& a, const TmdbCredit& b) { return a.popularity > b.popularity; });
    co_return list;
}

QCoro::Task<QList<TmdbEpisode>> TmdbClient::seasonEpisodes(qint64 tvId, int season) {
    QList<TmdbEpisode> list;
    try {
        const QJsonValue answer =
            co_await _get(QStringLiteral("/tv/%1/season/%2?language=en-US").arg(tvId).arg(season));
        for (const QJsonValue& item : arrayOf(answer, "episodes"))
            if (item.isObject())
                list.append(TmdbEpisode::fromJson(item.toObject()));
    } catch (...) {
        co_return QList<TmdbEpisode>{};
    }
    co_return list;
}

QCoro::Task<std::optional<qint64>> TmdbClient::searchId(QString query, bool isSeries,
                                                        std::optional<QString> year) {
    // A query component: reserved characters escaped, spaces as "+".
    QString encoded = QString::fromLatin1(net::encodeQueryValue(query));
    // Runs after the encoding, so "blade%20runner" becomes "blade+runner".
    encoded.replace(QStringLiteral("%20"), QStringLiteral("+"));
    QString path =
        QStringLiteral("/search/") + kindOf(isSeries) + QStringLiteral("?language=en-US&query=") + encoded;
    // The service names the year parameter differently for series and films: "1999" becomes
    // "&first_air_date_year=1999" or "&year=1999".
    if (year && !year->isEmpty())
        path += (isSeries ? QStringLiteral("&first_air_date_year=") : QStringLiteral("&year=")) +
                QString::fromLatin1(net::encodeQueryValue(*year));
    try {
        const QJsonValue answer = co_await _get(path);
        const QJsonArray results = arrayOf(answer, "results");
        // Only the first result counts; if its id is not a whole number, later results are not
        // tried.
        if (!results.isEmpty()) {
            const QJsonValue id = results.first().toObject().value(QLatin1String("id"));
            if (tmdb_json::isInteger(id))
                co_return static_cast<qint64>(id.toDouble());
        }
    } catch (...) {
    }
    co_return std::nullopt;
}

// Empty or blank paths give "". A path that is already a full address is returned as it is, and
// size has no effect on it.
QString TmdbClient::image(const QString& path, const QString& size) {
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (trimmed.startsWith(QLatin1String("http")))
        return trimmed;
    // No separators are added: "w500" and "/abc.jpg" give "w500/abc.jpg", so the base must bring
    // its own trailing slash.
    return Config::current().tmdbImageBase + size + trimmed;
}

// The configured page may already have a query; then "v=" is appended with "&" instead of "?".
QString TmdbClient::youtubeUrl(const QString& key) {
    const QString page = Config::current().videoWatchPage;
    return page + (page.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QStringLiteral("v=") + QString::fromLatin1(net::encodeQueryValue(key));
}
