#include "core/xtream/list_stream.h"

#include <QPromise>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <pthread.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace xtream_detail {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first '"' or '\\' in data[from, size), or size. Most of a list is text inside strings,
// so this is where the cutter spends its time: sixteen bytes at a time where the CPU allows.
std::size_t quoteOrBackslash(const char* data, std::size_t from, std::size_t size) {
    std::size_t i = from;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int hits =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)));
        if (hits != 0)
            return i + std::size_t(std::countr_zero(unsigned(hits)));
    }
#endif
    while (i < size && data[i] != '"' && data[i] != '\\')
        ++i;
    return i;
}

} // namespace

struct ListStream::Shared {
    ListParser parser;
    const std::size_t pieceBytes;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::string> inbox; // chunks fed and not yet taken by the worker
    bool finished = false;  // no more bytes will come
    bool stopping = false;  // the owner is going away
    std::atomic<bool> dead{false}; // the stream cannot give a result; feeding is pointless

    QPromise<std::optional<EntryList>> promise;
    std::thread worker;

    // Worker-only state: the unparsed text and where the cutter stands in it. `text[start - 1]`
    // is the byte before the first unparsed record (the list's "[" or a record-separating comma),
    // which becomes "[" while the next piece is parsed in place.
    enum class Phase { lead, list, trail };
    std::string text;
    std::size_t scanned = 0;
    std::size_t start = 0;
    std::size_t close = 0;
    Phase phase = Phase::lead;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool cut = false; // a piece has been cut at a comma, so another record must follow
    EntryList entries;

    Shared(Kind kind, const ParsePayload& account, std::size_t piece) : parser(kind, account), pieceBytes(piece) {}

    void run();
    bool take(std::vector<std::string>& into, bool& last);
    bool consume(const std::string& chunk);
    bool scan();
    bool parsePiece(std::size_t end);
    bool parseLast();
    void compact();
};

bool ListStream::Shared::take(std::vector<std::string>& into, bool& last) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return stopping || finished || !inbox.empty(); });
    if (stopping)
        return false;
    into.swap(inbox);
    last = finished;
    return true;
}

void ListStream::Shared::run() {
    std::optional<EntryList> result;
    try {
        std::vector<std::string> incoming;
        bool last = false;
        bool usable = true;
        while (take(incoming, last)) {
            for (const std::string& chunk : incoming) {
                if (!usable || dead.load(std::memory_order_relaxed)) {
                    usable = false;
                    break;
                }
                usable = consume(chunk);
            }
            incoming.clear();
            if (!usable) {
                // Keep draining until the end so the promise is settled once, at finish().
                dead.store(true, std::memory_order_relaxed);
                std::string().swap(text);
                entries = EntryList();
            }
            if (last) {
                if (usable && parseLast())
                    result = std::move(entries);
                break;
            }
        }
    } catch (...) {
        result.reset();
    }
    std::string().swap(text);
    entries = EntryList();
    promise.addResult(std::move(result));
    promise.finish();
}

// Takes one chunk in slices, so that a backlog keeps the buffer a few pieces long, reusing the
// same warm memory.
bool ListStream::Shared::consume(const std::string& chunk) {
    const std::size_t slice = 2 * pieceBytes;
    for (std::size_t at = 0; at < chunk.size(); at += slice) {
        const std::size_t n = std::min(slice, chunk.size() - at);
        // Pieces are parsed in place, so the bytes after a piece's end must be readable.
        const std::size_t need = text.size() + n + ListParser::padding();
        if (text.capacity() < need)
            text.reserve(std::max(need, 2 * text.capacity()));
        text.append(chunk, at, n);
        if (!scan())
            return false;
        compact();
    }
    return true;
}

