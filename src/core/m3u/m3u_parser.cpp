#include "core/m3u/m3u_parser.h"

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

using namespace std::string_view_literals;

// What an information line says of the address after it, as views into the playlist text.
struct Information {
    QStringView title, tvgId, logo, group;
};

std::u16string_view utf16(QStringView text) { return {text.utf16(), std::size_t(text.size())}; }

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
            // Values are short: a plain loop beats a library search call.
            qsizetype close = open;
            while (close < size && _line[close] != u'"')
                ++close;
            if (close == size) {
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
        // Surrogates are rare: skip four characters at a time while none of them is one.
        const char16_t* chars = text.utf16();
        qsizetype i = 0;
        for (; i + 4 <= text.size(); i += 4) {
            quint64 word;
            std::memcpy(&word, chars + i, sizeof word);
            const quint64 zeroWhereSurrogate = (word & 0xF800F800F800F800u) ^ 0xD800D800D800D800u;
            if ((zeroWhereSurrogate - 0x0001000100010001u) & ~zeroWhereSurrogate & 0x8000800080008000u)
                break;
        }
        for (; i < text.size(); ++i) {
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

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Whether `text` begins with `part` (small letters) when its ASCII capitals are read as small
// letters: the same as a comparison after toLower for ASCII text, and for text toLower has lowered.
bool startsFolded(QStringView text, std::u16string_view part) {
    if (std::size_t(text.size()) < part.size())
        return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (asciiLower(text[qsizetype(i)].unicode()) != part[i])
            return false;
    return true;
}

bool equalsFolded(QStringView text, std::u16string_view part) {
    return std::size_t(text.size()) == part.size() && startsFolded(text, part);
}

bool containsFolded(QStringView text, std::u16string_view part) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (startsFolded(text.sliced(i), part))
            return true;
    return false;
}

bool isAscii(QStringView text) {
    char16_t seen = 0;
    for (const char16_t c : utf16(text))
        seen |= c;
    return seen < 0x80;
}

// What a group name alone says about its items; playlists repeat a group for many items.
enum class GroupHint { none, series, movie };

GroupHint groupHint(QStringView group) {
    // Beyond ASCII, only toLower's own case mappings are exact.
    const bool ascii = isAscii(group);
    const QString lower = ascii ? QString() : group.toString().toLower();
    const QStringView g = ascii ? group : QStringView(lower);
    // "serie" and "show" also cover "series", "tv show" and "tv shows"; "movie" and "film" their plurals.
    if (containsFolded(g, u"serie"sv) || containsFolded(g, u"show"sv))
        return GroupHint::series;
    if (containsFolded(g, u"vod"sv) || containsFolded(g, u"movie"sv) || containsFolded(g, u"film"sv) ||
        containsFolded(g, u"cinema"sv))
        return GroupHint::movie;
    return GroupHint::none;
}

// Group names are short: inline hashing and comparing beat calls into Qt's general ones.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(QStringView text) const {
        std::size_t hash = 14695981039346656037u;
        for (const char16_t c : utf16(text))
            hash = (hash ^ c) * 1099511628211u;
        return hash;
    }
};

struct TextEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const { return utf16(a) == utf16(b); }
};

struct Group {
    QString name;
    GroupHint hint;
};

// Playlists repeat a few group names thousands of times: one copy of each, with its hint.
class Groups {
public:
    const Group& of(QStringView name) {
        if (name.isEmpty())
            return _none;
        if (_last && TextEqual()(_last->name, name))
            return *_last;
        auto known = _groups.find(name);
        if (known == _groups.end()) {
            QString copy = name.toString();
            const GroupHint hint = groupHint(copy);
            known = _groups.emplace(copy, Group{copy, hint}).first;
        }
        _last = &known->second;
        return *_last;
    }

private:
    std::unordered_map<QString, Group, TextHash, TextEqual> _groups;
    const Group _none{QString(), groupHint(QStringView())};
    const Group* _last = nullptr;
};

// What classification reads of an address, found in one pass: "/series/" and "/movie/" anywhere,
// and the extension of the path's last segment, before any query or fragment.
struct AddressShape {
    bool ascii = true;
    bool series = false;
    bool movie = false;
    QStringView extension;
};

