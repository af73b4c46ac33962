#include "core/xtream/xtream_body.h"

#include <simdjson.h>
#include <zlib.h>

#include <QPromise>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace xtream_detail {

namespace {

constexpr qsizetype inflateChunk = 256 * 1024;
constexpr qsizetype listReserve = 128 * 1024 * 1024;

bool saysGzip(const net::Response& response) {
    return response.header("Content-Encoding").trimmed().toLower().contains("gzip");
}

bool isUtf8Charset(const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed().toLower();
        if (p.startsWith("charset=")) {
            QByteArray name = p.mid(8).trimmed();
            if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
                name = name.mid(1, name.size() - 2);
            return name == "utf-8" || name == "utf8";
        }
    }
    return true;
}

int sequenceLength(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// How many bytes of `x` have their top bit set, when no other bit is set: each such byte becomes a 1,
// and the multiplication sums the eight bytes into the top one. Plain arithmetic, so it is as fast on
// the x86-64 baseline (which has no population-count instruction) as anywhere.
inline qsizetype topBitsSet(quint64 x) {
    return qsizetype(((x >> 7) * 0x0101010101010101ULL) >> 56);
}

// UTF-16 units of valid UTF-8: one per byte that is not a continuation byte (10xxxxxx), and one
// more per lead of a four-byte sequence (11110xxx). Eight bytes at a time: it sees every byte of a
// list.
qsizetype utf16Units(const char* data, qsizetype size) {
    constexpr quint64 highBits = 0x8080808080808080ULL;
    qsizetype continuation = 0, fourByteLeads = 0;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 x;
        std::memcpy(&x, data + i, 8);
        // Shifting moves each byte's lower bits up to its own top bit (what crosses into the
        // next byte lands below its top bit and is masked away).
        continuation += topBitsSet(x & ~(x << 1) & highBits);
        fourByteLeads += topBitsSet(x & (x << 1) & (x << 2) & (x << 3) & highBits);
    }
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        continuation += (c & 0xC0) == 0x80;
        fourByteLeads += c >= 0xF0;
    }
    return size - continuation + fourByteLeads;
}

} // namespace

struct BodyReader::Inflater {
    z_stream zs{};
    bool open = false;
    ~Inflater() {
        if (open)
            inflateEnd(&zs);
    }
};

BodyReader::BodyReader(qint64 maxBytes, std::shared_ptr<ListStream> stream)
    : _maxBytes(maxBytes), _stream(std::move(stream)) {}

BodyReader::~BodyReader() = default;

void BodyReader::feed(QByteArrayView chunk) noexcept {
    try {
        const char* data = chunk.constData();
        qsizetype size = chunk.size();
        if (_mode == Mode::Unknown) {
            _sniff.append(data, size);
            if (_sniff.size() < 2)
                return;
            const bool magic = static_cast<unsigned char>(_sniff[0]) == 0x1F &&
                               static_cast<unsigned char>(_sniff[1]) == 0x8B;
            _mode = magic ? Mode::Gzip : Mode::Plain;
            const QByteArray first = std::move(_sniff);
            _sniff.clear();
            if (_mode == Mode::Gzip)
                _inflate(first.constData(), first.size());
            else
                _consume(first.constData(), first.size());
            return;
        }
        if (_mode == Mode::Gzip)
            _inflate(data, size);
        else
            _consume(data, size);
    } catch (...) {
        // Out of memory or similar: the whole-body path at the end decides.
        _valid = false;
        _zFailed = true;
    }
}

void BodyReader::_inflate(const char* data, qsizetype size) {
    if (_zEnded || _zFailed || _tooLarge)
        return;
    if (!_z) {
        _z = std::make_unique<Inflater>();
        if (inflateInit2(&_z->zs, 16 + MAX_WBITS) != Z_OK) {
            _zFailed = true;
            return;
        }
        _z->open = true;
    }
    z_stream& zs = _z->zs;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs.avail_in = static_cast<uInt>(size);
    while (zs.avail_in > 0 || zs.avail_out == 0) {
        const qsizetype before = _inflated.size();
        if (_inflated.capacity() < before + inflateChunk) {
            // A list inflates to tens of megabytes. Reserving room for one at once keeps the UI
            // thread from copying it at every doubling; pages nobody writes cost no memory, and
            // beyond this size the block is mapped on its own and grows without copying.
            const qsizetype listRoom = _stream && _inflated.capacity() == 0 ? listReserve : 0;
            _inflated.reserve(std::max({2 * _inflated.capacity(), before + inflateChunk, listRoom}));
        }
        _inflated.resize(before + inflateChunk);
        zs.next_out = reinterpret_cast<Bytef*>(_inflated.data() + before);
        zs.avail_out = static_cast<uInt>(inflateChunk);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = inflateChunk - static_cast<qsizetype>(zs.avail_out);
        _inflated.resize(before + produced);
        if (produced > 0)
            _consume(_inflated.constData() + before, produced);
        if (_maxBytes >= 0 && _inflated.size() > _maxBytes) {
            _tooLarge = true;
            return;
        }
        if (rc == Z_STREAM_END) {
            _zEnded = true;
            return;
        }
        if (rc != Z_OK) {
            // Z_BUF_ERROR with no input left just means "feed me more".
            if (rc == Z_BUF_ERROR && zs.avail_in == 0)
                return;
            _zFailed = true;
            return;
        }
    }
}

