#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xmltv {

// A body that cannot be unpacked: damaged or cut short.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Unpacks a guide body as it arrives. Plain, gzip and xz are told apart by their first bytes only:
// addresses and headers lie (".xml" served gzipped, ".gz" served plain). Unpacked bytes go to the
// sink in pieces of at most a few hundred kilobytes, so memory stays bounded.
class BodyDecoder {
public:
    enum class Format { unknown, plain, gzip, xz };
    using Sink = std::function<void(std::string_view bytes)>;

    explicit BodyDecoder(Sink sink);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder&) = delete;
    BodyDecoder& operator=(const BodyDecoder&) = delete;

    // Raises DecodeError on damaged input.
    void feed(std::string_view bytes);
    // The end of the body: raises DecodeError when a compressed stream is cut short.
    void finish();

    Format format() const { return _format; }

private:
    struct Gzip;
    struct Xz;
    void _start(bool final);

    Sink _sink;
    Format _format = Format::unknown;
    std::string _head; // the first bytes, until they tell the format
    std::unique_ptr<Gzip> _gzip;
    std::unique_ptr<Xz> _xz;
};

const char* formatName(BodyDecoder::Format format);

} // namespace xmltv
