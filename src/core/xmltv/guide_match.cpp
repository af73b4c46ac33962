#include "core/xmltv/guide_match.h"

namespace {

template <typename Map, typename Value>
void keepFirst(Map& map, const QString& key, const Value& value) {
    if (!map.contains(key))
        map.insert(key, value);
}

} // namespace

GuideMatcher::GuideMatcher(const QList<GuideChannel>& channels) {
    // The first source that has a channel keeps it: later sources only fill gaps.
    for (const GuideChannel& c : channels) {
        const Target target{c.sourceId, c.channel};
        keepFirst(_byId, c.id.toLower(), target);
        for (const QString& name : c.names) {
            keepFirst(_byName, name.toLower(), target);
            const QString f = folded(name);
            if (!f.isEmpty())
                keepFirst(_byFolded, f, target);
        }
    }
}

QString GuideMatcher::folded(QStringView name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c.isSpace() || c == u'_' || c == u'-')
            continue;
        out += c.toLower();
    }
    return out;
}

std::optional<GuideKey> GuideMatcher::match(const QString& tvgId, const QString& tvgName, const QString& name) const {
    auto found = [](const Target& t) { return GuideKey{t.sourceId, t.channel, 0}; };
    if (!tvgId.trimmed().isEmpty())
        if (const auto it = _byId.constFind(tvgId.trimmed().toLower()); it != _byId.cend())
            return found(*it);
    if (!tvgName.trimmed().isEmpty())
        if (const auto it = _byName.constFind(tvgName.trimmed().toLower()); it != _byName.cend())
            return found(*it);
    const QString f = folded(name);
    if (!f.isEmpty())
        if (const auto it = _byFolded.constFind(f); it != _byFolded.cend())
            return found(*it);
    return std::nullopt;
}

double guideShiftHours(std::optional<double> channel, std::optional<double> playlist, std::optional<double> source,
                       double global) {
    if (channel)
        return *channel;
    if (playlist)
        return *playlist;
    if (source)
        return *source;
    return global;
}
