// A list parsed while it arrives must give exactly what the whole-body parser gives, or nothing
// (the caller then parses the whole body), however the bytes are cut.
#include "core/xtream/catalogue_parser.h"
#include "core/xtream/list_stream.h"
#include "sample_payload.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using xtream_detail::ListStream;

ParsePayload account() { return samplePayload(); }

// The reference result for one body. It throws ListSyntaxError on broken JSON, so callers that
// expect a broken body must catch that or not call it. Series leaves the switch and reaches the
// last return, which gives the function a result on every path.
EntryList wholeParse(Kind kind, const QByteArray& body) {
    ParsePayload p = account();
    p.body = body;
    switch (kind) {
    case Kind::live:
        return parseLive(p);
    case Kind::movie:
        return parseMovies(p);
    case Kind::series:
        break;
    }
    return parseSeries(p);
}

// Feeds the body in steps of chunk bytes with a shorter last step: 50 bytes with chunk 17 arrive
// as 17, 17 and 16. The chunk must be above zero or the loop would not advance. An empty body goes
// straight to finish() without one feed().
std::optional<EntryList> streamParse(Kind kind, const QByteArray& body, qsizetype chunk, qsizetype piece,
                                     const ParsePayload& meta = account()) {
    ListStream stream(kind, meta, piece);
    for (qsizetype at = 0; at < body.size(); at += chunk)
        stream.feed(body.constData() + at, std::min(chunk, body.size() - at));
    // The result comes through a future, so the test blocks here. An optional without a value
    // means the stream declined the body; an empty list inside it is a real answer.
    QFuture<std::optional<EntryList>> future = stream.finish();
    future.waitForFinished();
    return future.result();
}

// Every chunk size from byte by byte to whole, with pieces cut after every record or rarely.
void expectSameAsWhole(Kind kind, const QByteArray& body, bool streamed) {
    // The reference parse runs only where the stream should succeed, because wholeParse throws on
    // most of the bodies that the stream declines.
    const EntryList whole = streamed ? wholeParse(kind, body) : EntryList();
    // One byte more than the body puts everything into a single feed(), and still gives a positive
    // size when the body is empty.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(3), qsizetype(17), body.size() + 1}) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(40), qsizetype(1 << 20)}) {
            const std::optional<EntryList> parsed = streamParse(kind, body, std::max<qsizetype>(chunk, 1), piece);
            EXPECT_EQ(parsed.has_value(), streamed)
                << body.constData() << " chunk " << chunk << " piece " << piece;
            // The expectation above reports a mismatch without stopping, so the value must be
            // checked before it is dereferenced.
            if (parsed) {
                EXPECT_EQ(*parsed, whole) << body.constData() << " chunk " << chunk << " piece " << piece;
            }
        }
    }
}

// A file that can't be opened reads as an empty body, which the whole-body parser reports as a
// syntax error.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ListStream, WellFormedListsGiveTheWholeBodyResult) {
    const char* lists[] = {
        "[]",
        " \r\n\t[ \n ] \n",
        R"([{"stream_id":1,"name":"A","category_id":"7"},{"stream_id":2,"name":"B"},{"stream_id":3,"name":"C"}])",
        // Separators, brackets, escapes and quotes inside texts must not cut a record.
        R"([{"stream_id":1,"name":"a, b ] } [ {","category_id":9},{"stream_id":"2","name":"q\"\\\"],"}])",
        R"([{"stream_id":1,"name":"tail\\"},{"stream_id":2,"name":"\\\\"}])",
        // Nested values, scalars between records, records without ids.
        R"([ {"stream_id":1,"name":"N","category_ids":[1,[2,{"x":"]"}]],"o":{"a":[]}} , 5, "x,y", null, [1,2],)"
        R"( {"name":"no id"} , {"stream_id":4,"name":"Größe ✓ 😀","rating":"7.5","added":"1700000000"} ])",
    };
    // The samples carry stream_id and no series_id, so the series runs also compare how both
    // parsers treat records that lack the id of their kind.
    for (const char* list : lists)
        for (const Kind kind : {Kind::live, Kind::movie, Kind::series})
            expectSameAsWhole(kind, QByteArray(list), true);
}

