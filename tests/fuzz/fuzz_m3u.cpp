/*
 * Parses arbitrary bytes as a playlist and traps when an entry has an empty address, one starting
 * with "#", or a kind other than its list's.
 */
#include "core/m3u/m3u_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Library library = M3uParser::parse(text);
    for (int k = 0; k < 3; ++k)
        for (const Entry& e : library.of(Kind(k)))
            if (e.url().isEmpty() || e.url().startsWith(u'#') || e.kind() != Kind(k))
                __builtin_trap();
    return 0;
}
