// Catalogue download: the three sections one after another, each parsed on a worker.
#include "core/xtream/xtream_client.h"

#include "core/platform/log.h"
#include "core/net/http.h"
#include "core/xtream/list_stream.h"

#include <QException>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <optional>

#include <array>

namespace {

// Lists are tens of megabytes; this only stops a runaway body.
constexpr qint64 maxListBytes = 1024LL * 1024 * 1024;

// Binds a section to its two API actions and to the parser that understands the list body. The
// strings are literals held by the static table below, so the raw pointers stay valid.
struct SectionActions {
    Kind kind;
    const char* categories;
    const char* list;
    EntryList (*parser)(const ParsePayload&);
};

// The row is picked by the enumerator's number and the kind field is not compared, so the rows
// must stand in the order of Kind, and a new kind needs its row at the matching place.
const SectionActions& actionsOf(Kind kind) {
    static const std::array<SectionActions, 3> table{{
        {Kind::live, "get_live_categories", "get_live_streams", &parseLive},
        {Kind::movie, "get_vod_categories", "get_vod_streams", &parseMovies},
        {Kind::series, "get_series_categories", "get_series", &parseSeries},
    }};
    return table[static_cast<size_t>(kind)];
}

// Turns a captured exception into log text by rethrowing it and letting the catch clauses sort it
// by type. XtreamException and QUnhandledException both derive from std::exception, so they must
// stay ahead of the general clause or their own text would be lost.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const XtreamException& e) {
        return e.message();
    } catch (const QUnhandledException& e) {
        // QtConcurrent wraps an exception that is not a QException in this type, so the text worth
        // logging belongs to the inner one, and the function calls itself on it.
        if (e.exception())
            return describe(e.exception());
        return QStringLiteral("unknown error");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// Does not raise for a failed request: the flag reports it and the map stays empty. Valid JSON
// that is not an array also gives an empty map, but with the flag unset. When two rows share an
// id, the later name replaces the earlier one.
QCoro::Task<XtreamClient::CategoryResult> XtreamClient::_categories(const QString& action) {
    CategoryResult result;
    try {
        const QJsonValue answer = co_await _getJson(_api(action));
        if (answer.isArray()) {
            for (const QJsonValue& element : answer.toArray()) {
                if (!element.isObject())
                    continue;
                const QJsonObject category = element.toObject();
                result.map.insert(_flex(category.value(QStringLiteral("category_id"))),
                                  _flex(category.value(QStringLiteral("category_name"))));
            }
        }
    } catch (...) {
        result.failed = true;
    }
    co_return result;
}

QCoro::Task<QHash<QString, QString>> XtreamClient::_categoryMap(const QString& action) {
    co_return (co_await _categories(action)).map;
}

// Categories are awaited before the list because ListStream is built from the payload, which must
// already hold the names when the first entries are parsed. A category failure is only recorded
// here, while a failed list request propagates to the caller.
QCoro::Task<XtreamClient::Download> XtreamClient::_download(Kind kind) {
    const SectionActions& actions = actionsOf(kind);
    CategoryResult categories = co_await _categories(QString::fromLatin1(actions.categories));
    Download download;
    download.payload.categories = std::move(categories.map);
    download.payload.base = _base;
    download.payload.username = _username;
    download.payload.password = _password;
    download.categoriesFailed = categories.failed;
    try {
        download.stream = std::make_shared<xtream_detail::ListStream>(kind, download.payload);
    } catch (const std::exception& e) {
        // No thread for it: the whole body is parsed once it is in.
        Log::write(QStringLiteral("parse while downloading unavailable: ") + QString::fromUtf8(e.what()));
    }
    const QUrl address = _api(QString::fromLatin1(actions.list));
    Body body = co_await _fetch(address, _listTimeoutMs, maxListBytes, download.stream);
    // The parse made on the way counts only if it saw the very bytes of the final body. Dropping
    // the stream here sends _parseDownload down the whole-body route.
    if (!body.streamed)
        download.stream.reset();
    download.payload.body = std::move(body.utf8);
    download.digest = QString::fromLatin1(body.md5);
    co_return download;
}

// Takes the streamed entries if there are any. A missing stream, or one whose finish() yields
// nothing, leads to a full parse of payload.body, which is why _download fills the body even when
// it was streamed.
QCoro::Task<EntryList> XtreamClient::_parseDownload(Kind kind, Download download) {
    if (download.stream) {
        QFuture<std::optional<EntryList>> future = download.stream->finish();
        std::optional<EntryList> streamed = co_await future;
        if (streamed) {
            Log::write(QStringLiteral("parsed %1 entries while downloading").arg(streamed->size()));
            co_return *std::move(streamed);
        }
    }
    // Same entries, slower: the log tells a lost fast path from a working one.
    Log::write(kindName(kind) + QStringLiteral(": parsing the whole body"));
    co_return co_await _parseWithFallback(actionsOf(kind).parser, std::move(download.payload));
}

// Tries the parser on a pool thread first and, if that raises, once more on the thread that
// resumed this coroutine, which blocks it for the whole parse. A failure of the second attempt
// goes to the caller.
QCoro::Task<EntryList> XtreamClient::_parseWithFallback(Parser parser, ParsePayload payload) {
    QString failure;
    try {
        // The worker gets its own copy of the payload (the body is shared, not duplicated).
        QFuture<EntryList> future = QtConcurrent::run([parser, payload]() { return parser(payload); });
        EntryList entries = co_await future;
        Log::write(QStringLiteral("parsed %1 entries (worker)").arg(entries.size()));
        co_return entries;
    } catch (...) {
        failure = describe(std::current_exception());
    }
    Log::write(QStringLiteral("worker parse failed (") + failure + QStringLiteral("), parsing inline"));
    EntryList entries = parser(payload);
    Log::write(QStringLiteral("parsed %1 entries (inline)").arg(entries.size()));
    co_return entries;
}

QCoro::Task<EntryList> XtreamClient::loadSection(Kind kind) {
    Download download = co_await _download(kind);
    co_return co_await _parseDownload(kind, std::move(download));
}

// A failed sign-in ends the load before any callback runs. After that each section stands alone:
// its failure is logged and reported through onSection with ok false, and the loop goes on to the
// next.
QCoro::Task<Library> XtreamClient::loadProgressive(SectionCallback onSection, DigestCallback onDigest,
                                                   PriorDigest priorDigest) {
    co_await authInfo();
    std::array<EntryList, 3> lists;
    for (const Kind kind : {Kind::live, Kind::series, Kind::movie}) {
        const QString name = kindName(kind);
        try {
            Download download = co_await _download(kind);
            if (priorDigest) {
                const std::optional<QString> prior = priorDigest(kind);
                // The digest covers the list body alone. On a match the callback gets ok true,
                // changed false and no entries, and the section's slot in the returned Library
                // stays empty, so the caller has to keep the entries it already holds.
                if (prior && *prior == download.digest) {
                    Log::write(name + QStringLiteral(": unchanged (digest match) — skipping parse"));
                    onSection(kind, {}, true, false);
                    continue;
                }
            }
            // Both values are copied out first because the download is moved into the parse on the
            // way to the entries.
            const QString digest = download.digest;
            const bool categoriesFailed = download.categoriesFailed;
            EntryList entries = co_await _parseDownload(kind, std::move(download));
            lists[static_cast<size_t>(kind)] = entries;
            // Entries parsed without their category names must be parsed again next time.
            if (categoriesFailed)
                Log::write(name + QStringLiteral(": categories unavailable, digest not kept"));
            else if (onDigest)
                onDigest(kind, digest);
            onSection(kind, entries, true, true);
        } catch (...) {
            Log::write(name + QStringLiteral(" load failed: ") + describe(std::current_exception()));
            // The callback may itself raise, and without this inner guard that would end the loop
            // and skip the remaining sections.
            try {
                onSection(kind, {}, false, false);
            } catch (...) {
                Log::write(name + QStringLiteral(" section callback failed: ") +
                           describe(std::current_exception()));
            }
        }
    }
    // The slots follow the numbers of Kind, not the order in which the loop above loads the
    // sections.
    co_return Library(lists[0], lists[1], lists[2]);
}