// Walks the new bytes, tracking strings and nesting; cuts and parses a piece at the first
// record boundary after pieceBytes. False when the text cannot be a list.
bool ListStream::Shared::scan() {
    const std::size_t size = text.size();
    std::size_t i = scanned;
    while (i < size) {
        char* data = text.data();
        if (inString) {
            if (escaped) {
                escaped = false;
                ++i;
                continue;
            }
            i = quoteOrBackslash(data, i, size);
            if (i == size)
                break;
            if (data[i] == '\\')
                escaped = true;
            else
                inString = false;
            ++i;
            continue;
        }
        const char c = data[i];
        switch (phase) {
        case Phase::lead:
            if (c == '[') {
                phase = Phase::list;
                depth = 1;
                start = i + 1;
            } else if (!isBlank(c)) {
                return false;
            }
            break;
        case Phase::list:
            switch (c) {
            case '"':
                inString = true;
                break;
            case '{':
            case '[':
                ++depth;
                break;
            case '}':
            case ']':
                if (--depth == 0) {
                    close = i;
                    phase = Phase::trail;
                }
                break;
            case ',':
                if (depth == 1 && i - start >= pieceBytes) {
                    if (dead.load(std::memory_order_relaxed) || !parsePiece(i))
                        return false;
                    start = i + 1;
                    cut = true;
                }
                break;
            default:
                break;
            }
            break;
        case Phase::trail:
            if (!isBlank(c))
                return false;
            break;
        }
        ++i;
    }
    scanned = i;
    return true;
}

// Parses the records between `start` and the comma at `end`, in place: the separators on both
// sides become the brackets of a list of their own.
bool ListStream::Shared::parsePiece(std::size_t end) {
    text[start - 1] = '[';
    text[end] = ']';
    return parser.parse(text.data() + start - 1, end - start + 2, text.capacity() - (start - 1), entries) ==
           ListParser::Outcome::list;
}

bool ListStream::Shared::parseLast() {
    if (phase != Phase::trail || inString)
        return false;
    if (cut) {
        // A comma was cut after the previous record: "[a,]" is not a list, so "[]" must not pass.
        bool empty = true;
        for (std::size_t i = start; i < close && empty; ++i)
            empty = isBlank(text[i]);
        if (empty)
            return false;
    }
    text[start - 1] = '[';
    return parser.parse(text.data() + start - 1, close - start + 2, text.capacity() - (start - 1), entries) ==
           ListParser::Outcome::list;
}

// Drops the parsed bytes once they are the larger part of the buffer, so the buffer stays
// about one piece plus what is waiting, and moving the rest stays cheap.
void ListStream::Shared::compact() {
    if (phase != Phase::list || start < 2 || start - 1 < text.size() / 2)
        return;
    const std::size_t drop = start - 1;
    text.erase(0, drop);
    start -= drop;
    scanned -= drop;
}

ListStream::ListStream(Kind kind, const ParsePayload& account, qsizetype pieceBytes)
    : _shared(std::make_unique<Shared>(kind, account, std::size_t(std::max<qsizetype>(pieceBytes, 1)))) {
    _shared->promise.start();
    Shared* shared = _shared.get();
    _shared->worker = std::thread([shared] {
#ifdef Q_OS_LINUX
        pthread_setname_np(pthread_self(), "list parse");
#endif
        shared->run();
    });
}

ListStream::~ListStream() {
    {
        const std::lock_guard lock(_shared->mutex);
        _shared->stopping = true;
    }
    _shared->dead.store(true, std::memory_order_relaxed);
    _shared->wake.notify_one();
    if (_shared->worker.joinable())
        _shared->worker.join();
}

void ListStream::feed(const char* data, qsizetype size) noexcept {
    if (size <= 0 || _shared->dead.load(std::memory_order_relaxed))
        return;
    try {
        bool wasEmpty = false;
        {
            const std::lock_guard lock(_shared->mutex);
            if (_shared->finished)
                return;
            wasEmpty = _shared->inbox.empty();
            _shared->inbox.emplace_back(data, std::size_t(size));
        }
        if (wasEmpty)
            _shared->wake.notify_one();
    } catch (...) {
        abandon();
    }
}

void ListStream::abandon() noexcept { _shared->dead.store(true, std::memory_order_relaxed); }

QFuture<std::optional<EntryList>> ListStream::finish() {
    {
        const std::lock_guard lock(_shared->mutex);
        _shared->finished = true;
    }
    _shared->wake.notify_one();
    return _shared->promise.future();
}

} // namespace xtream_detail
