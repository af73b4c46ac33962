#pragma once

#include "core/xtream/catalogue_parser.h"

#include <QFuture>

#include <memory>
#include <optional>

namespace xtream_detail {

// Parses a list answer while it downloads. The decoded bytes go to a worker thread that cuts
// them between top-level records and parses each piece as soon as it is complete, so that
// when the last byte arrives only the last piece is left.
//
// The result is exactly what the whole-body parser would give, or nothing at all: anything
// unusual (not a list, a damaged record, text after the list, a failed worker) gives nothing,
// and the caller parses the whole body instead.
class ListStream {
public:
    static constexpr qsizetype defaultPieceBytes = 256 * 1024;

    // Only the category map and the account of `account` are used. Raises std::system_error
    // when no thread can be started.
    ListStream(Kind kind, const ParsePayload& account, qsizetype pieceBytes = defaultPieceBytes);
    // Stops the worker, waiting at most for the piece it is parsing.
    ~ListStream();
    ListStream(const ListStream&) = delete;
    ListStream& operator=(const ListStream&) = delete;

    // The next decoded bytes of the body; never raises (it runs inside a network signal).
    void feed(const char* data, qsizetype size) noexcept;
    // The body will not be used: the worker stops parsing.
    void abandon() noexcept;
    // No more bytes. The future gives the entries, or nothing when the whole body must be parsed.
    QFuture<std::optional<EntryList>> finish();

private:
    struct Shared;
    std::unique_ptr<Shared> _shared;
};

} // namespace xtream_detail
