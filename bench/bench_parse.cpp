// Catalogue list parsing: parse + map of a 100,000-film list against a floor that only walks every
// field of every record with simdjson on-demand, and the heap cost of the parsed entries.
//
// Heap bytes are counted by interposing malloc and friends in this program (glibc): every block
// is charged its malloc_usable_size, so the figures include allocator rounding but not the 8-byte
// chunk headers; mallinfo2() is reported beside them as a cross-check with headers included.
#include "catalogue_generator.h"

#include "core/xtream/catalogue_parser.h"
#include "core/xtream/list_stream.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>

extern "C" {
// The allocator's own entry points in glibc. The replacements below must go through these, since a
// plain malloc call there would land in the replacement again.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Usable bytes in live blocks, and the highest total since a benchmark last stored a new starting
// level in heapPeak. Both are constant-initialised, so they already work for allocations made
// before main.
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void charge(void* block) {
    if (!block)
        return;
    // fetch_add returns the total before the addition, so the size is added once more to get the
    // new one: with 1000 bytes held and a block of 24, heapNow becomes 1024 and so does now.
    const long long now = heapNow.fetch_add(static_cast<long long>(malloc_usable_size(block))) +
                          static_cast<long long>(malloc_usable_size(block));
    long long peak = heapPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak with the value another thread stored, so the loop ends either
    // when this total is written or when a total at least as high is already there.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

// Must run while the block is still allocated, because its size is read from the block itself.
void refund(void* block) {
    if (block)
        heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(block)));
}

} // namespace

extern "C" {
void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    charge(block);
    return block;
}
void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    charge(block);
    return block;
}
// The old block is refunded first, since after the call it may no longer exist to be measured.
// Three outcomes follow: a returned block is charged; a null for a non-zero size means the request
// failed and the old block is still held, so it is charged again; a null for size zero leaves
// nothing to charge.
void* realloc(void* block, size_t size) {
    refund(block);
    void* moved = __libc_realloc(block, size);
    charge(moved ? moved : (size ? block : nullptr));
    return moved;
}
void free(void* block) {
    refund(block);
    __libc_free(block);
}
void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    charge(block);
    return block;
}
// Goes through the replacement above, which does the charging; charging here as well would count
// the block twice.
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    *out = memalign(alignment, size);
    // This call reports failure by its return value and not through errno.
    return *out ? 0 : ENOMEM;
}
}

namespace {

constexpr int filmCount = 100000;

ParsePayload filmPayload() {
    // Generated once and then shared: copying a QByteArray copies a reference, so each payload
    // points at the same bytes as long as nobody writes to them.
    static const QByteArray body = benchgen::vodStreamsJson(filmCount);
    ParsePayload payload;
    payload.body = body;
    payload.base = QStringLiteral("http://line.kestrova-demo.example:8080");
    payload.username = QStringLiteral("demo_user");
    payload.password = QStringLiteral("s3cretPass");
    return payload;
}

// Maps category id to name for the parser's payload. A document that is not an array gives an
// empty map, a record without both texts is skipped, and a repeated id keeps the last name.
QHash<QString, QString> categoriesOf(Kind kind) {
    namespace od = simdjson::ondemand;
    QHash<QString, QString> map;
    od::parser parser;
    const QByteArray json = benchgen::categoriesJson(kind);
    const simdjson::padded_string padded(json.constData(), std::size_t(json.size()));
    od::document document;
    od::array items;
    // get() returns an error code, where non-zero means failure, so the chain stops at the first
    // step that fails.
    if (parser.iterate(padded).get(document) || document.get_array().get(items))
        return map;
    for (auto item : items) {
        od::object object;
        std::string_view id, name;
        if (item.get_object().get(object) || object["category_id"].get_string().get(id) ||
            object["category_name"].get_string().get(name))
            continue;
        // The views point into the parser's buffers, so the texts are copied into QStrings before
        // the parser goes.
        map.insert(QString::fromUtf8(id.data(), qsizetype(id.size())),
                   QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    return map;
}

// The floor: a padded copy and one pass that touches every value of every record.
std::size_t walkEveryField(const QByteArray& body) {
    namespace od = simdjson::ondemand;
    const simdjson::padded_string json(body.constData(), std::size_t(body.size()));
    od::parser parser;
    od::document document;
    od::array list;
    if (parser.iterate(json).get(document) || document.get_array().get(list))
        return 0;
    std::size_t touched = 0;
    for (auto element : list) {
        od::object record;
        if (element.get_object().get(record))
            continue;
        // On-demand parsing moves forward through the text, so each value is consumed here before
        // the next field is read. An element that is not an object is skipped, while an error
        // within a record ends the walk with the sum so far.
        for (auto member : record) {
            od::field field;
            if (std::move(member).get(field))
                return touched;
            od::value& value = field.value();
            od::json_type type;
            if (value.type().get(type))
                return touched;
            std::string_view text;
            od::array array;
            od::object object;
            // Strings are unescaped, but numbers, booleans and nulls are only taken as raw tokens,
            // and nested arrays and objects as raw text, which keeps the walk cheaper than a real
            // mapping.
            switch (type) {
            case od::json_type::string:
                if (!value.get_string().get(text))
                    touched += text.size();
                break;
            case od::json_type::number:
            case od::json_type::boolean:
            case od::json_type::null:
                touched += value.raw_json_token().size();
                break;
            case od::json_type::array:
                if (!value.get_array().get(array) && !array.raw_json().get(text))
                    touched += text.size();
                break;
            case od::json_type::object:
                if (!value.get_object().get(object) && !object.raw_json().get(text))
                    touched += text.size();
                break;
            }
        }
    }
    return touched;
}

void BM_WalkFilmFields(benchmark::State& state) {
    const ParsePayload payload = filmPayload();
    for (auto _ : state)
        benchmark::DoNotOptimize(walkEveryField(payload.body));
    state.SetBytesProcessed(state.iterations() * payload.body.size());
    state.SetItemsProcessed(state.iterations() * filmCount);
}
BENCHMARK(BM_WalkFilmFields)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ParseFilms(benchmark::State& state) {
    ParsePayload payload = filmPayload();
    // Prepared before the loop, so the category lookup table costs the measured parse nothing to
    // build.
    payload.categories = categoriesOf(Kind::movie);
    for (auto _ : state) {
        const EntryList entries = parseMovies(payload);
        if (entries.size() != filmCount)
            state.SkipWithError("wrong entry count");
    }
    state.SetBytesProcessed(state.iterations() * payload.body.size());
    state.SetItemsProcessed(state.iterations() * filmCount);
    state.counters["body_MB"] = double(payload.body.size()) / 1e6;
}
BENCHMARK(BM_ParseFilms)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Heap held by the parsed catalogue per entry, and the peak while the film list is parsed.
void BM_CatalogueMemory(benchmark::State& state) {
    ParsePayload live, films, series;
    live.body = benchgen::liveStreamsJson(20000);
    live.categories = categoriesOf(Kind::live);
    films = filmPayload();
    films.categories = categoriesOf(Kind::movie);
    series.body = benchgen::seriesJson(15000);
    series.categories = categoriesOf(Kind::series);
    for (ParsePayload* p : {&live, &series}) {
        p->base = films.base;
        p->username = films.username;
        p->password = films.password;
    }
    for (auto _ : state) {
        // Taken after the payloads are complete, so the bodies and category maps are not part of
        // what is charged to the entries.
        const long long before = heapNow.load();
        const std::size_t arenaBefore = mallinfo2().uordblks;
        heapPeak.store(before);
        // Starts without films, so that their parse can be measured by itself on top of the live
        // and series entries.
        Library library(parseLive(live), {}, parseSeries(series));
        const long long afterSmall = heapNow.load();
        // Restarts the peak from the present level. If 10 MB are held here and the parse climbs to
        // 60 MB, film_parse_peak_MB is 50.
        heapPeak.store(afterSmall);
        library = library.with(Kind::movie, parseMovies(films));
        const long long filmPeak = heapPeak.load() - afterSmall;
        // Read after the statement above has released its temporaries, so it covers the finished
        // library and not the working memory of the parse.
        const long long held = heapNow.load() - before;
        const double arenaHeld = double(mallinfo2().uordblks - arenaBefore);
        const double count = double(library.live().size() + library.movies().size() + library.series().size());
        state.counters["entries"] = count;
        state.counters["bytes_per_entry"] = double(held) / count;
        state.counters["bytes_per_entry_mallinfo"] = arenaHeld / count;
        state.counters["film_parse_peak_MB"] = double(filmPeak) / 1e6;
        state.counters["film_entries_MB"] = double(heapNow.load() - afterSmall) / 1e6;
        state.counters["film_body_MB"] = double(films.body.size()) / 1e6;

        // Reading every address and id builds their QStrings; this is the cost after that.
        for (int k = 0; k < 3; ++k)
            for (const Entry& e : library.of(Kind(k))) {
                // Adding up the sizes makes each getter run, and DoNotOptimize keeps the compiler
                // from dropping the calls.
                benchmark::DoNotOptimize(e.url().size() + e.logo().size() + e.tvgId().size() +
                                         e.seriesId().size() + e.streamId().size());
            }
        state.counters["bytes_per_entry_all_read"] = double(heapNow.load() - before) / count;

        // The same list parsed while it arrives, as the client does: pieces instead of one tree.
        const long long beforeStream = heapNow.load();
        // The library from above is still held, so it belongs to the starting level and only what
        // the stream adds shows in the peak.
        heapPeak.store(beforeStream);
        {
            xtream_detail::ListStream stream(Kind::movie, films);
            constexpr qsizetype chunk = 64 * 1024;
            // The last piece is cut to what remains: a body of 150,000 bytes would go in as
            // 65,536, 65,536 and 18,928.
            for (qsizetype at = 0; at < films.body.size(); at += chunk)
                stream.feed(films.body.constData() + at, std::min(chunk, films.body.size() - at));
            QFuture<std::optional<EntryList>> future = stream.finish();
            // The peak may only be read once the parse has ended, otherwise it would miss the work
            // still running.
            future.waitForFinished();
            // The empty optional is tested first, because reading a size through it would be
            // undefined.
            if (!future.result() || future.result()->size() != library.movies().size())
                state.SkipWithError("the streamed parse differs");
        }
        // Less the entries themselves, which the whole-body figure above leaves out as well.
        state.counters["film_stream_peak_MB"] =
            double(heapPeak.load() - beforeStream) / 1e6 - state.counters["film_entries_MB"];
    }
}
// The counters are assigned and not summed, so a further pass would only overwrite them.
BENCHMARK(BM_CatalogueMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
