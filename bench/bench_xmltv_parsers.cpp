// Which XML reader for guides: the same small guide (2,000 channels x 7 days, ~105 MB, plain) read by
// each candidate, taking what an import takes (programme attributes, title and description texts;
// channel ids and display names), without storing anything.
//   BM_ParseOwnScanner        xmltv::Parser, the project's scanner for this one format
//   BM_ParseQXmlStreamReader  Qt's pull reader (UTF-16 strings, every token)
//   BM_ParseExpat             expat's push reader with callbacks (when libexpat1-dev is present)
// Run after bench_xmltv has generated build/bench-data/guide-2000.xml.
#include "guide_generator.h"

#include "core/xmltv/xmltv_parser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#ifdef KESTROVA_HAVE_EXPAT
#include <expat.h>
#endif

#include <cstring>
#include <string>

namespace {

// Reads the whole file on the first call and hands out the same bytes afterwards. Each benchmark
// calls it ahead of its timed loop, so neither generating nor reading the file counts towards a
// parser's time.
const QByteArray& smallGuide() {
    static QByteArray bytes = [] {
        const QString dir = QStringLiteral(KESTROVA_BINARY_DIR "/bench-data");
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/guide-2000.xml");
        // The name, the channel count and the number of days match those bench_xmltv uses, so
        // either program can create the file and the other picks it up.
        if (!QFileInfo::exists(path))
            benchgen::writeGuide(path, 2000, 7, dir + QStringLiteral("/guide-2000.xml.gz"));
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    return bytes;
}

// Pieces are cut at fixed byte offsets, which can fall inside a tag, a text or a multi-byte
// character. Every reader here therefore has to carry its state from one piece to the next.
constexpr qsizetype kPiece = 256 * 1024;

// Adds up sizes without keeping any text, so that the handler costs next to nothing beside the
// parser it measures.
struct Counting : xmltv::Handler {
    qint64 programmes = 0;
    qint64 bytes = 0;
    void channel(xmltv::Channel&& c) override { bytes += qint64(c.id.size()); }
    void programme(const xmltv::Programme& p) override {
        ++programmes;
        bytes += qint64(p.title.size() + p.description.size());
    }
};

void BM_ParseOwnScanner(benchmark::State& state) {
    const QByteArray& guide = smallGuide();
    qint64 programmes = 0;
    for (auto _ : state) {
        Counting counting;
        xmltv::Parser parser(counting, "en");
        // The last piece is whatever is left: a guide of 600,000 bytes goes in as 262,144, 262,144
        // and 75,712.
        for (qsizetype at = 0; at < guide.size(); at += kPiece)
            parser.feed(std::string_view(guide.constData() + at, std::size_t(std::min(kPiece, guide.size() - at))));
        parser.finish();
        programmes = counting.programmes;
    }
    // All readers get the same bytes, so a reader that stops early shows up as a lower count here.
    state.counters["programmes"] = double(programmes);
    state.SetBytesProcessed(state.iterations() * smallGuide().size());
}
BENCHMARK(BM_ParseOwnScanner)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseQXmlStreamReader(benchmark::State& state) {
    const QByteArray& guide = smallGuide();
    qint64 programmes = 0;
    for (auto _ : state) {
        QXmlStreamReader reader;
        programmes = 0;
        qint64 bytes = 0;
        // A text token does not say which element it belongs to, so the last start tag's name is
        // remembered. It lives outside the piece loop because a title's tag can end one piece and
        // its text begin the next.
        QString element;
        // A guide of exactly 524,288 bytes gives passes at 0, 262,144 and 524,288; the last one
        // adds no data.
        for (qsizetype at = 0; at <= guide.size(); at += kPiece) {
            if (at < guide.size())
                reader.addData(guide.mid(at, kPiece));
            // The reader reports its end whenever the added data runs out. The next addData() lets
            // it go on from where it stopped.
            while (!reader.atEnd()) {
                const QXmlStreamReader::TokenType token = reader.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    // name() is only a view into the reader and would not outlast the next token,
                    // hence the copy.
                    element = reader.name().toString();
                    if (element == u"programme") {
                        const QXmlStreamAttributes a = reader.attributes();
                        bytes += a.value(QLatin1String("start")).size() + a.value(QLatin1String("stop")).size() + a.value(QLatin1String("channel")).size();
                        ++programmes;
                    } else if (element == u"channel") {
                        bytes += reader.attributes().value(QLatin1String("id")).size();
                    }
                } else if (token == QXmlStreamReader::Characters &&
                           (element == u"title" || element == u"desc" || element == u"display-name")) {
                    bytes += reader.text().size();
                } else if (token == QXmlStreamReader::Invalid) {
                    // Leaves the token loop only; the check below tells a piece that ran out from
                    // a real error.
                    break;
                }
            }
            // A premature end is normal between pieces. Any other error cannot be mended by more
            // data and ends the run.
            if (reader.error() != QXmlStreamReader::NoError &&
                reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                break;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["programmes"] = double(programmes);
    state.SetBytesProcessed(state.iterations() * smallGuide().size());
}
BENCHMARK(BM_ParseQXmlStreamReader)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef KESTROVA_HAVE_EXPAT
// Reached through expat's user data pointer, since its callbacks are plain C functions and the
// lambdas below can capture nothing.
struct ExpatState {
    qint64 programmes = 0;
    qint64 bytes = 0;
    bool inText = false;
    std::string text;
};

void BM_ParseExpat(benchmark::State& state) {
    const QByteArray& guide = smallGuide();
    qint64 programmes = 0;
    for (auto _ : state) {
        ExpatState s;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &s);
        XML_SetElementHandler(
            parser,
            [](void* data, const XML_Char* name, const XML_Char** attributes) {
                auto* st = static_cast<ExpatState*>(data);
                if (std::strcmp(name, "programme") == 0) {
                    ++st->programmes;
                    // expat passes names and values in turn, closed by a null pointer, so the
                    // values sit at the odd indexes.
                    for (int i = 0; attributes[i]; i += 2)
                        st->bytes += qint64(std::strlen(attributes[i + 1]));
                } else if (std::strcmp(name, "channel") == 0) {
                    for (int i = 0; attributes[i]; i += 2)
                        st->bytes += qint64(std::strlen(attributes[i + 1]));
                }
                st->inText = std::strcmp(name, "title") == 0 || std::strcmp(name, "desc") == 0 ||
                             std::strcmp(name, "display-name") == 0;
                st->text.clear();
            },
            [](void* data, const XML_Char*) {
                auto* st = static_cast<ExpatState*>(data);
                st->bytes += qint64(st->text.size());
                st->inText = false;
            });
        // The text comes without a closing zero, and one title may arrive in several calls, so
        // each part is appended by its length.
        XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
            auto* st = static_cast<ExpatState*>(data);
            if (st->inText)
                st->text.append(text, std::size_t(length));
        });
        for (qsizetype at = 0; at < guide.size(); at += kPiece) {
            const qsizetype n = std::min(kPiece, guide.size() - at);
            // The last argument is true for the final piece only; expat needs it to finish the
            // document.
            XML_Parse(parser, guide.constData() + at, int(n), at + n >= guide.size());
        }
        XML_ParserFree(parser);
        programmes = s.programmes;
        benchmark::DoNotOptimize(s.bytes);
    }
    state.counters["programmes"] = double(programmes);
    state.SetBytesProcessed(state.iterations() * smallGuide().size());
}
BENCHMARK(BM_ParseExpat)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace

