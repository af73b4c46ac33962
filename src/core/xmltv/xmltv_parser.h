#pragma once

#include <QStringDecoder>
#include <QtGlobal>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A streaming reader of XMLTV guides: bytes go in as they arrive, channels and programmes come out
// as soon as each is complete. Only the unread tail of the input is kept, so memory stays bounded
// whatever the size of the guide. Not thread-safe; one parser per guide, on any one thread.
namespace xmltv {

// The body is not a usable guide: not XML, not XMLTV, badly formed, an unknown encoding, cut short.
class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Channel {
    std::string id;
    std::vector<std::string> names; // every display name, in order, without repeats
    std::string icon;
};

// One programme; the views end when the callback returns.
struct Programme {
    std::string_view channel;
    qint64 start = 0; // Unix seconds
    qint64 stop = 0;
    std::string_view title;
    std::string_view subTitle;
    std::string_view description;
    std::string_view categories; // one per line
    std::string_view episode;
    std::string_view icon;
    std::string_view catchupId;
};

struct Counts {
    qint64 channels = 0;
    qint64 programmes = 0;
    qint64 badTime = 0;    // a start or stop that does not parse (zone names included)
    qint64 noStop = 0;
    qint64 notAfter = 0;   // a stop not after its start
    qint64 noChannel = 0;
    qint64 skipped() const { return badTime + noStop + notAfter + noChannel; }
};

class Handler {
public:
    virtual ~Handler() = default;
    virtual void channel(Channel&& channel) = 0;
    virtual void programme(const Programme& programme) = 0;
};

class Parser {
public:
    // `language`: the viewer's language ("en"); its title, sub-title and description win over others.
    Parser(Handler& handler, std::string_view language);

    // Raises ParseError as soon as the input cannot be a guide.
    void feed(std::string_view bytes);
    // The end of the input: raises ParseError when the guide is incomplete.
    void finish();

    const Counts& counts() const { return _counts; }
    // The encoding the declaration named ("utf-8" when none).
    const std::string& encoding() const { return _encodingName; }

private:
    struct Incomplete {};
    enum class Stage { prolog, root, done };
    enum class Encoding { undecided, utf8, latin1, cp1252, other };

    bool _decide(bool final);
    void _transcode(std::string_view bytes);
    void _scan();
    std::size_t _element(std::size_t at);
    std::size_t _programme(std::size_t at);
    std::size_t _channel(std::size_t at);

    // Tokenizer over _text; every step raises Incomplete when the text ends before it does.
    std::size_t _need(std::size_t at, std::size_t count) const;
    std::size_t _find(std::size_t from, std::string_view what) const;
    std::size_t _name(std::size_t at, std::string_view& name) const;
    template <typename OnAttribute>
    std::size_t _attributes(std::size_t at, bool& selfClosing, OnAttribute onAttribute) const;
    std::size_t _content(std::size_t at, std::string_view element, std::string* out, int depth) const;
    std::size_t _skipMarkup(std::size_t at) const;

    Handler& _handler;
    std::string _language;
    Stage _stage = Stage::prolog;
    Encoding _encoding = Encoding::undecided;
    std::string _encodingName;
    std::optional<QStringDecoder> _decoder;
    std::string _raw;  // input before the encoding is known
    std::string _text; // UTF-8 input not yet consumed
    std::size_t _pos = 0;
    bool _final = false;
    Counts _counts;

    // Scratch of the record being read, reused so that a record allocates nothing once warm.
    std::string _channelId, _startText, _stopText, _catchupId, _icon, _piece, _lang, _system;
    std::string _title, _titleOwn, _subTitle, _subTitleOwn, _description, _descriptionOwn;
    std::string _categories, _categoriesOwn, _episode;
    int _episodeRank = 0;
};

} // namespace xmltv
