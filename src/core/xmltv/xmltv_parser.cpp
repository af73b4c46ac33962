/*
 * Turns a guide that arrives in chunks of bytes into channel and programme records for a Handler.
 * feed() holds bytes back until _decide() has settled the encoding, _transcode() appends them to
 * _text as UTF-8, and _scan() takes whole top-level pieces from _pos on. A piece cut by the end of
 * the buffer makes a helper throw Incomplete; _scan() catches it and the piece is read again from
 * its start when more text has come. Malformed input throws ParseError, which reaches the caller.
 * finish() has to follow the last feed(), since it reports an empty or truncated guide.
 */
#include "core/xmltv/xmltv_parser.h"

#include "core/xmltv/xmltv_time.h"

#include <QByteArrayView>
#include <QString>

#include <cstring>

namespace xmltv {
namespace {

constexpr std::size_t kNpos = std::string::npos;
// Nesting inside one record deeper than this is not a guide but an attack on the stack.
constexpr int kMaxDepth = 64;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's text, so it lasts only as long as that text is neither
// changed nor freed.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lower(c);
    return out;
}

// Writes one code point as one to four bytes: U+20AC takes the three-byte branch and becomes E2 82
// AC. There is no range check here, so callers have to keep out surrogates and values above
// U+10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Text with the five named entities and character references replaced. An unknown entity stays
// as written: losing a word of a title is worse than showing an ampersand.
void decode(std::string_view raw, std::string& out) {
    std::size_t amp = raw.find('&');
    if (amp == kNpos) {
        out.append(raw);
        return;
    }
    std::size_t from = 0;
    while (amp != kNpos) {
        out.append(raw.substr(from, amp - from));
        const std::size_t semi = raw.find(';', amp + 1);
        // A name has at most 11 characters. A ';' farther away belongs to later text, and the
        // empty name then falls through to the unknown case.
        const std::string_view name = semi == kNpos || semi - amp > 12 ? std::string_view() : raw.substr(amp + 1, semi - amp - 1);
        bool known = true;
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            char32_t cp = 0;
            const bool hex = name[1] == 'x' || name[1] == 'X';
            std::size_t i = hex ? 2 : 1;
            // "#x" without digits is no reference. For "#x41" the loop starts at index 2 and goes
            // from 4 to 4 * 16 + 1 = 65, the letter A.
            known = i < name.size();
            for (; i < name.size() && known; ++i) {
                const char c = lower(name[i]);
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                // The limit is tested before the multiplication, so a long run of digits stops the
                // loop before cp can overflow. After a bad digit cp is meaningless, but known is
                // already false.
                known = digit >= 0 && cp < 0x110000;
                cp = cp * (hex ? 16 : 10) + char32_t(digit);
            }
            // Zero, surrogates and values above U+10FFFF are refused, so "&#0;" stays in the text
            // as written.
            known = known && cp > 0 && cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF);
            if (known)
                appendUtf8(out, cp);
        } else {
            known = false;
        }
        if (known) {
            from = semi + 1;
        } else {
            // Only the ampersand is consumed, because a real entity may begin before the ';' that
            // was found. In "AT&T &amp; Co" the first try reads the name "T &amp" and fails; going
            // on right after that '&' still finds "&amp;", which gives "AT&T & Co".
            out += '&';
            from = amp + 1;
        }
        amp = raw.find('&', from);
    }
    out.append(raw.substr(from));
}

// Code points of Windows-1252's 0x80..0x9F; the five unassigned bytes keep their C1 code point.
constexpr char16_t kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool startsWith(std::string_view text, std::size_t at, std::string_view what) {
    // at must not exceed text.size(): the subtraction is unsigned and would wrap to a huge length.
    return text.size() - at >= what.size() && std::memcmp(text.data() + at, what.data(), what.size()) == 0;
}