// The stream gives nothing; the whole-body parse then decides: a broken body fails the section,
// a well-formed answer that is not a list is an empty one.
TEST(ListStream, AnythingUnusualIsLeftToTheWholeBodyParser) {
    // What the whole-body parser does with the case. The stream must give nothing for both values.
    enum Whole { raises, empty };
    const struct {
        const char* body;
        Whole whole;
    } cases[] = {
        {"", raises},
        {"   ", raises},
        {R"({"user_info":{"auth":0}})", empty},
        {"<html><body>502 Bad Gateway</body></html>", raises},
        {R"([{"stream_id":1,"name":"A"},{"stream_id":2,"name":"B"},])", raises},
        {R"([{"stream_id":1,"name":"A"},,{"stream_id":2,"name":"B"}])", raises},
        {R"([{"stream_id":1,"name":"A"},{"stream_id":2,"name":"B"})", raises},
        {R"([{"stream_id":1,"name":"A"},{"stream_id":2,"name":"B"}] trailing)", raises},
        {R"([{"stream_id":1,"name":"A"}]])", raises},
        {R"([{"stream_id":1,"name":"A"}}])", raises},
        {R"([{"stream_id":1,"name":"A"},{"stream_id":2,"name":tru}])", raises},
        {R"([{"stream_id":1,"name":"unterminated}])", raises},
        {R"([{"stream_id":1,"name":"A"} {"stream_id":2,"name":"B"}])", raises},
        {"[{\"stream_id\":1,\"name\":\"raw\x01control\"}]", raises},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // With false this checks only that the stream gives no value, at each chunk and piece
        // size. The verdict of the whole-body parser is checked separately below.
        expectSameAsWhole(Kind::movie, QByteArray(c.body), false);
        switch (c.whole) {
        case raises:
            EXPECT_THROW(wholeParse(Kind::movie, QByteArray(c.body)), ListSyntaxError);
            break;
        case empty:
            // The inner check runs inside the outer one, so an exception and a non-empty list are
            // both reported.
            EXPECT_NO_THROW(EXPECT_TRUE(wholeParse(Kind::movie, QByteArray(c.body)).isEmpty()));
            break;
        }
    }
}

TEST(ListStream, AbandonedOrDroppedStreamsEndCleanly) {
    const QByteArray body = R"([{"stream_id":1,"name":"A"},{"stream_id":2,"name":"B"}])";
    {
        ListStream stream(Kind::movie, account(), 1);
        // Twenty bytes end inside the key "name" of the first record, just after "nam", so the
        // stream is abandoned with a record half read.
        stream.feed(body.constData(), 20);
        stream.abandon();
        // Feeding after abandon() has to be harmless, and finish() must still give a future that
        // completes, here without a value.
        stream.feed(body.constData() + 20, body.size() - 20);
        QFuture<std::optional<EntryList>> future = stream.finish();
        future.waitForFinished();
        EXPECT_FALSE(future.result().has_value());
    }
    {
        // Destroyed mid-list, without finish(), while bytes are still waiting.
        ListStream stream(Kind::movie, account(), 1);
        // Each round leaves out the closing bracket, so the list never ends properly. There is no
        // expectation here: the test passes when the destructor returns without a crash or a hang.
        for (int i = 0; i < 1000; ++i)
            stream.feed(body.constData(), body.size() - 1);
    }
}

TEST(ListStream, RealProviderListsGiveTheWholeBodyResult) {
    QDirIterator it(QStringLiteral(KESTROVA_SHARED_DATA "/xtream"), {QStringLiteral("*.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int lists = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray body = readFile(path);
        // The kind is guessed from the whole path, directories included, and the first match wins:
        // "live" or "channels", then "series" or "show", otherwise movie. A wrong guess does no
        // harm to the comparison, since both parsers get the same kind.
        const Kind kind = path.contains(QStringLiteral("live")) || path.contains(QStringLiteral("channels"))
                              ? Kind::live
                          : path.contains(QStringLiteral("series")) || path.contains(QStringLiteral("show"))
                              ? Kind::series
                              : Kind::movie;
        const std::optional<EntryList> parsed = streamParse(kind, body, 4096, 16 * 1024);
        EntryList whole;
        try {
            whole = wholeParse(kind, body);
        } catch (const ListSyntaxError&) {
            // Where the whole-body parser raises, the stream must not have offered a list, or the
            // caller would accept a broken answer.
            EXPECT_FALSE(parsed.has_value()) << path.toStdString();
            continue;
        }
        if (parsed) {
            EXPECT_EQ(*parsed, whole) << path.toStdString();
            lists += whole.isEmpty() ? 0 : 1;
        } else {
            // Declining a body that parses is allowed only when the result is empty, as for an
            // object instead of a list. Declining a filled list would fail here.
            EXPECT_TRUE(whole.isEmpty()) << path.toStdString();
        }
    }
    // Without this count the test would pass on an absent data directory, where the loop never
    // runs.
    EXPECT_GT(lists, 10);
}
