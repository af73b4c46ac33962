/*
 * Resolves a playlist channel to a guide channel through three hash tables tried in order, and
 * picks the one time shift that applies. The constructor fills only the id table. The two name
 * tables are filled under std::call_once by the first look-up the ids cannot answer, so concurrent
 * callers wait for them. Every table is filled backwards, because an insert replaces the value
 * already under its key.
 */
#include "core/xmltv/guide_match.h"

GuideMatcher::GuideMatcher(const QList<GuideChannel>& channels) : _channels(channels) {
    _byId.reserve(channels.size());
    // The first source that has a channel keeps it: later sources only fill gaps. Walked from the
    // end, the earliest holder of a key is the last to write it.
    for (auto c = channels.crbegin(); c != channels.crend(); ++c)
        _byId.insert(c->id.toLower(), Target{c->sourceId, c->channel, c->id});
}

void GuideMatcher::_buildNames() const {
    _byName.reserve(_channels.size() * 2);
    _byFolded.reserve(_channels.size() * 2);
    for (auto c = _channels.crbegin(); c != _channels.crend(); ++c) {
        const Target target{c->sourceId, c->channel, c->id};
        for (auto name = c->names.crbegin(); name != c->names.crend(); ++name) {
            _byName.insert(name->toLower(), target);
            const QString f = folded(*name);
            // A name of nothing but spaces and dashes folds to "", a key that would join unrelated
            // channels.
            if (!f.isEmpty())
                _byFolded.insert(f, target);
        }
    }
}

QString GuideMatcher::folded(QStringView name) {
    // Each character yields at most one, so the full length is enough: "BBC One HD" fills 8 of its
    // 10 places.
    QString out(name.size(), Qt::Uninitialized);
    QChar* at = out.data();
    for (const QChar c : name) {
        if (c.isSpace() || c == u'_' || c == u'-')
            continue;
        *at++ = c.toLower();
    }
    out.truncate(at - out.constData());
    return out;
}

std::optional<GuideKey> GuideMatcher::match(const QString& tvgId, const QString& tvgName, const QString& name) const {
    auto found = [](const Target& t) { return GuideKey{t.sourceId, t.channel, t.channelId, 0}; };
    if (!tvgId.trimmed().isEmpty())
        if (const auto it = _byId.constFind(tvgId.trimmed().toLower()); it != _byId.cend())
            return found(*it);
    std::call_once(_namesBuilt, [this]() { _buildNames(); });
    if (!tvgName.trimmed().isEmpty())
        if (const auto it = _byName.constFind(tvgName.trimmed().toLower()); it != _byName.cend())
            return found(*it);
    const QString f = folded(name);
    if (!f.isEmpty())
        if (const auto it = _byFolded.constFind(f); it != _byFolded.cend())
            return found(*it);
    return std::nullopt;
}

double guideShiftHours(std::optional<double> viewer, std::optional<double> channel, std::optional<double> playlist,
                       std::optional<double> source, double global) {
    // A shift of 0 still counts as set: viewer 0 with channel 2 gives 0, not 2.
    if (viewer)
        return *viewer;
    if (channel)
        return *channel;
    if (playlist)
        return *playlist;
    if (source)
        return *source;
    return global;
}