void BodyReader::_consume(const char* data, qsizetype size) {
    if (!_leadDone) {
        const qsizetype take = std::min<qsizetype>(3 - _lead.size(), size);
        _lead.append(data, take);
        data += take;
        size -= take;
        if (_lead.size() < 3)
            return;
        _settleLead();
    }
    if (size > 0)
        _scan(data, size);
}

void BodyReader::_settleLead() {
    _leadDone = true;
    _bom = _lead.startsWith("\xEF\xBB\xBF");
    if (!_bom && !_lead.isEmpty())
        _scan(_lead.constData(), _lead.size());
    _lead.clear();
}

void BodyReader::_scan(const char* data, qsizetype size) {
    _md5.addData(QByteArrayView(data, size));
    _chars += utf16Units(data, size);
    _validate(data, size);
    if (_stream) {
        if (_valid)
            _stream->feed(data, size);
        else
            _stream->abandon();
    }
}

void BodyReader::_validate(const char* data, qsizetype size) {
    if (!_valid)
        return;
    if (!_carry.isEmpty()) {
        const int length = sequenceLength(static_cast<unsigned char>(_carry[0]));
        const qsizetype take = std::min<qsizetype>(length - _carry.size(), size);
        _carry.append(data, take);
        data += take;
        size -= take;
        if (_carry.size() < length)
            return;
        if (!simdjson::validate_utf8(_carry.constData(), static_cast<size_t>(_carry.size()))) {
            _valid = false;
            return;
        }
        _carry.clear();
    }
    // A sequence cut by the chunk boundary waits for the next chunk.
    qsizetype end = size;
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto c = static_cast<unsigned char>(data[size - back]);
        if ((c & 0xC0) == 0x80)
            continue;
        if (c >= 0xC0 && sequenceLength(c) > back)
            end = size - back;
        break;
    }
    if (!simdjson::validate_utf8(data, static_cast<size_t>(end))) {
        _valid = false;
        return;
    }
    _carry.append(data + end, size - end);
}

XtreamClient::Body BodyReader::finish(const net::Response& response) {
    const QByteArray contentType = response.header("Content-Type");
    if (saysGzip(response)) {
        if (_mode != Mode::Gzip) {
            if (response.body.isEmpty())
                return whole(response.body, contentType);
            const auto inflated = net::gunzip(response.body);
            if (!inflated)
                throw XtreamException(AuthError::unreachable,
                                      QStringLiteral("unexpected response (damaged gzip body)"));
            if (_maxBytes >= 0 && inflated->size() > _maxBytes)
                throw net::HttpError(net::HttpError::Kind::TooLarge,
                                     QStringLiteral("answer larger than %1 bytes").arg(_maxBytes));
            return whole(*inflated, contentType);
        }
        if (_tooLarge)
            throw net::HttpError(net::HttpError::Kind::TooLarge,
                                 QStringLiteral("answer larger than %1 bytes").arg(_maxBytes));
        if (!_zEnded || _zFailed)
            throw XtreamException(AuthError::unreachable,
                                  QStringLiteral("unexpected response (damaged gzip body)"));
    } else if (_mode == Mode::Gzip) {
        // Looked like gzip but was not announced as such: take the bytes as they are.
        return whole(response.body, contentType);
    }

    if (!_leadDone)
        _settleLead();
    if (!_carry.isEmpty())
        _valid = false;
    QByteArray bytes = _mode == Mode::Gzip ? std::move(_inflated) : response.body;
    if (_bom)
        bytes.remove(0, 3);
    if (!_valid || !isUtf8Charset(contentType))
        return whole(bytes, contentType);
    return XtreamClient::Body{std::move(bytes), _md5.result().toHex(), _chars, true};
}

