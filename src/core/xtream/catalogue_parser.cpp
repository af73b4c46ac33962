#include "core/xtream/catalogue_parser.h"

#include "core/xtream/entry_section.h"

#include <QDateTime>
#include <QHash>
#include <QScopedValueRollback>
#include <QSet>
#include <QTimeZone>
#include <QVarLengthArray>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace od = simdjson::ondemand;

// What one field of a record held, in the loose sense providers use: absent, null, or a value
// with its text form (the parsed number is kept too, for the rating and added rules).
struct Slot {
    enum State { absent, null, text, structured };
    State state = absent;
    bool isString = false;
    bool isNumber = false;
    std::string_view view; // text form, UTF-8
    std::string scratch;   // backing for text forms that are not in the parser's buffer

    bool missing() const { return state == absent || state == null; }
    QString toString() const { return missing() ? QString() : QString::fromUtf8(view.data(), qsizetype(view.size())); }
};

enum Key { keyId, keyName, keyLogo, keyEpg, keyCategory, keyExtension, keyRating, keyAdded, keyCount };

struct Shape {
    std::string_view keys[keyCount];
};

// Keys read per list; empty where a list has no such field.
using namespace std::string_view_literals;
constexpr Shape liveShape{{"stream_id"sv, "name"sv, "stream_icon"sv, "epg_channel_id"sv, "category_id"sv, {}, {}, {}}};
constexpr Shape movieShape{{"stream_id"sv, "name"sv, "stream_icon"sv, {}, "category_id"sv, "container_extension"sv,
                            "rating"sv, "added"sv}};
constexpr Shape seriesShape{{"series_id"sv, "name"sv, "cover"sv, {}, "category_id"sv, {}, "rating"sv,
                             "last_modified"sv}};

std::string_view trimAscii(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Trimmed the way QString trims (Unicode blanks too); the copy is only made for non-ASCII edges.
std::string_view trimText(std::string_view text, std::string& scratch) {
    text = trimAscii(text);
    if (!text.empty() && (static_cast<unsigned char>(text.front()) >= 0x80 ||
                          static_cast<unsigned char>(text.back()) >= 0x80)) {
        scratch = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed().toStdString();
        return scratch;
    }
    return text;
}

bool isIntegerText(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::optional<double> parseDecimal(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseInteger(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A double in its shortest round-trip form: plain decimals for ordinary magnitudes, an exponent
// only for the very large and very small.
std::string_view formatDouble(double value, std::string& scratch) {
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-7 && magnitude < 1e21);
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    scratch.assign(buffer, result.ptr);
    return scratch;
}

// A JSON number token in its text form; false when the token is not a number at all.
bool numberText(std::string_view token, Slot& slot) {
    if (isIntegerText(token) && token.front() != '+') {
        slot.view = token;
        return true;
    }
    const std::optional<double> value = parseDecimal(token);
    if (!value) {
        // Out of range for a double (1e999): keep what was sent.
        double ignored = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), ignored);
        if (error != std::errc::result_out_of_range || end != token.data() + token.size())
            return false;
        slot.view = token;
        return true;
    }
    slot.view = formatDouble(*value, slot.scratch);
    return true;
}

// Reads one value into its slot. False means the document itself is broken.
bool readValue(od::value& value, Slot& slot) {
    slot.isString = slot.isNumber = false;
    od::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
    case od::json_type::string: {
        // Most texts hold no escapes: read them in place instead of unescaping a copy.
        std::string_view text = trimAscii(value.raw_json_token());
        if (text.size() >= 2 && text.back() == '"' && text.find('\\') == std::string_view::npos) {
            text = text.substr(1, text.size() - 2);
        } else if (value.get_string().get(text)) {
            return false;
        }
        slot.state = Slot::text;
        slot.isString = true;
        slot.view = text;
        return true;
    }
    case od::json_type::number: {
        std::string_view token;
        token = trimAscii(value.raw_json_token());
        slot.state = Slot::text;
        slot.isNumber = true;
        return numberText(token, slot);
    }
    case od::json_type::boolean: {
        bool flag = false;
        if (value.get_bool().get(flag))
            return false;
        slot.state = Slot::text;
        slot.view = flag ? "true" : "false";
        return true;
    }
    case od::json_type::null:
        if (!value.is_null())
            return false;
        slot.state = Slot::null;
        return true;
    case od::json_type::array: {
        od::array array;
        std::string_view raw;
        if (value.get_array().get(array) || array.raw_json().get(raw))
            return false;
        slot.state = Slot::structured;
        slot.view = trimAscii(raw);
        return true;
    }
    case od::json_type::object: {
        od::object object;
        std::string_view raw;
        if (value.get_object().get(object) || object.raw_json().get(raw))
            return false;
        slot.state = Slot::structured;
        slot.view = trimAscii(raw);
        return true;
    }
    }
    return false;
}

