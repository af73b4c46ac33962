#pragma once

// What the viewer keeps beside the catalogue: playlists, favourites, watch progress and reminders, as the
// store reads and writes them. Plain values; the store is the only place that knows their columns.

#include "core/xtream/models.h"

#include <QList>
#include <QString>

// Stored as "xtream" or "m3u"; any other stored text reads as an account.
enum class ProfileType { xtream, m3u };

// A playlist: a provider account (host, username; the password is sealed apart) or an M3U
// address (kept in `host`).
struct Profile {
    qint64 id = 0; // 0: not stored yet
    QString name;
    QString host;
    QString username;
    ProfileType type = ProfileType::xtream;
    qint64 createdAt = 0; // set by the store

    bool operator==(const Profile&) const = default;
};

// A catalogue item the viewer marked; enough of the entry to show and play it without the catalogue.
struct Favourite {
    QString uid;
    Kind kind = Kind::live; // an unknown stored kind reads as live
    QString name;
    QString url;
    QString logo;
    QString group;
    QString seriesId;
    qint64 createdAt = 0; // set by the store

    bool operator==(const Favourite&) const = default;
};

// How far the viewer got in a film or an episode.
struct Progress {
    QString uid;
    Kind kind = Kind::movie; // an unknown stored kind reads as a film
    QString name;
    QString logo;
    QString url;
    qint64 positionMs = 0; // a missing position reads as 0
    qint64 durationMs = 0;
    qint64 updatedAt = 0; // set by the store

    bool operator==(const Progress&) const = default;
};

// A programme ahead that the viewer asked to be told of shortly before it starts.
struct Reminder {
    QString channelUid; // the live channel's uid
    QString channelName;
    QString title;
    qint64 start = 0; // Unix seconds
    qint64 end = 0;
    qint64 createdAt = 0; // set by the store

    bool operator==(const Reminder&) const = default;
};

using Profiles = QList<Profile>;
using Favourites = QList<Favourite>;
using ProgressList = QList<Progress>;