XtreamClient::Body BodyReader::lenient(const net::Response& response) {
    try {
        if (saysGzip(response)) {
            if (const auto inflated = net::gunzip(response.body))
                return whole(*inflated, response.header("Content-Type"));
        }
        return whole(response.body, response.header("Content-Type"));
    } catch (...) {
        return {};
    }
}

XtreamClient::Body BodyReader::whole(const QByteArray& bytes, const QByteArray& contentType) {
    const QString text = net::decodeText(bytes, contentType);
    XtreamClient::Body body;
    body.utf8 = text.toUtf8();
    body.md5 = QCryptographicHash::hash(body.utf8, QCryptographicHash::Md5).toHex();
    body.chars = text.size();
    return body;
}

struct BodyWorker::Shared {
    Shared(qint64 limit, std::shared_ptr<ListStream> listStream)
        : maxBytes(limit), stream(listStream), reader(limit, std::move(listStream)) {}

    qint64 maxBytes;
    std::shared_ptr<ListStream> stream;
    BodyReader reader;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QByteArray> inbox;
    bool finished = false;
    bool stopped = false;
    QPromise<void> done;
    std::thread worker;

    void run() {
        for (;;) {
            QByteArray chunk;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this]() { return stopped || finished || !inbox.empty(); });
                if (stopped)
                    break;
                if (inbox.empty()) {
                    // Finished and nothing left.
                    lock.unlock();
                    done.finish();
                    return;
                }
                chunk = std::move(inbox.front());
                inbox.pop_front();
            }
            reader.feed(chunk);
        }
        done.finish();
    }
};

namespace {

// The workers alive, made and ended on the interface thread only.
std::vector<BodyWorker::Shared*>& liveWorkers() {
    static std::vector<BodyWorker::Shared*> workers;
    return workers;
}

void stopAndJoin(BodyWorker::Shared& shared) {
    {
        const std::lock_guard lock(shared.mutex);
        shared.stopped = true;
        shared.inbox.clear();
    }
    shared.wake.notify_one();
    if (shared.worker.joinable())
        shared.worker.join();
}

} // namespace

BodyWorker::BodyWorker(qint64 maxBytes, std::shared_ptr<ListStream> stream)
    : _shared(std::make_shared<Shared>(maxBytes, std::move(stream))) {
    _shared->done.start();
    Shared* shared = _shared.get();
    _shared->worker = std::thread([shared]() { shared->run(); });
    liveWorkers().push_back(shared);
}

BodyWorker::~BodyWorker() {
    auto& live = liveWorkers();
    live.erase(std::remove(live.begin(), live.end(), _shared.get()), live.end());
    stopAndJoin(*_shared);
}

void BodyWorker::stopAll() {
    for (Shared* shared : liveWorkers())
        stopAndJoin(*shared);
}

void BodyWorker::feed(QByteArrayView chunk) noexcept {
    if (chunk.isEmpty())
        return;
    try {
        // A copy: the view points into a buffer the network side keeps growing.
        QByteArray bytes(chunk.constData(), chunk.size());
        bool wasEmpty = false;
        {
            const std::lock_guard lock(_shared->mutex);
            if (_shared->finished || _shared->stopped)
                return;
            wasEmpty = _shared->inbox.empty();
            _shared->inbox.push_back(std::move(bytes));
        }
        if (wasEmpty)
            _shared->wake.notify_one();
    } catch (...) {
        // Out of memory: the reader misses bytes, its result is not trusted (the whole body decides).
        const std::lock_guard lock(_shared->mutex);
        _shared->stopped = true;
    }
}

QFuture<void> BodyWorker::drained() {
    {
        const std::lock_guard lock(_shared->mutex);
        _shared->finished = true;
    }
    _shared->wake.notify_one();
    return _shared->done.future();
}

XtreamClient::Body BodyWorker::finish(const net::Response& response) {
    bool complete = false;
    {
        const std::lock_guard lock(_shared->mutex);
        complete = !_shared->stopped && _shared->inbox.empty();
    }
    if (complete)
        return _shared->reader.finish(response);
    // Some bytes never reached the worker: the whole body is read again here, and the list stream,
    // which missed them too, is not used.
    if (_shared->stream)
        _shared->stream->abandon();
    BodyReader again(_shared->maxBytes);
    again.feed(response.body);
    XtreamClient::Body body = again.finish(response);
    body.streamed = false;
    return body;
}

} // namespace xtream_detail