// Whether a lang attribute names the viewer's language ("en" matches "en", "EN", "en-GB").
bool sameLanguage(std::string_view lang, std::string_view wanted) {
    // wanted has to be lower case already, since only lang is lowered here. An empty wanted
    // matches nothing, which leaves the choice to the first value in the guide. The last test
    // keeps "en" from matching "eng".
    if (wanted.empty() || lang.size() < wanted.size())
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (lower(lang[i]) != wanted[i])
            return false;
    return lang.size() == wanted.size() || lang[wanted.size()] == '-' || lang[wanted.size()] == '_';
}

// "S2E5" from an xmltv_ns number ("1.4.0/1": zero-based season, episode, part); "" when neither is there.
std::string fromXmltvNs(std::string_view text) {
    // Gives the number before any '/', or -1 when it is blank or not all digits. The limit of six
    // digits keeps value within an int.
    auto part = [](std::string_view p) -> int {
        p = trimmed(p.substr(0, p.find('/')));
        if (p.empty() || p.size() > 6)
            return -1;
        int value = 0;
        for (const char c : p) {
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const std::size_t dot = text.find('.');
    if (dot == kNpos)
        return {};
    const int season = part(text.substr(0, dot));
    std::string_view rest = text.substr(dot + 1);
    // The two parts stand alone: ".4." has no season and gives "E5", while "1.." gives "S2". The
    // search runs in rest, so a text that ends without a second dot works too.
    const int episode = part(rest.substr(0, rest.find('.')));
    std::string out;
    if (season >= 0)
        out += "S" + std::to_string(season + 1);
    if (episode >= 0)
        out += "E" + std::to_string(episode + 1);
    return out;
}

// The list is one string with a newline between items. Whole items are compared, so "News" is
// still added when "Newsreel" is there.
void appendLine(std::string& list, std::string_view item) {
    // Categories repeat across languages and sources; each once.
    std::size_t from = 0;
    while (from < list.size()) {
        const std::size_t end = std::min(list.find('\n', from), list.size());
        if (std::string_view(list).substr(from, end - from) == item)
            return;
        from = end + 1;
    }
    if (!list.empty())
        list += '\n';
    list.append(item);
}

// Makes a name from the guide fit for an error message: at most 40 bytes, with control and
// non-ASCII bytes each shown as '?', so the cut cannot leave half a UTF-8 character.
std::string shown(std::string_view name) {
    std::string out;
    for (const char c : name.substr(0, 40))
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

} // namespace

// The language is lowered once here because sameLanguage() compares against it as it stands.
Parser::Parser(Handler& handler, std::string_view language) : _handler(handler), _language(lowered(language)) {}

void Parser::feed(std::string_view bytes) {
    if (_stage == Stage::done)
        return;
    if (_encoding == Encoding::undecided) {
        _raw.append(bytes);
        if (!_decide(false))
            return;
        // The swap empties _raw, so the bytes held back are transcoded once; later chunks go
        // straight to _transcode().
        std::string raw;
        raw.swap(_raw);
        _transcode(raw);
    } else {
        _transcode(bytes);
    }
    _scan();
    // What is left is at most one record cut by the chunk's end.
    if (_pos > 0) {
        // Dropping what was read keeps the buffer small, but it also moves the text: no view or
        // position taken in _text may be kept from one feed() to the next.
        _text.erase(0, _pos);
        _pos = 0;
    }
}

void Parser::finish() {
    _final = true;
    if (_encoding == Encoding::undecided) {
        if (_raw.empty())
            throw ParseError("the guide is empty");
        // With true this either settles the encoding or throws, so the result needs no check.
        _decide(true);
        std::string raw;
        raw.swap(_raw);
        _transcode(raw);
    }
    if (_decoder)
        _transcode({});
    _scan();
    // Still being in the prolog means no complete <tv> tag was seen. A blank rest is reported as
    // an empty guide, anything else as not being one.
    if (_stage == Stage::prolog)
        throw ParseError(_text.find_first_not_of(" \t\r\n", _pos) == kNpos ? "the guide is empty"
                                                                             : "not an XMLTV guide: no <tv> element");
    if (_stage != Stage::done)
        throw ParseError("the guide is cut short (no closing </tv>)");
}

bool Parser::_decide(bool final) {
    std::string_view raw(_raw);
    // Too few bytes could still be the start of a byte order mark or of "<?xml", so the choice
    // waits. At the end of the input it is made with whatever there is.
    if (raw.size() < 6 && !final)
        return false;
    // The encoding name may be in the part still to come. The 4096-byte limit keeps a declaration
    // that never ends from collecting the whole input in _raw.
    if (startsWith(raw, 0, "<?xml") && raw.find("?>") == kNpos) {
        if (final || raw.size() > 4096)
            throw ParseError("not an XMLTV guide: the XML declaration does not end");
        return false;
    }
    _encoding = Encoding::utf8;
    _encodingName = "utf-8";
    if (startsWith(raw, 0, "\xEF\xBB\xBF")) {
        _raw.erase(0, 3);
        // The erase shortened the string under the view, so the view is taken again before the
        // declaration is looked for.
        raw = _raw;
    } else if (startsWith(raw, 0, "\xFF\xFE") || startsWith(raw, 0, "\xFE\xFF")) {
        // The mark settles both encoding and byte order, so the declaration is not consulted. Its
        // letters are two bytes wide here and the byte searches below would not find them.
        const bool little = raw[0] == '\xFF';
        _decoder.emplace(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        _encoding = Encoding::other;
        _encodingName = little ? "utf-16le" : "utf-16be";
        _raw.erase(0, 2);
        return true;
    }
    if (!startsWith(raw, 0, "<?xml"))
        return true;
    const std::size_t end = raw.find("?>");
    if (end == kNpos) {
        // A byte order mark came first; the declaration is still on its way.
        _encoding = Encoding::undecided;
        // The mark is gone from _raw by now, so this call stops at the early checks: it returns
        // false to wait, or throws if the input has ended or the limit is passed.
        return _decide(final);
    }
    const std::string_view declaration = raw.substr(0, end);
    const std::size_t key = declaration.find("encoding");
    if (key == kNpos)
        return true;
    // Steps over the eight letters of "encoding", then over blanks and '=', to the opening quote.
    // The value ends at the next quote of the same kind, single or double.
    std::size_t at = key + 8;
    while (at < declaration.size() && (isBlank(declaration[at]) || declaration[at] == '='))
        ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        throw ParseError("not an XMLTV guide: a broken XML declaration");
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == kNpos)
        throw ParseError("not an XMLTV guide: a broken XML declaration");
    const std::string name = lowered(trimmed(declaration.substr(at + 1, close - at - 1)));
    _encodingName = name;
    if (name == "utf-8" || name == "utf8") {
        _encoding = Encoding::utf8;
    } else if (name == "iso-8859-1" || name == "iso8859-1" || name == "iso_8859-1" || name == "latin1" ||
               name == "latin-1" || name == "l1" || name == "us-ascii" || name == "ascii") {
        _encoding = Encoding::latin1;
    } else if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252") {
        _encoding = Encoding::cp1252;
    } else {
        QStringDecoder decoder(name.c_str());
        if (!decoder.isValid())
            throw ParseError("the guide's encoding " + shown(name) + " is not supported");
        _decoder.emplace(std::move(decoder));
        _encoding = Encoding::other;
    }
    return true;
}

void Parser::_transcode(std::string_view bytes) {
    switch (_encoding) {
    case Encoding::utf8:
    case Encoding::undecided:
        _text.append(bytes);
        return;
    case Encoding::latin1:
    case Encoding::cp1252:
        // Bytes from 0x80 up grow to two or three bytes in UTF-8, so a little spare room is set
        // aside.
        _text.reserve(_text.size() + bytes.size() + bytes.size() / 8);
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            // Byte 0x80 is entry 0 of the table, U+20AC, in Windows-1252 but plain U+0080 in
            // Latin-1. From 0xA0 up the byte value is the code point in both.
            if (byte < 0x80)
                _text += c;
            else
                appendUtf8(_text, _encoding == Encoding::cp1252 && byte < 0xA0 ? kCp1252[byte - 0x80] : byte);
        }
        return;
    case Encoding::other: {
        // The decoder lives across calls because it carries state: the first byte of a two-byte
        // unit can end one chunk and its second byte begin the next.
        const QString text = (*_decoder)(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        const QByteArray utf8 = text.toUtf8();
        _text.append(utf8.constData(), std::size_t(utf8.size()));
        return;
    }
    }
}

// Returns at unchanged so the check can sit inside an expression. The min() keeps the unsigned
// subtraction from wrapping when at lies past the end.
std::size_t Parser::_need(std::size_t at, std::size_t count) const {
    if (_text.size() - std::min(at, _text.size()) < count)
        throw Incomplete{};
    return at;
}

std::size_t Parser::_find(std::size_t from, std::string_view what) const {
    const std::size_t at = std::string_view(_text).find(what, from);
    if (at == kNpos)
        throw Incomplete{};
    return at;
}

std::size_t Parser::_name(std::size_t at, std::string_view& name) const {
    const std::size_t start = at;
    while (at < _text.size() && !isBlank(_text[at]) && _text[at] != '>' && _text[at] != '/')
        ++at;
    // A name that runs to the end of the buffer may go on in the next chunk: "<prog" can still
    // become "<programme". It counts only once the character after it is there.
    if (at == _text.size())
        throw Incomplete{};
    if (at == start)
        throw ParseError("not an XMLTV guide: a tag without a name");
    name = std::string_view(_text).substr(start, at - start);
    return at;
}

// Reads from after the tag's name to after its '>' and hands each value over raw, with entities
// not yet decoded. Incomplete can be thrown after some attributes were already passed on, so
// whatever onAttribute writes to has to be reset before the tag is read again.
template <typename OnAttribute>
std::size_t Parser::_attributes(std::size_t at, bool& selfClosing, OnAttribute onAttribute) const {
    const std::string_view text(_text);
    for (;;) {
        while (at < text.size() && isBlank(text[at]))
            ++at;
        _need(at, 1);
        if (text[at] == '>') {
            selfClosing = false;
            return at + 1;
        }
        if (text[at] == '/') {
            _need(at, 2);
            if (text[at + 1] != '>')
                throw ParseError("not an XMLTV guide: a stray '/' in a tag");
            selfClosing = true;
            return at + 2;
        }
        const std::size_t nameStart = at;
        while (at < text.size() && !isBlank(text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/')
            ++at;
        const std::string_view name = text.substr(nameStart, at - nameStart);
        while (at < text.size() && isBlank(text[at]))
            ++at;
        _need(at, 1);
        if (text[at] != '=')
            throw ParseError("not an XMLTV guide: attribute " + shown(name) + " has no value");
        ++at;
        while (at < text.size() && isBlank(text[at]))
            ++at;
        _need(at, 1);
        const char quote = text[at];
        if (quote != '"' && quote != '\'')
            throw ParseError("not an XMLTV guide: attribute " + shown(name) + " is not quoted");
        // The search is for the matching quote only, so a '>' or '/' inside a value does not end
        // the tag.
        const std::size_t close = text.find(quote, at + 1);
        if (close == kNpos)
            throw Incomplete{};
        onAttribute(name, text.substr(at + 1, close - at - 1));
        at = close + 1;
    }
}

// Comments, processing instructions and CDATA (skipped) at `at`, which holds "<!" or "<?".
std::size_t Parser::_skipMarkup(std::size_t at) const {
    _need(at, 2);
    if (_text[at + 1] == '?')
        return _find(at + 2, "?>") + 2;
    // The openings share their first characters, so each test waits until enough of them are
    // there: four for "<!--", nine for "<![CDATA[".
    _need(at, 4);
    if (startsWith(_text, at, "<!--"))
        return _find(at + 4, "-->") + 3;
    _need(at, 9);
    if (startsWith(_text, at, "<![CDATA["))
        return _find(at + 9, "]]>") + 3;
    // A document type, perhaps with an internal subset in brackets.
    const std::size_t close = _find(at, ">");
    // Declarations in the brackets contain '>' themselves, so with a '[' before the first '>' the
    // end is the first '>' after "]". The entities declared there are not read; decode() leaves
    // their references as written.
    const std::size_t open = std::string_view(_text).substr(at, close - at).find('[');
    if (open == kNpos)
        return close + 1;
    return _find(_find(at + open, "]"), ">") + 1;
}

// Reads from after a start tag to after the matching end tag. Only text directly inside the
// element goes to out, since nested elements get nullptr: "A<b>x</b>B" gives "AB". Text is
// appended before the end tag is known to be there, so callers clear out before each try. at may
// also point at the end tag itself, which then only has its name checked.
std::size_t Parser::_content(std::size_t at, std::string_view element, std::string* out, int depth) const {
    if (depth > kMaxDepth)
        throw ParseError("not an XMLTV guide: elements nested too deep");
    const std::string_view text(_text);
    for (;;) {
        const std::size_t lt = text.find('<', at);
        if (lt == kNpos)
            throw Incomplete{};
        if (out && lt > at)
            decode(text.substr(at, lt - at), *out);
        at = _need(lt, 2);
        const char next = text[at + 1];
        if (next == '/') {
            std::string_view name;
            std::size_t end = _name(at + 2, name);
            while (end < text.size() && isBlank(text[end]))
                ++end;
            _need(end, 1);
            if (text[end] != '>' || name != element)
                throw ParseError("not an XMLTV guide: <" + shown(element) + "> is closed by </" + shown(name) + ">");
            return end + 1;
        }
        if (next == '!' || next == '?') {
            if (out && startsWith(text, _need(at, 9), "<![CDATA[")) {
                const std::size_t close = _find(at + 9, "]]>");
                // CDATA is literal text, so it skips decode() and "&amp;" inside it stays five
                // characters.
                out->append(text.substr(at + 9, close - at - 9));
                at = close + 3;
            } else {
                at = _skipMarkup(at);
            }
            continue;
        }
        std::string_view name;
        bool selfClosing = false;
        at = _attributes(_name(at + 1, name), selfClosing, [](std::string_view, std::string_view) {});
        if (!selfClosing)
            at = _content(at, name, nullptr, depth + 1);
    }
}

void Parser::_scan() {
    const std::string_view text(_text);
    try {
        while (_stage != Stage::done) {
            std::size_t at = _pos;
            while (at < text.size() && isBlank(text[at]))
                ++at;
            if (_stage == Stage::root) {
                // Loose text between records is passed over. Without a further tag all of it
                // counts as read, so feed() can drop it.
                at = text.find('<', at);
                if (at == kNpos) {
                    _pos = text.size();
                    return;
                }
            }
            // This is the restart point. Each branch below moves _pos only after its piece was
            // read whole, so an Incomplete leaves it at the piece's first character.
            _pos = at;
            if (at == text.size())
                return;
            if (text[at] != '<')
                throw ParseError("not an XMLTV guide: it does not begin with a tag");
            _need(at, 2);
            const char next = text[at + 1];
            if (next == '!' || next == '?') {
                _pos = _skipMarkup(at);
                continue;
            }
            if (_stage == Stage::prolog) {
                std::string_view name;
                bool selfClosing = false;
                const std::size_t end = _name(at + 1, name);
                if (name != "tv")
                    throw ParseError("not an XMLTV guide: it begins with <" + shown(name) + ">");
                // _attributes() may throw Incomplete, so the stage changes after it; otherwise the
                // retry would take <tv> for a record. A self-closing <tv/> is a complete guide
                // without records.
                _pos = _attributes(end, selfClosing, [](std::string_view, std::string_view) {});
                _stage = selfClosing ? Stage::done : Stage::root;
                continue;
            }
            if (next == '/') {
                std::string_view name;
                const std::size_t end = _name(at + 2, name);
                if (name != "tv")
                    throw ParseError("not an XMLTV guide: a stray </" + shown(name) + ">");
                _pos = _find(end, ">") + 1;
                _stage = Stage::done;
                continue;
            }
            // The handler is called inside, but only after the record's end was found. Nothing
            // after that call throws Incomplete, so a retry cannot deliver a record twice.
            _pos = _element(at);
        }
    } catch (const Incomplete&) {
        // Wait for more input; the record starts again from _pos.
    }
}

std::size_t Parser::_element(std::size_t at) {
    std::string_view name;
    const std::size_t end = _name(at + 1, name);
    if (name == "programme")
        return _programme(end);
    if (name == "channel")
        return _channel(end);
    // Other elements are skipped with everything in them, but their tags still have to be well
    // formed and matched.
    bool selfClosing = false;
    const std::size_t after = _attributes(end, selfClosing, [](std::string_view, std::string_view) {});
    return selfClosing ? after : _content(after, name, nullptr, 1);
}

std::size_t Parser::_programme(std::size_t at) {
    // The fields are members used again for each programme, and decode() appends to them. Clearing
    // them first removes both the previous programme and what an interrupted try at this one left
    // behind.
    _channelId.clear();
    _startText.clear();
    _stopText.clear();
    _catchupId.clear();
    bool hasStop = false;
    bool selfClosing = false;
    at = _attributes(at, selfClosing, [&](std::string_view name, std::string_view value) {
        if (name == "start")
            decode(value, _startText);
        else if (name == "stop") {
            decode(value, _stopText);
            hasStop = true;
        } else if (name == "channel")
            decode(value, _channelId);
        else if (name == "catchup-id")
            decode(value, _catchupId);
    });
    for (std::string* s : {&_icon, &_title, &_titleOwn, &_subTitle, &_subTitleOwn, &_description, &_descriptionOwn,
                           &_categories, &_categoriesOwn, &_episode})
        s->clear();
    _episodeRank = 0;
    const std::string_view text(_text);
    while (!selfClosing) {
        const std::size_t lt = text.find('<', at);
        if (lt == kNpos)
            throw Incomplete{};
        at = _need(lt, 2);
        if (text[at + 1] == '/') {
            // at is on the "</", so _content() reads just this end tag and throws if it names
            // another element.
            at = _content(at, "programme", nullptr, 1);
            break;
        }
        if (text[at + 1] == '!' || text[at + 1] == '?') {
            at = _skipMarkup(at);
            continue;
        }
        std::string_view child;
        bool empty = false;
        _lang.clear();
        _system.clear();
        std::string_view src;
        at = _attributes(_name(at + 1, child), empty, [&](std::string_view name, std::string_view value) {
            if (name == "lang")
                _lang.assign(value);
            else if (name == "system")
                _system.assign(value);
            else if (name == "src")
                src = value;
        });
        if (child == "icon") {
            // The first icon with an address wins. src is a view into the buffer, so it is decoded
            // at once.
            if (_icon.empty())
                decode(trimmed(src), _icon);
            if (!empty)
                at = _content(at, child, nullptr, 2);
            continue;
        }
        if (empty)
            continue;
        // first takes the first value in any language, own the first in the viewer's. For "en", a
        // German title followed by an English one fills both, and the English one is shown; with
        // the German one alone, own stays empty and first is used.
        std::string* first = nullptr;
        std::string* own = nullptr;
        if (child == "title") {
            first = &_title;
            own = &_titleOwn;
        } else if (child == "sub-title") {
            first = &_subTitle;
            own = &_subTitleOwn;
        } else if (child == "desc") {
            first = &_description;
            own = &_descriptionOwn;
        } else if (child != "category" && child != "episode-num") {
            at = _content(at, child, nullptr, 2);
            continue;
        }
        _piece.clear();
        at = _content(at, child, &_piece, 2);
        const std::string_view value = trimmed(_piece);
        if (value.empty())
            continue;
        const bool viewers = sameLanguage(_lang, _language);
        if (first) {
            if (first->empty())
                first->assign(value);
            if (viewers && own->empty())
                own->assign(value);
        } else if (child == "category") {
            appendLine(_categories, value);
            if (viewers)
                appendLine(_categoriesOwn, value);
        } else {
            // What a viewer reads first: the on-screen form, then season and episode, then any other.
            const int rank = _system == "onscreen" ? 3 : _system == "xmltv_ns" ? 2 : 1;
            // A tie keeps the earlier number. A season-and-episode form gives way to an on-screen
            // one that comes later, but not the other way round.
            if (rank <= _episodeRank)
                continue;
            std::string episode = rank == 2 ? fromXmltvNs(value) : std::string(value);
            // A number with neither season nor episode gives "", and the rank then stays as it was
            // so that a plainer form can still be used.
            if (!episode.empty()) {
                _episode = std::move(episode);
                _episodeRank = rank;
            }
        }
    }

    // The checks come after the whole record was read, so a retry does not count it twice. A
    // refused programme is counted under the first reason that applies, and parsing goes on after
    // it.
    if (_channelId.empty()) {
        ++_counts.noChannel;
        return at;
    }
    const std::optional<qint64> start = parseTime(_startText);
    if (!start) {
        ++_counts.badTime;
        return at;
    }
    // A missing or blank stop is counted apart from one that is there but cannot be read, which is
    // a bad time.
    if (!hasStop || trimmed(_stopText).empty()) {
        ++_counts.noStop;
        return at;
    }
    const std::optional<qint64> stop = parseTime(_stopText);
    if (!stop) {
        ++_counts.badTime;
        return at;
    }
    // Equal times are refused too, so each programme handed on lasts at least one second.
    if (*stop <= *start) {
        ++_counts.notAfter;
        return at;
    }
    Programme p;
    p.channel = trimmed(_channelId);
    p.start = *start;
    p.stop = *stop;
    // Each field falls back by itself, so an English title can stand beside a German description.
    // Categories switch as a whole list: one in the viewer's language hides all the others.
    p.title = _titleOwn.empty() ? _title : _titleOwn;
    p.subTitle = _subTitleOwn.empty() ? _subTitle : _subTitleOwn;
    p.description = _descriptionOwn.empty() ? _description : _descriptionOwn;
    p.categories = _categoriesOwn.empty() ? _categories : _categoriesOwn;
    p.episode = _episode;
    p.icon = _icon;
    p.catchupId = trimmed(_catchupId);
    ++_counts.programmes;
    _handler.programme(p);
    return at;
}

std::size_t Parser::_channel(std::size_t at) {
    // A local record starts empty on each try, so an interrupted one leaves nothing to clear.
    Channel channel;
    bool selfClosing = false;
    at = _attributes(at, selfClosing, [&](std::string_view name, std::string_view value) {
        if (name == "id")
            decode(value, channel.id);
    });
    const std::string_view text(_text);
    while (!selfClosing) {
        const std::size_t lt = text.find('<', at);
        if (lt == kNpos)
            throw Incomplete{};
        at = _need(lt, 2);
        if (text[at + 1] == '/') {
            at = _content(at, "channel", nullptr, 1);
            break;
        }
        if (text[at + 1] == '!' || text[at + 1] == '?') {
            at = _skipMarkup(at);
            continue;
        }
        std::string_view child;
        bool empty = false;
        std::string_view src;
        at = _attributes(_name(at + 1, child), empty, [&](std::string_view name, std::string_view value) {
            if (name == "src")
                src = value;
        });
        if (child == "icon" && channel.icon.empty())
            decode(trimmed(src), channel.icon);
        if (empty)
            continue;
        if (child != "display-name") {
            at = _content(at, child, nullptr, 2);
            continue;
        }
        _piece.clear();
        at = _content(at, child, &_piece, 2);
        const std::string_view name = trimmed(_piece);
        // A blank name counts as seen and is dropped. Repeats are found by exact comparison, so
        // names that differ only in case are both kept.
        bool seen = name.empty();
        for (const std::string& known : channel.names)
            seen = seen || known == name;
        if (!seen)
            channel.names.emplace_back(name);
    }
    const std::string_view id = trimmed(channel.id);
    // Programmes refer to a channel by its id, so one without an id is left out; no counter
    // records it.
    if (id.empty())
        return at;
    // The sizes differ only if blanks were cut. id is a view into channel.id, so a separate string
    // is built before the assignment overwrites what it points at.
    if (id.size() != channel.id.size())
        channel.id = std::string(id);
    ++_counts.channels;
    _handler.channel(std::move(channel));
    return at;
}

} // namespace xmltv