double ratingOf(const Slot& slot) {
    if (slot.missing())
        return 0;
    std::string scratch;
    return parseDecimal(trimText(slot.view, scratch)).value_or(0);
}

qint64 addedOf(const Slot& slot) {
    if (slot.missing())
        return 0;
    if (slot.isNumber) {
        if (auto whole = parseInteger(slot.view))
            return *whole;
        const double value = parseDecimal(slot.view).value_or(0);
        // Truncation is only defined inside the integer range.
        if (!(value > -9.2e18 && value < 9.2e18))
            return 0;
        return static_cast<qint64>(value);
    }
    std::string scratch;
    const std::string_view text = trimText(slot.view, scratch);
    if (text.empty())
        return 0;
    if (isIntegerText(text))
        return parseInteger(text).value_or(0);
    return parseDateTimeText(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

// A UTF-16 view of a UTF-8 text. ASCII, nearly every address, id and many names, is widened on
// the stack; anything else is decoded into a QString of its own.
class Utf16 {
public:
    QStringView of(std::string_view text) {
        _buffer.resize(qsizetype(text.size()));
        char16_t* out = _buffer.data();
        for (const char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                _decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
                return _decoded;
            }
            *out++ = char16_t(c);
        }
        return QStringView(_buffer.constData(), _buffer.size());
    }

    // The parts one after another, in this text's own buffer.
    QStringView join(std::initializer_list<QStringView> parts) {
        qsizetype size = 0;
        for (QStringView part : parts)
            size += part.size();
        _buffer.resize(size);
        char16_t* out = _buffer.data();
        for (QStringView part : parts)
            out = std::copy_n(part.utf16(), part.size(), out);
        return QStringView(_buffer.constData(), _buffer.size());
    }

private:
    QVarLengthArray<char16_t, 256> _buffer;
    QString _decoded;
};

// The category name for a record, remembering the last id: providers list records by category.
class CategoryLookup {
public:
    explicit CategoryLookup(const QHash<QString, QString>& categories) : _categories(categories) {}

    const QString& groupOf(const Slot& slot) {
        const std::string_view id = slot.missing() ? std::string_view() : slot.view;
        if (_valid && id == _lastId)
            return _lastGroup;
        _lastId.assign(id.data(), id.size());
        _lastGroup = _categories.value(QString::fromUtf8(id.data(), qsizetype(id.size())));
        _valid = true;
        return _lastGroup;
    }

private:
    const QHash<QString, QString>& _categories;
    std::string _lastId;
    QString _lastGroup;
    bool _valid = false;
};

// Local-time offsets of whole days, kept for one list parse. Converting through the C library
// rereads the zone file on every call; a list holds few distinct days, so each day is converted
// twice (its first and last instant) and reused when no transition falls in or near it. The
// offsets themselves still come from the same conversion, so results are unchanged.
class LocalDays {
public:
    // Milliseconds east of UTC for every instant of `date`, or nothing when the day must be
    // converted value by value.
    std::optional<qint64> offsetOf(const QDate& date) {
        const qint64 day = date.toJulianDay();
        if (_last && _last->holds(day))
            return _last->offset;
        for (const Span& span : _spans) {
            if (span.holds(day)) {
                _last = &span;
                return span.offset;
            }
        }
        if (_unstable.contains(day))
            return std::nullopt;
        const std::optional<Span> span = measure(date);
        if (!span) {
            _unstable.insert(day);
            return std::nullopt;
        }
        _spans.push_back(*span);
        _last = nullptr; // the vector may have moved
        return span->offset;
    }

    static qint64 wallMsecs(const QDate& date, const QTime& time) {
        return (date.toJulianDay() - unixEpochDay) * msecsPerDay + time.msecsSinceStartOfDay();
    }

private:
    static constexpr qint64 unixEpochDay = 2440588;
    static constexpr qint64 msecsPerDay = 86400000;

    // Days that all have one offset: no transition falls in or near any of them.
    struct Span {
        qint64 firstDay, lastDay, offset;
        bool holds(qint64 day) const { return day >= firstDay && day <= lastDay; }
    };

    std::optional<Span> measure(const QDate& date) {
        const QTime first(0, 0), last(23, 59, 59, 999);
        const QDateTime start(date, first, Qt::LocalTime), end(date, last, Qt::LocalTime);
        if (!start.isValid() || !end.isValid())
            return std::nullopt;
        const qint64 offset = wallMsecs(date, first) - start.toMSecsSinceEpoch();
        if (wallMsecs(date, last) - end.toMSecsSinceEpoch() != offset)
            return std::nullopt;
        // Equal ends could still hide a change and its reversal within the day.
        if (!_zone)
            _zone = QTimeZone::systemTimeZone();
        if (!_zone->isValid())
            return std::nullopt;
        const qint64 margin = 2 * msecsPerDay;
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(wallMsecs(date, first) - margin, Qt::UTC);
        const QTimeZone::OffsetData next = _zone->nextTransition(from);
        if (next.atUtc.isValid() && next.atUtc.toMSecsSinceEpoch() <= wallMsecs(date, last) + margin)
            return std::nullopt;
        // The same offset holds for every day up to the transitions on either side; a list holds
        // thousands of days but only a few such periods.
        const qint64 day = date.toJulianDay();
        Span span{std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), offset};
        const QTimeZone::OffsetData previous = _zone->previousTransition(from);
        if (previous.atUtc.isValid())
            span.firstDay = std::min(day, floorDiv(previous.atUtc.toMSecsSinceEpoch() + margin, msecsPerDay) +
                                              unixEpochDay + 1);
        if (next.atUtc.isValid())
            span.lastDay = std::max(day, floorDiv(next.atUtc.toMSecsSinceEpoch() - margin, msecsPerDay) +
                                             unixEpochDay - 1);
        return span;
    }

    static qint64 floorDiv(qint64 value, qint64 divisor) {
        const qint64 quotient = value / divisor;
        return quotient - ((value % divisor != 0) && ((value < 0) != (divisor < 0)));
    }

    std::vector<Span> _spans;
    const Span* _last = nullptr;
    QSet<qint64> _unstable;
    std::optional<QTimeZone> _zone;
};

