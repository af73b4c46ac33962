#pragma once

#include "core/net/http.h"
#include "core/xtream/list_stream.h"
#include "core/xtream/xtream_client.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFuture>

#include <memory>

namespace xtream_detail {

// Turns an answer body into UTF-8 text while it downloads: inflates gzip, drops a BOM, and keeps
// the MD5, the character count and the UTF-8 check up to date chunk by chunk, so that a large
// list costs almost nothing once its last byte is in. Odd answers (other charsets, invalid
// UTF-8, gzip without the header) take a slower whole-body path at the end.
class BodyReader {
public:
    // `stream`, when given, is fed the decoded bytes as they arrive.
    explicit BodyReader(qint64 maxBytes, std::shared_ptr<ListStream> stream = {});
    ~BodyReader();
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    // Raw bytes as received; never raises (it runs inside a network signal).
    void feed(QByteArrayView chunk) noexcept;

    // The decoded body of a complete answer. Raises XtreamException for a damaged gzip body and
    // net::HttpError(TooLarge) when the inflated body passes the limit.
    XtreamClient::Body finish(const net::Response& response);

    // Best-effort text of any answer (error pages): never raises.
    static XtreamClient::Body lenient(const net::Response& response);
    // The slow path: the whole body decoded by its charset.
    static XtreamClient::Body whole(const QByteArray& bytes, const QByteArray& contentType);

private:
    enum class Mode { Unknown, Plain, Gzip };
    void _inflate(const char* data, qsizetype size);
    void _consume(const char* data, qsizetype size);
    void _settleLead();
    void _scan(const char* data, qsizetype size);
    void _validate(const char* data, qsizetype size);

    qint64 _maxBytes;
    Mode _mode = Mode::Unknown;
    QByteArray _sniff;
    struct Inflater;
    std::unique_ptr<Inflater> _z;
    bool _zEnded = false;
    bool _zFailed = false;
    bool _tooLarge = false;
    QByteArray _inflated;
    QByteArray _lead;
    bool _leadDone = false;
    bool _bom = false;
    QCryptographicHash _md5{QCryptographicHash::Md5};
    qsizetype _chars = 0;
    QByteArray _carry;
    bool _valid = true;
    std::shared_ptr<ListStream> _stream;
};

// A BodyReader on a thread of its own, for list answers of tens of megabytes: the interface thread
// only copies each chunk into the worker's inbox; inflating, the digest, the character count, the
// UTF-8 check and the hand-over to the list stream all run on the worker.
class BodyWorker {
public:
    // Raises std::system_error when no thread can be started.
    BodyWorker(qint64 maxBytes, std::shared_ptr<ListStream> stream);
    // Stops the worker, waiting at most for the chunk it is reading.
    ~BodyWorker();
    BodyWorker(const BodyWorker&) = delete;
    BodyWorker& operator=(const BodyWorker&) = delete;

    // Raw bytes as received; never raises.
    void feed(QByteArrayView chunk) noexcept;
    // No more bytes: resolves once the worker has read every chunk. Then finish() may be called.
    QFuture<void> drained();
    // As BodyReader::finish, once drained.
    XtreamClient::Body finish(const net::Response& response);

    // Stops and joins every worker still running. At exit a download that never ended may still hold
    // one, and its thread must not outlive the program's static objects (call before main returns).
    static void stopAll();

    // The worker's state, shared with its thread (defined in the source file).
    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

} // namespace xtream_detail
