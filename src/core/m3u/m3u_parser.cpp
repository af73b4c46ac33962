#include "core/m3u/m3u_parser.h"

#include <QHash>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <array>
#include <optional>

namespace {

struct Pending {
    QString title, tvgId, logo, group;
};

const QRegularExpression& attributePattern() {
    static const QRegularExpression pattern(QStringLiteral(R"re(([a-zA-Z0-9-]+)="([^"]*)")re"));
    return pattern;
}

// `text` in lower case. ASCII (nearly every address and group) is lowered in a stack buffer;
// anything else goes through QString::toLower so that its case mappings stay exact.
class Lowered {
public:
    explicit Lowered(QStringView text) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= 0x80) {
                _slow = text.toString().toLower();
                _view = _slow;
                return;
            }
            _buffer.append(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
        }
        _view = QStringView(_buffer.constData(), _buffer.size());
    }
    QStringView view() const { return _view; }

private:
    QVarLengthArray<char16_t, 256> _buffer;
    QString _slow;
    QStringView _view;
};

class GroupNames {
public:
    // Playlists repeat a few group names thousands of times; keep one copy of each.
    QString intern(QStringView name) {
        if (name.isEmpty())
            return QString();
        if (name == _last)
            return _last;
        auto known = _names.constFind(name.toString());
        if (known == _names.constEnd())
            known = _names.insert(name.toString(), name.toString());
        _last = known.value();
        return _last;
    }

private:
    QHash<QString, QString> _names;
    QString _last;
};

Pending readInformation(QStringView line, GroupNames& groups) {
    Pending item;
    QStringView tvgName;
    bool hasTvgName = false;
    QStringView group;
    QRegularExpressionMatchIterator it = attributePattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QStringView name = match.capturedView(1);
        auto is = [&name](QStringView wanted) { return name.compare(wanted, Qt::CaseInsensitive) == 0; };
        if (is(u"tvg-id")) {
            item.tvgId = match.captured(2);
        } else if (is(u"tvg-logo")) {
            item.logo = match.captured(2);
        } else if (is(u"group-title")) {
            group = match.capturedView(2);
        } else if (is(u"tvg-name")) {
            tvgName = match.capturedView(2);
            hasTvgName = true;
        }
    }
    item.group = groups.intern(group);
    const qsizetype comma = line.lastIndexOf(u',');
    if (comma < 0 || comma == line.size() - 1)
        item.title = hasTvgName ? tvgName.toString() : QStringLiteral("Unknown");
    else
        item.title = line.sliced(comma + 1).trimmed().toString();
    return item;
}

} // namespace

Library M3uParser::parse(const QString& text) {
    std::array<EntryList, 3> lists;
    GroupNames groups;
    std::optional<Pending> pending;
    QStringView rest(text);
    // A byte order mark decoded as text would hide a first "#EXTINF" line.
    if (rest.startsWith(QChar(0xFEFF)))
        rest = rest.sliced(1);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(u'\n');
        const QStringView line = (end < 0 ? rest : rest.first(end)).trimmed();
        rest = end < 0 ? QStringView() : rest.sliced(end + 1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(u"#EXTINF", Qt::CaseInsensitive)) {
            pending = readInformation(line, groups);
            continue;
        }
        if (line.startsWith(u'#') || !pending)
            continue;
        EntryFields fields;
        fields.url = line.toString();
        fields.group = pending->group;
        fields.tvgId = pending->tvgId;
        const Kind kind = _classify(line, pending->group);
        lists[static_cast<int>(kind)].append(Entry(kind, pending->title, pending->logo, std::move(fields)));
        pending.reset();
    }
    return Library(std::move(lists[0]), std::move(lists[1]), std::move(lists[2]));
}

Kind M3uParser::_classify(QStringView address, QStringView group) {
    const Lowered lowerAddress(address);
    const Lowered lowerGroup(group);
    const QStringView a = lowerAddress.view();
    const QStringView g = lowerGroup.view();
    if (a.contains(u"/series/"))
        return Kind::series;
    if (_containsAny(g, {u"series", u"serie", u"tv show", u"tv shows", u"show"}))
        return Kind::series;
    if (a.contains(u"/movie/"))
        return Kind::movie;
    if (_containsAny(g, {u"vod", u"movie", u"movies", u"film", u"films", u"cinema"}))
        return Kind::movie;
    static const QStringView filmExtensions[] = {u"mp4", u"mkv", u"avi", u"mov", u"m4v",
                                                 u"flv", u"wmv", u"mpg", u"mpeg", u"webm"};
    const QString extension = _extOf(a);
    for (QStringView known : filmExtensions)
        if (extension == known)
            return Kind::movie;
    return Kind::live;
}

QString M3uParser::_extOf(QStringView address) {
    const qsizetype cut = [&address] {
        const qsizetype query = address.indexOf(u'?');
        const qsizetype fragment = address.indexOf(u'#');
        if (query < 0)
            return fragment;
        return fragment < 0 ? query : std::min(query, fragment);
    }();
    QStringView path = cut < 0 ? address : address.first(cut);
    path = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot == path.size() - 1)
        return QString();
    return path.sliced(dot + 1).toString().toLower();
}

bool M3uParser::_containsAny(QStringView text, std::initializer_list<QStringView> words) {
    for (QStringView word : words)
        if (text.contains(word))
            return true;
    return false;
}
