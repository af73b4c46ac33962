#pragma once

#include "core/xmltv/body_decoder.h"
#include "core/xmltv/xmltv_parser.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace xmltv {

// Programmes parked on disk between the parse and the store's single transaction, so that a guide
// of any size is read with bounded memory and a failed body never touches what was stored.
// Records: u32 size, i64 start, i64 stop, then 8 texts as u32 length + UTF-8 bytes.
class SpillFile {
public:
    enum Text { channel, title, subTitle, description, categories, episode, icon, catchupId, textCount };

    explicit SpillFile(const QString& directory);
    ~SpillFile(); // removes the file
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    void append(const Programme& programme);
    // Flushes and closes the writer; reading may start.
    void close();
    qint64 count() const { return _count; }
    const QString& path() const { return _path; }

    // Reads the records back in order (on any thread, after close()).
    class Reader {
    public:
        explicit Reader(const SpillFile& file);
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        // The next record; its views last until the next call. False at the end.
        bool next(qint64& start, qint64& stop, std::string_view (&texts)[textCount]);

    private:
        std::FILE* _file = nullptr;
        std::string _record;
    };

private:
    void _flush();
    QString _path;
    std::FILE* _file = nullptr;
    std::string _buffer;
    qint64 _count = 0;
};

// What a whole guide gave: its channels (merged by id), its programmes on disk, its counts.
struct ParsedGuide {
    std::vector<Channel> channels;
    std::shared_ptr<SpillFile> programmes;
    // The earliest start per channel, for dropping what the new guide replaces.
    std::unordered_map<std::string, qint64> firstStart;
    Counts counts;
    qint64 tooOld = 0; // programmes that ended before the kept window
    std::string format;
    std::string encoding;
    qint64 bodyBytes = 0;
    qint64 unpackedBytes = 0;
};

// One guide body from bytes to ParsedGuide: format sniffing, unpacking, parsing, merging, spilling.
// Runs on a worker; raises ParseError or DecodeError when the body is not a complete guide.
class GuideImport : private Handler {
public:
    // Programmes that end at or before `keepAfter` (Unix seconds) are left out.
    GuideImport(std::string_view language, const QString& spillDirectory, qint64 keepAfter);
    ~GuideImport() override;

    void feed(std::string_view body);
    std::shared_ptr<ParsedGuide> finish();

private:
    class Pipe;

    void channel(Channel&& channel) override;
    void programme(const Programme& programme) override;
    void _unpacked(std::string_view bytes);

    std::shared_ptr<ParsedGuide> _guide;
    std::unordered_map<std::string, std::size_t> _channelIndex;
    qint64 _keepAfter;
    std::string _lastChannel;
    qint64* _lastFirst = nullptr;
    Parser _parser;
    BodyDecoder _decoder;
    // A packed body is parsed on a thread of its own while the next bytes are unpacked.
    std::unique_ptr<Pipe> _pipe;
};

// Parses a whole body at once (tests, files on disk).
std::shared_ptr<ParsedGuide> importBody(std::string_view body, std::string_view language, qint64 keepAfter = 0,
                                        const QString& spillDirectory = QString());

} // namespace xmltv
