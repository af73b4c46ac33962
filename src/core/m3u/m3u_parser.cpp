#include "core/m3u/m3u_parser.h"

#include <QHash>
#include <QVarLengthArray>

#include <array>
#include <optional>

namespace {

struct Pending {
    QString title, tvgId, logo, group;
};

// Walks the name="value" attributes of a line the way a leftmost, non-overlapping search for
// ([a-zA-Z0-9-]+)="([^"]*)" finds them, without a match object per attribute.
class Attributes {
public:
    // A line that is not valid UTF-16 gives no attributes at all, as the pattern search did.
    explicit Attributes(QStringView line) : _line(line), _at(validUtf16(line) ? 0 : line.size()) {}

    bool next(QStringView& name, QStringView& value) {
        const qsizetype size = _line.size();
        while (_at < size) {
            if (!isNameChar(_line[_at].unicode())) {
                ++_at;
                continue;
            }
            // Only a whole run of name characters can be followed by '=': a shorter one is
            // followed by another name character.
            const qsizetype start = _at;
            while (_at < size && isNameChar(_line[_at].unicode()))
                ++_at;
            if (_at + 1 >= size || _line[_at] != u'=' || _line[_at + 1] != u'"')
                continue;
            const qsizetype open = _at + 2;
            const qsizetype close = _line.indexOf(u'"', open);
            if (close < 0) {
                // No closing quote anywhere after: nothing later can match either.
                _at = size;
                return false;
            }
            name = _line.sliced(start, _at - start);
            value = _line.sliced(open, close - open);
            _at = close + 1;
            return true;
        }
        return false;
    }

private:
    static bool validUtf16(QStringView text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c < 0xD800 || c > 0xDFFF)
                continue;
            if (c > 0xDBFF || i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return false;
            ++i;
        }
        return true;
    }

    static bool isNameChar(char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
    }

    QStringView _line;
    qsizetype _at;
};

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

// What a group name alone says about its items; playlists repeat a group for many items.
enum class GroupHint { none, series, movie };

GroupHint groupHint(QStringView group) {
    const Lowered lowerGroup(group);
    const QStringView g = lowerGroup.view();
    // "serie" and "show" also cover "series", "tv show" and "tv shows"; "movie" and "film" their plurals.
    if (g.contains(u"serie") || g.contains(u"show"))
        return GroupHint::series;
    if (g.contains(u"vod") || g.contains(u"movie") || g.contains(u"film") || g.contains(u"cinema"))
        return GroupHint::movie;
    return GroupHint::none;
}

// The extension of an already lower-case address, as a view into it.
QStringView extensionOf(QStringView address) {
    const qsizetype query = address.indexOf(u'?');
    const qsizetype fragment = address.indexOf(u'#');
    const qsizetype cut = query < 0 ? fragment : fragment < 0 ? query : std::min(query, fragment);
    QStringView path = cut < 0 ? address : address.first(cut);
    path = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot == path.size() - 1)
        return QStringView();
    return path.sliced(dot + 1);
}

Kind classifyWith(QStringView address, GroupHint hint) {
    const Lowered lowerAddress(address);
    const QStringView a = lowerAddress.view();
    if (hint == GroupHint::series || a.contains(u"/series/"))
        return Kind::series;
    if (hint == GroupHint::movie || a.contains(u"/movie/"))
        return Kind::movie;
    static const QStringView filmExtensions[] = {u"mp4", u"mkv", u"avi", u"mov", u"m4v",
                                                 u"flv", u"wmv", u"mpg", u"mpeg", u"webm"};
    const QStringView extension = extensionOf(a);
    for (QStringView known : filmExtensions)
        if (extension == known)
            return Kind::movie;
    return Kind::live;
}

Pending readInformation(QStringView line, GroupNames& groups) {
    Pending item;
    QStringView tvgName;
    bool hasTvgName = false;
    QStringView group;
    QStringView tvgId, logo;
    Attributes attributes(line);
    QStringView name, value;
    while (attributes.next(name, value)) {
        auto is = [&name](QStringView wanted) { return name.compare(wanted, Qt::CaseInsensitive) == 0; };
        if (is(u"tvg-id")) {
            tvgId = value;
        } else if (is(u"tvg-logo")) {
            logo = value;
        } else if (is(u"group-title")) {
            group = value;
        } else if (is(u"tvg-name")) {
            tvgName = value;
            hasTvgName = true;
        }
    }
    item.tvgId = tvgId.toString();
    item.logo = logo.toString();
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
    QString hintedGroup;
    GroupHint hint = groupHint(hintedGroup);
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
        if (pending->group != hintedGroup) {
            hintedGroup = pending->group;
            hint = groupHint(hintedGroup);
        }
        const Kind kind = classifyWith(line, hint);
        lists[static_cast<int>(kind)].append(Entry(kind, pending->title, pending->logo, std::move(fields)));
        pending.reset();
    }
    return Library(std::move(lists[0]), std::move(lists[1]), std::move(lists[2]));
}

Kind M3uParser::_classify(QStringView address, QStringView group) {
    return classifyWith(address, groupHint(group));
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