thread_local LocalDays* localDays = nullptr;

std::string_view withoutBom(std::string_view body) {
    if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    return body;
}

} // namespace

namespace xtream_detail {

struct ListParser::State {
    Kind kind;
    const Shape& shape;
    QHash<QString, QString> categoryMap;
    CategoryLookup categories{categoryMap};
    QString prefix;
    const QString defaultExtension = QStringLiteral("mp4");
    od::parser parser;
    LocalDays days;
    // One list is parsed in pieces as it arrives: its entries share blocks across the pieces.
    EntrySection section;

    State(Kind k, const ParsePayload& account)
        : kind(k), shape(k == Kind::live ? liveShape : k == Kind::movie ? movieShape : seriesShape),
          categoryMap(account.categories) {
        if (kind != Kind::series) {
            prefix = account.base + (kind == Kind::live ? QStringLiteral("/live/") : QStringLiteral("/movie/")) +
                     streamCredential(account.username) + u'/' + streamCredential(account.password) + u'/';
        }
    }

    Outcome parse(const char* text, std::size_t size, std::size_t capacity, EntryList& entries);
    Outcome walk(od::array& list, EntryList& entries);
};

ListParser::Outcome ListParser::State::parse(const char* text, std::size_t size, std::size_t capacity,
                                             EntryList& entries) {
    od::document document;
    od::array list;
    if (parser.iterate(text, size, capacity).get(document))
        return Outcome::malformed;
    if (document.get_array().get(list)) {
        // Only a whole, well-formed value may stand for "no list": an error page or a cut body is a failure.
        simdjson::dom::parser validator;
        return validator.parse(text, size, false).error() ? Outcome::malformed : Outcome::notList;
    }
    const Outcome walked = walk(list, entries);
    if (walked != Outcome::list)
        return walked;
    // Anything after the list (a second value, an appended page) makes the body broken.
    const char* rest = nullptr;
    return document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS ? Outcome::list : Outcome::malformed;
}

ListParser::Outcome ListParser::State::walk(od::array& list, EntryList& entries) {
    Slot values[keyCount];
    Utf16 idText, name, logo, tvgId, extension, url;
    for (auto element : list) {
        od::value value;
        if (element.get(value))
            return Outcome::malformed;
        od::json_type type;
        if (value.type().get(type))
            return Outcome::malformed;
        if (type != od::json_type::object)
            continue;
        od::object record;
        if (value.get_object().get(record))
            return Outcome::malformed;
        for (Slot& slot : values)
            slot.state = Slot::absent;
        for (auto member : record) {
            od::field field;
            if (std::move(member).get(field))
                return Outcome::malformed;
            const od::raw_json_string key = field.key();
            for (int k = 0; k < keyCount; ++k) {
                if (!shape.keys[k].empty() && key.unsafe_is_equal(shape.keys[k])) {
                    if (!readValue(field.value(), values[k]))
                        return Outcome::malformed;
                    break;
                }
            }
        }

        const Slot& id = values[keyId];
        if (id.missing() || id.state == Slot::structured || id.view.empty())
            continue;
        const QStringView idView = idText.of(id.view);
        EntryTexts texts;
        texts.group = categories.groupOf(values[keyCategory]);
        texts.logo = values[keyLogo].missing() ? QStringView() : logo.of(values[keyLogo].view);
        switch (kind) {
        case Kind::live:
            texts.url = url.join({prefix, idView, u".m3u8"});
            texts.tvgId = values[keyEpg].missing() ? QStringView() : tvgId.of(values[keyEpg].view);
            texts.streamId = idView;
            break;
        case Kind::movie: {
            const Slot& ext = values[keyExtension];
            texts.url = url.join({prefix, idView, u".", ext.missing() ? defaultExtension : extension.of(ext.view)});
            texts.streamId = idView;
            texts.rating = ratingOf(values[keyRating]);
            texts.added = addedOf(values[keyAdded]);
            break;
        }
        case Kind::series:
            texts.seriesId = idView;
            texts.rating = ratingOf(values[keyRating]);
            texts.added = addedOf(values[keyAdded]);
            break;
        }
        const QStringView nameView = values[keyName].missing() ? QStringView() : name.of(values[keyName].view);
        entries.append(Entry(kind, nameView, std::move(texts)));
    }
    return Outcome::list;
}

ListParser::ListParser(Kind kind, const ParsePayload& account) : _state(std::make_unique<State>(kind, account)) {}

ListParser::~ListParser() = default;

ListParser::Outcome ListParser::parse(const char* text, std::size_t size, std::size_t capacity,
                                      EntryList& entries) {
    const QScopedValueRollback<LocalDays*> days(localDays, &_state->days);
    const EntrySection::Scope placing(_state->section);
    return _state->parse(text, size, capacity, entries);
}

std::size_t ListParser::padding() { return simdjson::SIMDJSON_PADDING; }

} // namespace xtream_detail

