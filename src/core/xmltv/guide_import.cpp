/*
 * Turns body bytes into a ParsedGuide: the decoder unpacks what feed() gets, the parser reads the
 * unpacked pieces and calls back channel() and programme(), which merge channels in memory and
 * write programmes to a SpillFile. Plain bodies are parsed on the feeding thread; packed ones go
 * through Pipe to a second thread. The caller feeds the pieces in order, then calls finish() once,
 * which gives the guide away. SpillFile::Reader may read the programmes only after that.
 */
#include "core/xmltv/guide_import.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace xmltv {
namespace {

constexpr std::size_t kSpillBufferBytes = 1 << 20;

void put32(std::string& out, quint32 v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void put64(std::string& out, qint64 v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

} // namespace

SpillFile::SpillFile(const QString& directory) {
    const QString dir = directory.isEmpty() ? QDir::tempPath() : directory;
    _path = QDir(dir).filePath(QStringLiteral("kestrova-guide-%1.spill").arg(QUuid::createUuid().toString(QUuid::Id128)));
    _file = std::fopen(QFile::encodeName(_path).constData(), "wb");
    if (!_file)
        throw ParseError("cannot write the guide's scratch file in " + dir.toStdString());
    _buffer.reserve(kSpillBufferBytes + 64 * 1024);
}

SpillFile::~SpillFile() {
    if (_file)
        std::fclose(_file);
    QFile::remove(_path);
}

// The texts must stand in the order of the Text enum, because next() fills its array by position.
// The size leaves out its own four bytes: with 10 bytes of text it is 16 + 32 + 10 = 58, and the
// record takes 62 bytes in the file.
void SpillFile::append(const Programme& p) {
    const std::string_view texts[textCount] = {p.channel,    p.title,   p.subTitle, p.description,
                                               p.categories, p.episode, p.icon,     p.catchupId};
    std::size_t size = 16 + 4 * textCount;
    for (const std::string_view t : texts)
        size += t.size();
    put32(_buffer, quint32(size));
    put64(_buffer, p.start);
    put64(_buffer, p.stop);
    for (const std::string_view t : texts)
        put32(_buffer, quint32(t.size()));
    for (const std::string_view t : texts)
        _buffer.append(t);
    ++_count;
    if (_buffer.size() >= kSpillBufferBytes)
        _flush();
}

void SpillFile::_flush() {
    if (!_buffer.empty() && std::fwrite(_buffer.data(), 1, _buffer.size(), _file) != _buffer.size())
        throw ParseError("cannot write the guide's scratch file (disk full?)");
    _buffer.clear();
}

void SpillFile::close() {
    if (!_file)
        return;
    _flush();
    // fclose() writes out what stdio still buffers, so a full disk may show only here. _file is
    // cleared before the throw so that the destructor does not close it again.
    const bool ok = std::fclose(_file) == 0;
    _file = nullptr;
    if (!ok)
        throw ParseError("cannot write the guide's scratch file (disk full?)");
}

SpillFile::Reader::Reader(const SpillFile& file) {
    _file = std::fopen(QFile::encodeName(file.path()).constData(), "rb");
    if (!_file)
        throw ParseError("cannot read the guide's scratch file");
    std::setvbuf(_file, nullptr, _IOFBF, kSpillBufferBytes);
}

SpillFile::Reader::~Reader() {
    if (_file)
        std::fclose(_file);
}

bool SpillFile::Reader::next(qint64& start, qint64& stop, std::string_view (&texts)[textCount]) {
    quint32 size = 0;
    if (std::fread(&size, sizeof size, 1, _file) != 1)
        return false;
    _record.resize(size);
    if (std::fread(_record.data(), 1, size, _file) != size)
        throw ParseError("the guide's scratch file is cut short");
    // The offsets mirror append(): times at 0 and 8, lengths from 16, texts from 48. A first text
    // of 3 bytes puts the second at 51. memcpy is used because the numbers need not be aligned.
    const char* at = _record.data();
    std::memcpy(&start, at, 8);
    std::memcpy(&stop, at + 8, 8);
    const char* text = at + 16 + 4 * textCount;
    for (int i = 0; i < textCount; ++i) {
        quint32 length = 0;
        std::memcpy(&length, at + 16 + 4 * i, 4);
        texts[i] = std::string_view(text, length);
        text += length;
    }
    return true;
}

// Unpacked pieces handed from the unpacking thread to a parsing thread, a few at a time: unpacking
// and parsing take about as long as each other, so side by side a packed body costs little more
// than a plain one. The parser and everything it fills (the guide, the scratch file) belong to the
// parsing thread until finish() has joined it. A parse error stops the parsing; the next hand-over
// raises it on the unpacking side.
class GuideImport::Pipe {
public:
    explicit Pipe(Parser& parser) : _parser(parser), _thread([this]() { _run(); }) {}
    // An import given up: what is still queued is dropped.
    ~Pipe() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
            _pieces.clear();
        }
        _changed.notify_all();
        if (_thread.joinable())
            _thread.join();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Blocks while eight pieces are queued, which bounds the memory when parsing is slower than
    // unpacking. A failure also ends the wait, as no further piece would be taken.
    void push(std::string_view bytes) {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this]() { return _pieces.size() < kPieces || _failure; });
        if (_failure)
            std::rethrow_exception(_failure);
        std::string piece;
        if (!_spare.empty()) {
            piece = std::move(_spare.back());
            _spare.pop_back();
        }
        piece.assign(bytes);
        _pieces.push_back(std::move(piece));
        lock.unlock();
        _changed.notify_all();
    }

    // Waits until every piece is parsed; raises what the parser raised.
    void drain() {
        {
            // Unlike the destructor, this leaves the queue alone: _run() heeds _stop only once the
            // queue is empty, so the rest is still parsed. After the join, _failure can be read
            // without the lock.
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _changed.notify_all();
        _thread.join();
        if (_failure)
            std::rethrow_exception(_failure);
    }

private:
    static constexpr std::size_t kPieces = 8;

    void _run() {
        std::string piece;
        for (;;) {
            {
                std::unique_lock lock(_mutex);
                if (piece.capacity() > 0)
                    _spare.push_back(std::move(piece));
                _changed.wait(lock, [this]() { return !_pieces.empty() || _stop; });
                if (_pieces.empty())
                    return;
                piece = std::move(_pieces.front());
                _pieces.pop_front();
            }
            _changed.notify_all();
            try {
                // Parsed without the lock, so push() can go on queuing. An exception leaving a
                // thread function would end the program, so it is kept for the other side, and the
                // queue is emptied because this thread takes no more.
                _parser.feed(piece);
            } catch (...) {
                std::lock_guard lock(_mutex);
                _failure = std::current_exception();
                _pieces.clear();
                _changed.notify_all();
                return;
            }
        }
    }

    Parser& _parser;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::string> _pieces;
    std::vector<std::string> _spare;
    std::exception_ptr _failure;
    bool _stop = false;
    std::thread _thread; // last: started once everything above is ready
};

