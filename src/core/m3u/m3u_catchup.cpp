/*
 * Turns a channel's catch-up statement into the address that plays one past programme. catchupUrl
 * settles the mode and the days, checks the programme's times against them, builds a pattern from
 * the source or the stream address, and lets expand fill in its placeholders; the first failing
 * step ends the work with its Refusal and an empty url. catchupDays shares the mode and day rules
 * but looks at neither programme nor address. pack and unpack carry the statement as one text.
 */
#include "core/m3u/m3u_catchup.h"

#include <QDateTime>
#include <QRegularExpression>

#include <optional>

namespace m3u {
namespace {

// Attribute values never hold a line feed: the playlist's lines end there.
constexpr QChar kSeparator = u'\n';

// none means the statement says nothing, unknown that it names a mode missing from the table
// below; they lead to different refusals. Plain flussonic lets the stream address choose the
// output, while the Hls and Ts variants force it.
enum class Mode { none, defaultMode, append, shift, flussonic, flussonicHls, flussonicTs, xc, unknown };

Mode modeOf(const Catchup& catchup) {
    const QString mode = catchup.mode.trimmed().toLower();
    if (mode.isEmpty()) {
        // Playlists that name no mode still say what they mean by what they give.
        const QString source = catchup.source.trimmed();
        if (!source.isEmpty())
            return source.contains(QStringLiteral("://")) ? Mode::defaultMode : Mode::append;
        // Days alone are enough to mean shift, the one mode besides the flussonic and xc rewrites
        // that needs no source.
        return catchup.days.trimmed().isEmpty() ? Mode::none : Mode::shift;
    }
    static const std::pair<QStringView, Mode> names[] = {
        {u"default", Mode::defaultMode}, {u"append", Mode::append},
        {u"shift", Mode::shift},         {u"flussonic", Mode::flussonic},
        {u"fs", Mode::flussonic},        {u"flussonic-hls", Mode::flussonicHls},
        {u"flussonic-ts", Mode::flussonicTs}, {u"xc", Mode::xc},
    };
    for (const auto& [name, value] : names)
        if (mode == name)
            return value;
    return Mode::unknown;
}

// Days as a whole number; nothing when the text is not one.
std::optional<int> daysOf(const QString& text) {
    const QString t = text.trimmed();
    // Missing days are not an error: a stated mode without them keeps kDefaultDays. A written "0"
    // stays 0, which the callers read as no catch-up, while "-1" or "1.5" gives nothing.
    if (t.isEmpty())
        return kDefaultDays;
    bool ok = false;
    const int days = t.toInt(&ok);
    if (!ok || days < 0)
        return std::nullopt;
    return days;
}

QString two(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// Y m d H M S in a format are the fields of `time`; every other character stays.
QString formatted(const QDateTime& time, QStringView format) {
    // Case matters: m is the month and M the minute, so "Y-m-d H:M" gives "2024-03-05 07:09".
    QString out;
    for (const QChar c : format) {
        switch (c.unicode()) {
        case u'Y': out += QString::number(time.date().year()); break;
        case u'm': out += two(time.date().month()); break;
        case u'd': out += two(time.date().day()); break;
        case u'H': out += two(time.time().hour()); break;
        case u'M': out += two(time.time().minute()); break;
        case u'S': out += two(time.time().second()); break;
        default: out += c;
        }
    }
    return out;
}

// Holds references, so it must not outlive the programme and zone it is built from; catchupUrl
// uses it only within one call.
struct Values {
    const CatchupProgramme& programme;
    qint64 now;
    const QTimeZone& zone;
};

// The text of one placeholder (without its braces); nothing for an unknown one.
std::optional<QString> valueOf(QStringView name, bool dollar, const Values& v, Refusal& refusal) {
    const qint64 start = v.programme.start, end = v.programme.end;
    // Whole-number division that drops the rest: {duration:60} for 5430 seconds gives 90. A
    // divisor that is zero, negative or not a number yields nothing, which expand reports as
    // badPlaceholder.
    auto divided = [&](QStringView divisor, qint64 seconds) -> std::optional<QString> {
        bool ok = false;
        const qint64 n = divisor.toLongLong(&ok);
        if (!ok || n <= 0)
            return std::nullopt;
        return QString::number(seconds / n);
    };
    // The two spellings have separate vocabularies, with only "duration" in both: ${start} and
    // {utc} are known, {start} and ${utc} are not.
    if (dollar) {
        if (name == u"start")
            return QString::number(start);
        if (name == u"end")
            return QString::number(end);
        if (name == u"timestamp" || name == u"now")
            return QString::number(v.now);
        if (name == u"duration")
            return QString::number(end - start);
        if (name == u"offset")
            return QString::number(v.now - start);
        // ${(b)yyyyMMddHHmmss} and ${(e)…}: the start or the end on the provider's clock, in Qt's letters.
        if (name.size() > 3 && (name.startsWith(u"(b)") || name.startsWith(u"(e)")))
            return QDateTime::fromSecsSinceEpoch(name[1] == u'b' ? start : end, v.zone).toString(name.sliced(3).toString());
        return std::nullopt;
    }
    if (name == u"utc")
        return QString::number(start);
    if (name == u"utcend")
        return QString::number(end);
    if (name == u"lutc")
        return QString::number(v.now);
    if (name == u"duration")
        return QString::number(end - start);
    if (name == u"catchup-id") {
        // A value is still returned here, because nothing would make expand report badPlaceholder
        // instead of this refusal.
        if (v.programme.catchupId.isEmpty())
            refusal = Refusal::missingCatchupId;
        return v.programme.catchupId;
    }
    // The name serves as its own one-letter format. These letters follow the provider's zone,
    // unlike the {utc:F} family below, which is fixed to UTC.
    if (name.size() == 1 && QStringView(u"YmdHMS").contains(name[0]))
        return formatted(QDateTime::fromSecsSinceEpoch(start, v.zone), name);
    // Only the first colon separates, so {utc:H:M} has the head "utc" and the format "H:M".
    const qsizetype colon = name.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QStringView head = name.first(colon), tail = name.sliced(colon + 1);
    if (head == u"duration")
        return divided(tail, end - start);
    if (head == u"offset")
        return divided(tail, v.now - start);
    const QTimeZone utc = QTimeZone::utc();
    if (head == u"utc")
        return formatted(QDateTime::fromSecsSinceEpoch(start, utc), tail);
    if (head == u"utcend")
        return formatted(QDateTime::fromSecsSinceEpoch(end, utc), tail);
    if (head == u"lutc")
        return formatted(QDateTime::fromSecsSinceEpoch(v.now, utc), tail);
    return std::nullopt;
}

// Copies the pattern from left to right and replaces each placeholder as it is met. Inserted
// values are not scanned again, so braces inside a catch-up id stay plain text.
CatchupAddress expand(const QString& pattern, const Values& values) {
    CatchupAddress result;
    QString& out = result.url;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const bool dollar = pattern[i] == u'$' && i + 1 < pattern.size() && pattern[i + 1] == u'{';
        if (pattern[i] != u'{' && !dollar) {
            out += pattern[i++];
            continue;
        }
        // Points at the brace in both forms, so the name starts one character later whether or not
        // a dollar sign precedes it.
        const qsizetype open = dollar ? i + 1 : i;
        const qsizetype close = pattern.indexOf(u'}', open);
        if (close < 0)
            return {QString(), Refusal::badPlaceholder};
        const std::optional<QString> value =
            valueOf(QStringView(pattern).sliced(open + 1, close - open - 1), dollar, values, result.refusal);
        if (!value)
            return {QString(), Refusal::badPlaceholder};
        if (result.refusal != Refusal::none)
            return {QString(), result.refusal};
        out += *value;
        i = close + 1;
    }
    return result;
}

// A query part added to an address that may have its own query.
QString joined(const QString& address, QString extra) {
    const bool hasQuery = address.contains(u'?');
    if (hasQuery && extra.startsWith(u'?'))
        extra[0] = u'&';
    else if (!hasQuery && extra.startsWith(u'&'))
        extra[0] = u'?';
    return address + extra;
}

// <host>/<path>/<name>.m3u8 or <host>/<path>/mpegts, with an optional query.
std::optional<QString> flussonicPattern(const QString& stream, Mode mode) {
    // Captures 1 to 4 are the channel's base, "mpegts", the list name and the query; either 2 or 3
    // is empty. The greedy path leaves only the last segment to the file name.
    static const QRegularExpression form(
        QStringLiteral("^(https?://[^/]+/.+)/(?:(mpegts)|([^/]+)\\.m3u8)(\\?.*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(stream);
    if (!match.hasMatch())
        return std::nullopt;
    const QString channel = match.captured(1);
    const bool ts = mode == Mode::flussonicTs || (mode == Mode::flussonic && !match.captured(2).isEmpty());
    if (ts)
        return channel + QStringLiteral("/timeshift_abs-{utc}.ts") + match.captured(4);
    // The playlist's own list name (index, video, mono) keeps its kind of stream.
    const QString list = match.captured(3).isEmpty() ? QStringLiteral("index") : match.captured(3);
    return channel + QLatin1Char('/') + list + QStringLiteral("-{utc}-{duration}.m3u8") + match.captured(4);
}

// <host>/[live/]<user>/<password>/<id>[.<ext>], the provider's account form.
std::optional<QString> xcPattern(const QString& stream) {
    // The id must be digits and end the address apart from an extension, so a stream with a query
    // is not recognised.
    static const QRegularExpression form(
        QStringLiteral("^(https?://[^/]+)/(?:live/)?([^/?#]+)/([^/?#]+)/(\\d+)(?:\\.(\\w+))?$"));
    const QRegularExpressionMatch match = form.match(stream);
    if (!match.hasMatch())
        return std::nullopt;
    const QString extension =
        match.captured(5).compare(u"m3u8", Qt::CaseInsensitive) == 0 ? QStringLiteral("m3u8") : QStringLiteral("ts");
    return match.captured(1) + QStringLiteral("/timeshift/") + match.captured(2) + QLatin1Char('/') +
           match.captured(3) + QStringLiteral("/{duration:60}/{Y}-{m}-{d}:{H}-{M}/") + match.captured(4) +
           QLatin1Char('.') + extension;
}

} // namespace

QString Catchup::pack() const {
    if (isEmpty())
        return QString();
    return mode + kSeparator + days + kSeparator + source;
}

Catchup Catchup::unpack(QStringView text) {
    // Empty fields survive the split, so a statement with only days, packed as line feed, "3",
    // line feed, comes back whole. Field order must match pack.
    const QList<QStringView> parts = text.split(kSeparator);
    if (parts.size() != 3)
        return {};
    return {parts[0].toString(), parts[1].toString(), parts[2].toString()};
}

// A positive result does not promise an address: a missing source or an unsuitable stream shows
// only in catchupUrl.
int catchupDays(const Catchup& catchup) {
    const Mode mode = modeOf(catchup);
    if (mode == Mode::none || mode == Mode::unknown)
        return 0;
    return daysOf(catchup.days).value_or(0);
}

CatchupAddress catchupUrl(const QString& streamUrl, const Catchup& catchup, const CatchupProgramme& programme,
                          qint64 now, const QTimeZone& zone) {
    const Mode mode = modeOf(catchup);
    if (mode == Mode::none)
        return {QString(), Refusal::noCatchup};
    if (mode == Mode::unknown)
        return {QString(), Refusal::unknownMode};
    const std::optional<int> days = daysOf(catchup.days);
    if (!days)
        return {QString(), Refusal::badDays};
    if (*days == 0)
        return {QString(), Refusal::noCatchup};
    // Only the start is tested, so a programme still running passes. With 2 days and now at
    // 1000000, the earliest start accepted is 827200. Widening to qint64 before multiplying avoids
    // int overflow above 24855 days.
    if (programme.start > now || programme.start < now - qint64(*days) * 86400)
        return {QString(), Refusal::outsideWindow};
    // Keeps every duration put into an address positive.
    if (programme.end <= programme.start)
        return {QString(), Refusal::badTimes};

    const QString source = catchup.source.trimmed();
    const QString stream = streamUrl.trimmed();
    QString pattern;
    switch (mode) {
    case Mode::defaultMode:
    case Mode::append:
        if (source.isEmpty())
            return {QString(), Refusal::missingSource};
        // A source that is no address of its own can only be meant to follow the stream's.
        pattern = mode == Mode::defaultMode && source.contains(QStringLiteral("://")) ? source : joined(stream, source);
        break;
    case Mode::shift:
        pattern = joined(stream, QStringLiteral("?utc={utc}&lutc={lutc}"));
        break;
    case Mode::flussonic:
    case Mode::flussonicHls:
    case Mode::flussonicTs:
        if (const std::optional<QString> p = flussonicPattern(stream, mode))
            pattern = *p;
        else
            return {QString(), Refusal::streamNotRecognised};
        break;
    case Mode::xc:
        if (const std::optional<QString> p = xcPattern(stream))
            pattern = *p;
        else
            return {QString(), Refusal::streamNotRecognised};
        break;
    // Both have returned above; naming them keeps the switch complete without a default.
    case Mode::none:
    case Mode::unknown:
        break;
    }
    return expand(pattern, Values{programme, now, zone});
}

} // namespace m3u
