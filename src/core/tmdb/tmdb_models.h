#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// Film database records, each built from one answer object. Missing texts are "", missing numbers 0;
// ids that are not JSON integers are read from their text form (0 when that fails).

struct TmdbDetails {
    QString posterPath;
    QString backdropPath;
    double voteAverage = 0;
    int runtime = 0; // minutes
    QStringList genres;
    QString overview;
    QString releaseDate;

    // "" below 1 minute, "45m" below an hour, else "2h 5m".
    QString runtimeLabel() const;
    // A series takes its running time from the first "episode_run_time".
    static TmdbDetails fromJson(const QJsonObject& json, bool isSeries);
};

struct TmdbCast {
    qint64 id = 0;
    QString name;
    QString character;
    QString profilePath;

    static TmdbCast fromJson(const QJsonObject& json);
};

struct TmdbCredits {
    QList<TmdbCast> cast;
    QString director;
    QStringList writers; // duplicates kept

    static TmdbCredits fromJson(const QJsonObject& json);
};

// A film or series in a list.
struct TmdbCredit {
    qint64 id = 0;
    QString title;
    QString overview;
    QString releaseDate;
    double voteAverage = 0;
    QString posterPath;
    QString backdropPath;
    double popularity = 0;

    // The first four characters of the release date, or "".
    QString year() const;
    static TmdbCredit fromJson(const QJsonObject& json);
};

struct TmdbPerson {
    QString name;
    QString biography;
    QString birthday;
    QString placeOfBirth;
    QString profilePath;
    QString knownForDepartment;

    static TmdbPerson fromJson(const QJsonObject& json);
};

struct TmdbVideo {
    QString key;
    QString name;
    QString type;
    QString site;

    static TmdbVideo fromJson(const QJsonObject& json);
};

struct TmdbEpisode {
    int episodeNumber = 0;
    int seasonNumber = 0;
    QString name;
    QString overview;
    QString stillPath;
    QString airDate;

    static TmdbEpisode fromJson(const QJsonObject& json);
};

namespace tmdb_json {
// The value of an "id" key by the model rule.
qint64 idOf(const QJsonValue& value);
// True for a JSON number without a fractional part.
bool isInteger(const QJsonValue& value);
} // namespace tmdb_json
