/*
 * Unpacks a body piece by piece: feed() holds back the first bytes until _start() can name the
 * format, then hands plain bytes straight to the sink or runs them through zlib or liblzma,
 * passing on whatever each round produced. The format is chosen once and then stays. finish() must
 * come after the last feed(): it settles bodies too short to be recognised, fetches the last xz
 * output and raises DecodeError for a compressed stream that lacks its end.
 */
#include "core/xmltv/body_decoder.h"

#include <lzma.h>
#include <zlib.h>

#include <vector>

namespace xmltv {
namespace {

constexpr std::size_t kOutBytes = 256 * 1024;
constexpr std::string_view kGzipMagic("\x1F\x8B", 2);
// The last magic byte is zero, so the length is given: a view made from the bare literal would end
// after five bytes.
constexpr std::string_view kXzMagic("\xFD\x37\x7A\x58\x5A\x00", 6);

} // namespace

struct BodyDecoder::Gzip {
    z_stream zs{};
    bool ended = false; // the last member ended and nothing followed yet
    std::vector<char> out = std::vector<char>(kOutBytes);
    Gzip() {
        // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer; without it, zlib
        // would look for its own header.
        if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
            throw DecodeError("cannot start gzip decoding");
    }
    ~Gzip() { inflateEnd(&zs); }
};

struct BodyDecoder::Xz {
    lzma_stream xs = LZMA_STREAM_INIT;
    std::vector<char> out = std::vector<char>(kOutBytes);
    Xz() {
        // LZMA_CONCATENATED reads xz streams set end to end as one body; liblzma then reports the
        // end only when called with LZMA_FINISH, as finish() does.
        if (lzma_stream_decoder(&xs, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
            throw DecodeError("cannot start xz decoding");
    }
    ~Xz() { lzma_end(&xs); }
};

BodyDecoder::BodyDecoder(Sink sink) : _sink(std::move(sink)) {}

BodyDecoder::~BodyDecoder() = default;

const char* formatName(BodyDecoder::Format format) {
    switch (format) {
    case BodyDecoder::Format::plain:
        return "plain";
    case BodyDecoder::Format::gzip:
        return "gzip";
    case BodyDecoder::Format::xz:
        return "xz";
    case BodyDecoder::Format::unknown:
        break;
    }
    return "unknown";
}

// Leaves _format unknown while the head is shorter than six bytes and could still begin a magic: a
// lone 1F waits, "<" is plain at once. With final set it decides on what it has, so an empty body
// counts as plain.
void BodyDecoder::_start(bool final) {
    const std::string_view head(_head);
    if (head.size() < kXzMagic.size() && !final && (kXzMagic.starts_with(head) || kGzipMagic.starts_with(head)))
        return;
    if (head.starts_with(kGzipMagic)) {
        _format = Format::gzip;
        _gzip = std::make_unique<Gzip>();
    } else if (head.starts_with(kXzMagic)) {
        _format = Format::xz;
        _xz = std::make_unique<Xz>();
    } else {
        _format = Format::plain;
    }
}

void BodyDecoder::feed(std::string_view bytes) {
    if (_format == Format::unknown) {
        _head.append(bytes);
        _start(false);
        if (_format == Format::unknown)
            return;
        // _head is emptied before the replay so that finish() cannot send it twice. The format is
        // known by now, so the call goes only one level deep.
        std::string head;
        head.swap(_head);
        feed(head);
        return;
    }
    if (bytes.empty())
        return;
    if (_format == Format::plain) {
        _sink(bytes);
        return;
    }
    if (_gzip) {
        z_stream& zs = _gzip->zs;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        zs.avail_in = static_cast<uInt>(bytes.size());
        while (zs.avail_in > 0) {
            if (_gzip->ended) {
                // Another member follows (concatenated gzip is valid and common from some grabbers).
                inflateReset(&zs);
                _gzip->ended = false;
            }
            zs.next_out = reinterpret_cast<Bytef*>(_gzip->out.data());
            zs.avail_out = static_cast<uInt>(_gzip->out.size());
            const int rc = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible, so it does not count as
            // damage.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw DecodeError(std::string("the gzip body is damaged: ") + (zs.msg ? zs.msg : "inflate failed"));
            const std::size_t produced = _gzip->out.size() - zs.avail_out;
            if (produced > 0)
                _sink(std::string_view(_gzip->out.data(), produced));
            if (rc == Z_STREAM_END)
                _gzip->ended = true;
            else if (rc == Z_BUF_ERROR && produced == 0)
                break;
        }
        return;
    }
    lzma_stream& xs = _xz->xs;
    xs.next_in = reinterpret_cast<const uint8_t*>(bytes.data());
    xs.avail_in = bytes.size();
    while (xs.avail_in > 0) {
        xs.next_out = reinterpret_cast<uint8_t*>(_xz->out.data());
        xs.avail_out = _xz->out.size();
        const lzma_ret rc = lzma_code(&xs, LZMA_RUN);
        const std::size_t produced = _xz->out.size() - xs.avail_out;
        if (produced > 0)
            _sink(std::string_view(_xz->out.data(), produced));
        if (rc != LZMA_OK && rc != LZMA_STREAM_END)
            throw DecodeError("the xz body is damaged (code " + std::to_string(int(rc)) + ")");
        if (rc == LZMA_STREAM_END)
            break;
    }
}

void BodyDecoder::finish() {
    if (_format == Format::unknown) {
        _start(true);
        std::string head;
        head.swap(_head);
        if (_format != Format::unknown)
            feed(head);
    }
    if (_gzip && !_gzip->ended)
        throw DecodeError("the gzip body is cut short");
    if (_xz) {
        lzma_stream& xs = _xz->xs;
        // The input is used up, but liblzma may still hold more output than one buffer takes, so
        // it is called until it reports the end. LZMA_BUF_ERROR here means it wants input that
        // will not come.
        for (;;) {
            xs.next_out = reinterpret_cast<uint8_t*>(_xz->out.data());
            xs.avail_out = _xz->out.size();
            const lzma_ret rc = lzma_code(&xs, LZMA_FINISH);
            const std::size_t produced = _xz->out.size() - xs.avail_out;
            if (produced > 0)
                _sink(std::string_view(_xz->out.data(), produced));
            if (rc == LZMA_STREAM_END)
                break;
            if (rc != LZMA_OK)
                throw DecodeError(rc == LZMA_BUF_ERROR ? "the xz body is cut short"
                                                       : "the xz body is damaged (code " + std::to_string(int(rc)) + ")");
        }
    }
}

} // namespace xmltv