namespace {

EntryList parseList(const ParsePayload& payload, Kind kind) {
    std::string_view body = withoutBom(std::string_view(payload.body.constData(), std::size_t(payload.body.size())));

    // One bad byte in one title must not cost the whole list: mend it to U+FFFD.
    QByteArray mended;
    if (!simdjson::validate_utf8(body.data(), body.size())) {
        mended = QString::fromUtf8(body.data(), qsizetype(body.size())).toUtf8();
        body = std::string_view(mended.constData(), std::size_t(mended.size()));
    }

    const simdjson::padded_string json(body);
    mended = QByteArray();
    xtream_detail::ListParser parser(kind, payload);
    EntryList entries;
    switch (parser.parse(json.data(), json.size(), json.size() + simdjson::SIMDJSON_PADDING, entries)) {
    case xtream_detail::ListParser::Outcome::list:
        return entries;
    case xtream_detail::ListParser::Outcome::notList:
        return {};
    case xtream_detail::ListParser::Outcome::malformed:
        break;
    }
    throw ListSyntaxError(kindName(kind).toStdString() + " list is not valid JSON");
}

int digitsAt(QStringView text, qsizetype at, int count) {
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

EntryList parseLive(const ParsePayload& payload) { return parseList(payload, Kind::live); }
EntryList parseMovies(const ParsePayload& payload) { return parseList(payload, Kind::movie); }
EntryList parseSeries(const ParsePayload& payload) { return parseList(payload, Kind::series); }

qint64 parseDateTimeText(QStringView text) {
    text = text.trimmed();
    // YYYY-MM-DD
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || text[4] != u'-' || text[7] != u'-')
        return 0;
    const QDate date(year, month, day);
    if (!date.isValid())
        return 0;
    qsizetype at = 10;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    std::optional<int> offsetSeconds;
    if (at < text.size()) {
        // [T| ]hh:mm[:ss[.fraction]][Z|±hh:mm|±hhmm]
        if (text[at] != u'T' && text[at] != u't' && text[at] != u' ')
            return 0;
        hour = digitsAt(text, at + 1, 2);
        minute = digitsAt(text, at + 4, 2);
        if (hour < 0 || minute < 0 || text[at + 3] != u':')
            return 0;
        at += 6;
        if (at < text.size() && text[at] == u':') {
            second = digitsAt(text, at + 1, 2);
            if (second < 0)
                return 0;
            at += 3;
            if (at < text.size() && (text[at] == u'.' || text[at] == u',')) {
                qsizetype digits = 0;
                int scale = 100;
                while (at + 1 + digits < text.size() && text[at + 1 + digits].isDigit() &&
                       text[at + 1 + digits].unicode() < 0x80) {
                    millisecond += (text[at + 1 + digits].unicode() - u'0') * scale;
                    scale /= 10;
                    ++digits;
                }
                if (digits == 0)
                    return 0;
                at += 1 + digits;
            }
        }
        if (at < text.size()) {
            const QChar sign = text[at];
            if (sign == u'Z' || sign == u'z') {
                offsetSeconds = 0;
                at += 1;
            } else if (sign == u'+' || sign == u'-') {
                const int zoneHour = digitsAt(text, at + 1, 2);
                const bool colon = at + 3 < text.size() && text[at + 3] == u':';
                const int zoneMinute = digitsAt(text, at + (colon ? 4 : 3), 2);
                if (zoneHour < 0 || zoneMinute < 0 || zoneHour > 23 || zoneMinute > 59)
                    return 0;
                offsetSeconds = (sign == u'-' ? -1 : 1) * (zoneHour * 3600 + zoneMinute * 60);
                at += colon ? 6 : 5;
            } else {
                return 0;
            }
        }
        if (at != text.size())
            return 0;
    }
    const QTime time(hour, minute, second, millisecond);
    if (!time.isValid())
        return 0;
    if (offsetSeconds)
        return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - *offsetSeconds;
    if (localDays) {
        if (const std::optional<qint64> offset = localDays->offsetOf(date))
            return (LocalDays::wallMsecs(date, time) - *offset) / 1000;
    }
    const QDateTime local(date, time, Qt::LocalTime);
    return local.isValid() ? local.toSecsSinceEpoch() : 0;
}

QString streamCredential(const QString& value) {
    // Only what would break the address path is escaped, so ordinary credentials give the same
    // addresses as always and stored favourites keep matching.
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'/':
            out += QStringLiteral("%2F");
            break;
        case u'?':
            out += QStringLiteral("%3F");
            break;
        case u'#':
            out += QStringLiteral("%23");
            break;
        case u'%':
            out += QStringLiteral("%25");
            break;
        case u' ':
            out += QStringLiteral("%20");
            break;
        default:
            out += c;
        }
    }
    return out;
}