GuideImport::GuideImport(std::string_view language, const QString& spillDirectory, qint64 keepAfter)
    : _guide(std::make_shared<ParsedGuide>()),
      _keepAfter(keepAfter),
      _parser(*this, language),
      _decoder([this](std::string_view bytes) { _unpacked(bytes); }) {
    _guide->programmes = std::make_shared<SpillFile>(spillDirectory);
}

// The pipe goes first: its thread may still be using the parser.
GuideImport::~GuideImport() { _pipe.reset(); }

void GuideImport::_unpacked(std::string_view bytes) {
    _guide->unpackedBytes += qint64(bytes.size());
    if (_decoder.format() == BodyDecoder::Format::plain) {
        _parser.feed(bytes);
        return;
    }
    if (!_pipe)
        _pipe = std::make_unique<Pipe>(_parser);
    _pipe->push(bytes);
}

void GuideImport::feed(std::string_view body) {
    _guide->bodyBytes += qint64(body.size());
    _decoder.feed(body);
}

// The order matters: the decoder may still push its last pieces, the pipe must be drained before
// this thread touches the parser, and the file closes after the parser is done, since programme()
// appends to it. Afterwards _guide is null, so neither feed() nor finish() may be called again.
std::shared_ptr<ParsedGuide> GuideImport::finish() {
    _decoder.finish();
    if (_pipe) {
        _pipe->drain();
        _pipe.reset();
    }
    _parser.finish();
    _guide->programmes->close();
    _guide->counts = _parser.counts();
    _guide->format = formatName(_decoder.format());
    _guide->encoding = _parser.encoding();
    return std::move(_guide);
}

// The index holds positions, not pointers, because the vector moves its elements as it grows.
// Names A, B followed by B, C under the same id give A, B, C.
void GuideImport::channel(Channel&& channel) {
    const auto [it, added] = _channelIndex.try_emplace(channel.id, _guide->channels.size());
    if (added) {
        _guide->channels.push_back(std::move(channel));
        return;
    }
    // A repeated id is one channel: every name once, the first icon.
    Channel& known = _guide->channels[it->second];
    for (std::string& name : channel.names)
        if (std::find(known.names.begin(), known.names.end(), name) == known.names.end())
            known.names.push_back(std::move(name));
    if (known.icon.empty())
        known.icon = std::move(channel.icon);
}

// With _keepAfter at 1000, a programme that stops at 1000 is dropped and one from 900 to 1001 is
// kept. Only kept ones count towards firstStart, whether or not their channel was declared: starts
// of 500, 300 and 700 give 300.
void GuideImport::programme(const Programme& p) {
    if (p.stop <= _keepAfter) {
        ++_guide->tooOld;
        return;
    }
    _guide->programmes->append(p);
    // Guides list a channel's programmes together: the last channel saves a lookup per programme.
    if (!_lastFirst || p.channel != _lastChannel) {
        _lastChannel.assign(p.channel);
        // Pointers to unordered_map values stay valid when the map grows, so _lastFirst survives
        // later insertions.
        _lastFirst = &_guide->firstStart.try_emplace(_lastChannel, p.start).first->second;
    }
    if (p.start < *_lastFirst)
        *_lastFirst = p.start;
}

std::shared_ptr<ParsedGuide> importBody(std::string_view body, std::string_view language, qint64 keepAfter,
                                        const QString& spillDirectory) {
    GuideImport import(language, spillDirectory, keepAfter);
    // In pieces, as a download would bring it.
    constexpr std::size_t kPiece = 256 * 1024;
    // A 600 KiB body goes in as 256, 256 and 88 KiB; an empty one is not fed at all and goes
    // straight to finish().
    for (std::size_t at = 0; at < body.size(); at += kPiece)
        import.feed(body.substr(at, kPiece));
    return import.finish();
}

} // namespace xmltv
