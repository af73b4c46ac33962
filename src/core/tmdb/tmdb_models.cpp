/*
 * Turns decoded JSON objects into the plain model types and never fails: a missing, null or
 * wrongly typed field becomes "", 0 or an empty list. The fromJson functions read their fields
 * through the small helpers, which hold the conversion rules, so a change to a helper affects
 * several models at once. An id of 0 means there was no usable id, and callers filter on that
 * where they need one.
 */
#include "core/tmdb/tmdb_models.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

namespace tmdb_json {

bool isInteger(const QJsonValue& value) {
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // From 2^53 upwards a double can no longer hold every whole number, so a larger id might
    // already be rounded. 5.0 passes, 5.5 does not.
    return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.007199254740992e15;
}

// Accepts a number or its text form: 42 and "42" both give 42, while 4.5, "abc" and null give 0.
qint64 idOf(const QJsonValue& value) {
    if (isInteger(value))
        return static_cast<qint64>(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

} // namespace tmdb_json

namespace {

QString text(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The first key that is present and not null; "" when neither is, or when the value is not a text.
QString textOr(const QJsonObject& json, const char* key, const char* fallback) {
    // Only an absent or null value falls back. With a null title and the name "Lost" the result is
    // "Lost", but an empty title stays empty.
    QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        v = json.value(QLatin1String(fallback));
    return v.isString() ? v.toString() : QString();
}

double real(const QJsonValue& v) {
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0;
    }
    return 0;
}

double real(const QJsonObject& json, const char* key) {
    return real(json.value(QLatin1String(key)));
}

// Numbers are truncated towards zero; out-of-range values count as missing.
int integer(const QJsonValue& v) {
    const double d = real(v);
    // Casting a double outside the range of int is undefined, so it is tested first. The limits
    // are one wider and exclusive because truncation follows: 2147483647.9 still fits, 2147483648
    // does not.
    if (!(d > std::numeric_limits<int>::min() - 1.0 && d < std::numeric_limits<int>::max() + 1.0))
        return 0;
    return static_cast<int>(d);
}

int integer(const QJsonObject& json, const char* key) {
    return integer(json.value(QLatin1String(key)));
}

} // namespace

// 45 gives "45m", 60 gives "1h 0m" and 135 gives "2h 15m"; an unknown runtime of 0 gives "".
QString TmdbDetails::runtimeLabel() const {
    if (runtime < 1)
        return QString();
    if (runtime < 60)
        return QStringLiteral("%1m").arg(runtime);
    return QStringLiteral("%1h %2m").arg(runtime / 60).arg(runtime % 60);
}

TmdbDetails TmdbDetails::fromJson(const QJsonObject& json, bool isSeries) {
    TmdbDetails d;
    d.posterPath = text(json, "poster_path");
    d.backdropPath = text(json, "backdrop_path");
    d.voteAverage = real(json, "vote_average");
    if (isSeries) {
        // Series carry a list of episode lengths instead of one runtime; the first stands for the
        // whole series, and an empty list gives 0.
        const QJsonArray times = json.value(QLatin1String("episode_run_time")).toArray();
        d.runtime = times.isEmpty() ? 0 : integer(times.first());
    } else {
        d.runtime = integer(json, "runtime");
    }
    for (const QJsonValue& genre : json.value(QLatin1String("genres")).toArray()) {
        const QString name = text(genre.toObject(), "name");
        if (!name.isEmpty())
            d.genres.append(name);
    }
    d.overview = text(json, "overview");
    // Films have the first key and series the second, so one field serves both.
    d.releaseDate = textOr(json, "release_date", "first_air_date");
    return d;
}

TmdbCast TmdbCast::fromJson(const QJsonObject& json) {
    TmdbCast c;
    c.id = tmdb_json::idOf(json.value(QLatin1String("id")));
    c.name = text(json, "name");
    c.character = text(json, "character");
    c.profilePath = text(json, "profile_path");
    return c;
}

TmdbCredits TmdbCredits::fromJson(const QJsonObject& json) {
    TmdbCredits credits;
    for (const QJsonValue& item : json.value(QLatin1String("cast")).toArray()) {
        if (!item.isObject())
            continue;
        const TmdbCast member = TmdbCast::fromJson(item.toObject());
        // Cast members without a positive id are left out; the crew below is matched by job alone,
        // with no id needed.
        if (member.id > 0)
            credits.cast.append(member);
    }
    // The first director listed wins. The flag, not the name, records this, so a first director
    // without a name still leaves the field empty.
    bool haveDirector = false;
    for (const QJsonValue& item : json.value(QLatin1String("crew")).toArray()) {
        const QJsonObject person = item.toObject();
        const QString job = text(person, "job");
        if (job == QLatin1String("Director") && !haveDirector) {
            credits.director = text(person, "name");
            haveDirector = true;
        } else if (job == QLatin1String("Writer") || job == QLatin1String("Screenplay")) {
            // One entry is added per matching job, in crew order and without merging repeated
            // names.
            credits.writers.append(text(person, "name"));
        }
    }
    return credits;
}

// "1999-03-31" gives "1999". The four characters are not checked for being digits; anything
// shorter gives "".
QString TmdbCredit::year() const {
    return releaseDate.size() < 4 ? QString() : releaseDate.left(4);
}

TmdbCredit TmdbCredit::fromJson(const QJsonObject& json) {
    TmdbCredit c;
    // May be 0: the entry is still built, and the caller decides whether to keep it.
    c.id = tmdb_json::idOf(json.value(QLatin1String("id")));
    c.title = textOr(json, "title", "name");
    c.overview = text(json, "overview");
    c.releaseDate = textOr(json, "release_date", "first_air_date");
    c.voteAverage = real(json, "vote_average");
    c.posterPath = text(json, "poster_path");
    c.backdropPath = text(json, "backdrop_path");
    c.popularity = real(json, "popularity");
    return c;
}

TmdbPerson TmdbPerson::fromJson(const QJsonObject& json) {
    TmdbPerson p;
    p.name = text(json, "name");
    p.biography = text(json, "biography");
    p.birthday = text(json, "birthday");
    p.placeOfBirth = text(json, "place_of_birth");
    p.profilePath = text(json, "profile_path");
    p.knownForDepartment = text(json, "known_for_department");
    return p;
}

// type and site keep the provider's spelling; TmdbClient::videos lowers the case when it compares
// them.
TmdbVideo TmdbVideo::fromJson(const QJsonObject& json) {
    TmdbVideo v;
    v.key = text(json, "key");
    v.name = text(json, "name");
    v.type = text(json, "type");
    v.site = text(json, "site");
    return v;
}

TmdbEpisode TmdbEpisode::fromJson(const QJsonObject& json) {
    TmdbEpisode e;
    // A missing number reads as 0, the same as a real 0.
    e.episodeNumber = integer(json, "episode_number");
    e.seasonNumber = integer(json, "season_number");
    e.name = text(json, "name");
    e.overview = text(json, "overview");
    e.stillPath = text(json, "still_path");
    e.airDate = text(json, "air_date");
    return e;
}