AddressShape shapeOf(QStringView address) {
    AddressShape shape;
    const qsizetype size = address.size();
    qsizetype end = size; // of the path
    qsizetype dot = -1;   // the last in the path's last segment
    char16_t seen = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = address[i].unicode();
        seen |= c;
        if (c == u'/') {
            const QStringView after = address.sliced(i + 1);
            shape.series = shape.series || startsFolded(after, u"series/"sv);
            shape.movie = shape.movie || startsFolded(after, u"movie/"sv);
            if (end == size)
                dot = -1;
        } else if (end == size) {
            if (c == u'.')
                dot = i;
            else if (c == u'?' || c == u'#')
                end = i;
        }
    }
    shape.ascii = seen < 0x80;
    if (dot >= 0 && dot < end - 1)
        shape.extension = address.sliced(dot + 1, end - dot - 1);
    return shape;
}

Kind classifyWith(QStringView address, GroupHint hint) {
    if (hint == GroupHint::series)
        return Kind::series;
    AddressShape shape = shapeOf(address);
    // Beyond ASCII, only toLower's own case mappings are exact.
    QString lower;
    if (!shape.ascii) {
        lower = address.toString().toLower();
        shape = shapeOf(lower);
    }
    if (shape.series)
        return Kind::series;
    if (hint == GroupHint::movie || shape.movie)
        return Kind::movie;
    for (const std::u16string_view known : {u"mp4"sv, u"mkv"sv, u"avi"sv, u"mov"sv, u"m4v"sv, u"flv"sv, u"wmv"sv,
                                            u"mpg"sv, u"mpeg"sv, u"webm"sv})
        if (equalsFolded(shape.extension, known))
            return Kind::movie;
    return Kind::live;
}

// line.startsWith(u"#EXTINF", Qt::CaseInsensitive). An ASCII character settles its place by
// itself; only a line with another character there needs Qt's case folding.
bool isInformation(QStringView line) {
    constexpr auto tag = u"#extinf"sv;
    if (std::size_t(line.size()) < tag.size())
        return false;
    bool ascii = true;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const char16_t c = line[qsizetype(i)].unicode();
        if (c >= 0x80)
            ascii = false;
        else if (asciiLower(c) != tag[i])
            return false;
    }
    return ascii || line.startsWith(u"#EXTINF", Qt::CaseInsensitive);
}

Information readInformation(QStringView line) {
    Information item;
    QStringView tvgName;
    bool hasTvgName = false;
    Attributes attributes(line);
    QStringView name, value;
    while (attributes.next(name, value)) {
        // Attribute names are ASCII, where case folding is ASCII lower-casing.
        auto isNamed = [&name](std::u16string_view wanted) { return equalsFolded(name, wanted); };
        if (isNamed(u"tvg-id"sv)) {
            item.tvgId = value;
        } else if (isNamed(u"tvg-logo"sv)) {
            item.logo = value;
        } else if (isNamed(u"group-title"sv)) {
            item.group = value;
        } else if (isNamed(u"tvg-name"sv)) {
            tvgName = value;
            hasTvgName = true;
        }
    }
    const qsizetype comma = line.lastIndexOf(u',');
    if (comma < 0 || comma == line.size() - 1)
        item.title = hasTvgName ? tvgName : QStringView(u"Unknown");
    else
        item.title = line.sliced(comma + 1).trimmed();
    return item;
}

} // namespace

Library M3uParser::parse(const QString& text) {
    std::array<EntryList, 3> lists;
    Groups groups;
    Information pending;
    bool hasPending = false;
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
        if (isInformation(line)) {
            pending = readInformation(line);
            hasPending = true;
            continue;
        }
        if (line.startsWith(u'#') || !hasPending)
            continue;
        hasPending = false;
        const Group& group = groups.of(pending.group);
        const Kind kind = classifyWith(line, group.hint);
        EntryTexts texts;
        texts.url = line;
        texts.logo = pending.logo;
        texts.tvgId = pending.tvgId;
        texts.group = group.name;
        lists[static_cast<int>(kind)].append(Entry(kind, pending.title, std::move(texts)));
    }
    return Library(std::move(lists[0]), std::move(lists[1]), std::move(lists[2]));
}

Kind M3uParser::_classify(QStringView address, QStringView group) {
    return classifyWith(address, groupHint(group));
}

QString M3uParser::_extOf(QStringView address) { return shapeOf(address).extension.toString().toLower(); }

bool M3uParser::_containsAny(QStringView text, std::initializer_list<QStringView> words) {
    for (QStringView word : words)
        if (text.contains(word))
            return true;
    return false;
}
