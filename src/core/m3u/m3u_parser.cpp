#include "core/m3u/m3u_parser.h"

#include "core/m3u/m3u_catchup.h"
#include "core/xtream/entry_section.h"

#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

// What an information line says of the address after it, as views into the playlist text.
struct Information {
    QStringView title, tvgId, logo, group;
    // Catch-up attributes; a null view is one the line does not give.
    QStringView catchupMode, catchupDays, catchupSource;
};

// Days may come under three names; the most explicit wins whatever their order on the line.
struct DaysSeen {
    QStringView value;
    int rank = 0;

    void offer(QStringView text, int textRank) {
        if (textRank >= rank) {
            value = text.isNull() ? QStringView(u"") : text;
            rank = textRank;
        }
    }
};

// Reads a catch-up attribute into `item`; false when the name is none of them.
bool readCatchup(QStringView name, QStringView value, Information& item, DaysSeen& days);

std::u16string_view utf16(QStringView text) { return {text.utf16(), std::size_t(text.size())}; }

// Four UTF-16 code units read as one word, to test all four at once: most of a line holds none
// of the characters searched for.
quint64 wordAt(const char16_t* at) {
    quint64 word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

constexpr quint64 lanes(char16_t c) { return 0x0001000100010001u * c; }

// Non-zero when some 16-bit lane of `word` is zero: the lowest marked lane is one, a higher mark
// may be a borrow from it.
constexpr quint64 zeroLanes(quint64 word) { return (word - lanes(1)) & ~word & lanes(0x8000); }

constexpr bool littleEndian = std::endian::native == std::endian::little;

// The first `c` in text from `from`, or text.size().
qsizetype find(QStringView text, qsizetype from, char16_t c) {
    const char16_t* chars = text.utf16();
    if constexpr (littleEndian) {
        for (; from + 4 <= text.size(); from += 4)
            if (const quint64 found = zeroLanes(wordAt(chars + from) ^ lanes(c)))
                return from + std::countr_zero(found) / 16;
    }
    while (from < text.size() && chars[from] != c)
        ++from;
    return from;
}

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
            const qsizetype close = find(_line, open, u'"');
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
        qsizetype i = 0;
        while (i + 4 <= text.size() && !zeroLanes((wordAt(text.utf16() + i) & lanes(0xF800)) ^ lanes(0xD800)))
            i += 4;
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

struct Group {
    QString name;
    GroupHint hint;
    std::size_t hash;
};

// Playlists repeat a few group names thousands of times: one copy of each, with its hint, found
// by a hash of the name's length and its first and last four characters (names differ there).
class Groups {
public:
    const Group& of(QStringView name) {
        if (name.isEmpty())
            return _none;
        const std::size_t hash = hashOf(name);
        std::size_t slot = hash & (_slots.size() - 1);
        for (; _slots[slot]; slot = (slot + 1) & (_slots.size() - 1)) {
            const Group& group = _groups[_slots[slot] - 1];
            if (group.hash == hash && utf16(group.name) == utf16(name))
                return group;
        }
        _groups.push_back({name.toString(), groupHint(name), hash});
        _slots[slot] = _groups.size();
        if (2 * _groups.size() > _slots.size())
            grow();
        return _groups.back();
    }

private:
    static std::size_t hashOf(QStringView text) {
        std::size_t hash = std::size_t(text.size()) * 0x9E3779B97F4A7C15u;
        if (text.size() >= 4) {
            hash ^= wordAt(text.utf16()) * 0xC2B2AE3D27D4EB4Fu;
            hash ^= wordAt(text.utf16() + text.size() - 4) * 0x165667B19E3779F9u;
        } else {
            for (const char16_t c : utf16(text))
                hash = (hash ^ c) * 0x100000001B3u;
        }
        return hash ^ hash >> 31;
    }

    void grow() {
        _slots.assign(2 * _slots.size(), 0);
        for (std::size_t i = 0; i < _groups.size(); ++i) {
            std::size_t slot = _groups[i].hash & (_slots.size() - 1);
            while (_slots[slot])
                slot = (slot + 1) & (_slots.size() - 1);
            _slots[slot] = i + 1;
        }
    }

    std::vector<Group> _groups;
    std::vector<std::size_t> _slots = std::vector<std::size_t>(64); // index in _groups + 1; 0 is free
    const Group _none{QString(), groupHint(QStringView()), 0};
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
    const char16_t* chars = address.utf16();
    const qsizetype size = address.size();
    qsizetype end = size;       // of the path
    qsizetype lastSlash = -1;   // in the path
    char16_t seen = 0;
    auto visit = [&](qsizetype i) {
        const char16_t c = chars[i];
        if (c == u'/') {
            const QStringView after = address.sliced(i + 1);
            shape.series = shape.series || startsFolded(after, u"series/"sv);
            shape.movie = shape.movie || startsFolded(after, u"movie/"sv);
            if (end == size)
                lastSlash = i;
        } else if ((c == u'?' || c == u'#') && end == size) {
            end = i;
        }
    };
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        const quint64 word = wordAt(chars + i);
        seen |= char16_t(word | word >> 16 | word >> 32 | word >> 48);
        if (zeroLanes(word ^ lanes(u'/')) | zeroLanes(word ^ lanes(u'?')) | zeroLanes(word ^ lanes(u'#')))
            for (qsizetype k = i; k < i + 4; ++k)
                visit(k);
    }
    for (; i < size; ++i) {
        seen |= chars[i];
        visit(i);
    }
    shape.ascii = seen < 0x80;
    qsizetype dot = end - 1;
    while (dot > lastSlash && chars[dot] != u'.')
        --dot;
    if (dot > lastSlash && dot < end - 1)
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
    DaysSeen days;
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
        } else {
            readCatchup(name, value, item, days);
        }
    }
    item.catchupDays = days.value;
    const qsizetype comma = line.lastIndexOf(u',');
    if (comma < 0 || comma == line.size() - 1)
        item.title = hasTvgName ? tvgName : QStringView(u"Unknown");
    else
        item.title = line.sliced(comma + 1).trimmed();
    return item;
}

