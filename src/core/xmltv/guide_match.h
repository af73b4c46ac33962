#pragma once

#include "core/xmltv/guide_types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <mutex>
#include <optional>

// Finds a playlist channel's guide channel among every source of the playlist (earlier sources
// first): by tvg-id against channel ids (case-insensitive), then by tvg-name against display names
// (case-insensitive), then by the channel's own name against display names with case, spaces,
// underscores and dashes ignored. Pure; built once per set of guide channels. The name tables are
// built on the first look-up that needs them: channels with a guide id seldom do, and a large guide
// has tens of thousands of names. Safe to use from several threads.
class GuideMatcher {
public:
    GuideMatcher() = default;
    explicit GuideMatcher(const QList<GuideChannel>& channels);
    GuideMatcher(const GuideMatcher&) = delete;
    GuideMatcher& operator=(const GuideMatcher&) = delete;

    // The key with no shift; nothing when no rule finds a channel.
    std::optional<GuideKey> match(const QString& tvgId, const QString& tvgName, const QString& name) const;
    bool isEmpty() const { return _byId.isEmpty(); }

    // "BBC One HD" and "bbc_one-hd" give the same text.
    static QString folded(QStringView name);

private:
    struct Target {
        qint64 sourceId = 0;
        qint64 channel = 0;
        QString channelId;
    };
    void _buildNames() const;

    QList<GuideChannel> _channels;
    QHash<QString, Target> _byId; // lower-case id
    mutable std::once_flag _namesBuilt;
    mutable QHash<QString, Target> _byName;   // lower-case display name
    mutable QHash<QString, Target> _byFolded; // folded display name
};

// Which shift applies to a channel, in hours: the viewer's correction for that channel, else its own
// tvg-shift, else the playlist header's, else the source's offset, else the global setting. The first
// that is set wins; they never add up.
double guideShiftHours(std::optional<double> viewer, std::optional<double> channel, std::optional<double> playlist,
                       std::optional<double> source, double global);