// Attribute values are never null views of a line, but may be empty: "" is given, null is not.
QStringView given(QStringView value) { return value.isNull() ? QStringView(u"") : value; }

bool readCatchup(QStringView name, QStringView value, Information& item, DaysSeen& days) {
    if (!startsFolded(name, u"catchup"sv) && !equalsFolded(name, u"timeshift"sv) && !equalsFolded(name, u"tvg-rec"sv))
        return false;
    if (equalsFolded(name, u"catchup"sv) || equalsFolded(name, u"catchup-type"sv))
        item.catchupMode = given(value);
    else if (equalsFolded(name, u"catchup-source"sv))
        item.catchupSource = given(value);
    else if (equalsFolded(name, u"catchup-days"sv))
        days.offer(value, 3);
    else if (equalsFolded(name, u"timeshift"sv))
        days.offer(value, 2);
    else if (equalsFolded(name, u"tvg-rec"sv))
        days.offer(value, 1);
    else
        return false;
    return true;
}

// The header's catch-up attributes, which every channel takes where it gives none of its own.
Information readHeader(QStringView line) {
    Information header;
    DaysSeen days;
    Attributes attributes(line);
    QStringView name, value;
    while (attributes.next(name, value))
        readCatchup(name, value, header, days);
    header.catchupDays = days.value;
    return header;
}

// The channel's catch-up statement packed for its entry; "" when neither it nor the header makes one.
QString catchupOf(const Information& item, const Information& header) {
    // A channel's own empty mode switches off what the header states.
    if (!item.catchupMode.isNull() && item.catchupMode.trimmed().isEmpty())
        return QString();
    auto pick = [](QStringView own, QStringView inherited) {
        return (own.isNull() ? inherited : own).trimmed().toString();
    };
    const m3u::Catchup catchup{pick(item.catchupMode, header.catchupMode), pick(item.catchupDays, header.catchupDays),
                               pick(item.catchupSource, header.catchupSource)};
    return catchup.pack();
}

} // namespace

Library M3uParser::parse(const QString& text) {
    std::array<EntryList, 3> lists;
    Groups groups;
    EntrySection section;
    const EntrySection::Scope placing(section);
    Information pending;
    Information header;
    bool hasPending = false;
    bool hasHeader = false;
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
        if (!hasHeader && startsFolded(line, u"#extm3u"sv)) {
            header = readHeader(line);
            hasHeader = true;
            continue;
        }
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
        QString catchup;
        if (kind == Kind::live) {
            catchup = catchupOf(pending, header);
            texts.catchup = catchup;
        }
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

namespace {

// Decimal hours as playlists write them ("2", "-1.5", "+3", "5,5"); nothing for anything else.
std::optional<double> hoursOf(QStringView text) {
    QString t = text.trimmed().toString();
    t.replace(u',', u'.');
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    bool ok = false;
    const double hours = t.toDouble(&ok);
    if (!ok || hours < -24 || hours > 24)
        return std::nullopt;
    return hours;
}

} // namespace

M3uGuideHints M3uParser::guideHints(const QString& text) {
    M3uGuideHints hints;
    QStringView rest(text);
    if (rest.startsWith(QChar(0xFEFF)))
        rest = rest.sliced(1);
    std::optional<M3uGuideHints::Channel> pending;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(u'\n');
        const QStringView line = (end < 0 ? rest : rest.first(end)).trimmed();
        rest = end < 0 ? QStringView() : rest.sliced(end + 1);
        if (line.isEmpty())
            continue;
        QStringView name, value;
        if (startsFolded(line, u"#extm3u"sv)) {
            Attributes attributes(line);
            while (attributes.next(name, value)) {
                if (equalsFolded(name, u"url-tvg"sv) || equalsFolded(name, u"x-tvg-url"sv) ||
                    equalsFolded(name, u"tvg-url"sv)) {
                    for (const QStringView part : value.tokenize(u',')) {
                        for (const QStringView address : part.tokenize(u' ', Qt::SkipEmptyParts)) {
                            const QString a = address.trimmed().toString();
                            if (!a.isEmpty() && !hints.guideUrls.contains(a))
                                hints.guideUrls.append(a);
                        }
                    }
                } else if (equalsFolded(name, u"tvg-shift"sv)) {
                    hints.shiftHours = hoursOf(value);
                }
            }
            continue;
        }
        if (isInformation(line)) {
            M3uGuideHints::Channel channel;
            Attributes attributes(line);
            while (attributes.next(name, value)) {
                if (equalsFolded(name, u"tvg-name"sv))
                    channel.tvgName = value.trimmed().toString();
                else if (equalsFolded(name, u"tvg-shift"sv))
                    channel.shiftHours = hoursOf(value);
            }
            pending = channel;
            continue;
        }
        if (line.startsWith(u'#') || !pending)
            continue;
        if (!pending->tvgName.isEmpty() || pending->shiftHours)
            hints.channels.insert(line.toString(), *pending);
        pending.reset();
    }
    return hints;
}
