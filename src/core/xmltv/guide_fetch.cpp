/*
 * Fetches a guide over HTTP on a short-lived worker thread and parses the body while it arrives.
 * fetchGuide() starts the thread, runs download() on its event loop and awaits the result through
 * a promise, while each chunk goes straight into a GuideImport. Failures inside download() travel
 * back as text in Outcome and become a FetchError on the caller's side.
 */
#include "core/xmltv/guide_fetch.h"

#include "core/net/http.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>

#include <atomic>

namespace xmltv {
namespace {

struct Outcome {
    std::shared_ptr<ParsedGuide> guide;
    QString error;
};

QCoro::Task<Outcome> download(FetchOptions options, QObject* caller) {
    Outcome outcome;
    const QString where = displayAddress(options.url);
    try {
        GuideImport import(options.language.toStdString(), options.spillDirectory, options.keepAfter);
        QNetworkAccessManager nam;
        net::Request request;
        request.url = options.url;
        request.timeoutMs = options.timeoutMs;
        request.maxBytes = options.maxBytes;
        request.keepBody = false;
        request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("KestrovaPlayer/1.0")));
        // Unpacking is ours, by the body's first bytes; Qt's own would hide them.
        request.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip")));
        std::optional<std::string> failure;
        int status = 0;
        qint64 reported = 0;
        // Error pages are read as guides too, but what they say is only the status.
        request.onChunk = [&](QByteArrayView chunk) {
            if (failure || (status != 0 && status != 200))
                return;
            try {
                import.feed(std::string_view(chunk.data(), std::size_t(chunk.size())));
            } catch (const std::exception& e) {
                // Kept instead of thrown, since this runs inside net::send's callback; later
                // chunks are then ignored and the reason is raised once the exchange is over.
                failure = e.what();
            }
        };
        if (options.onProgress) {
            request.onProgress = [&, progress = options.onProgress](qint64 received, qint64 total) {
                // With nothing reported yet, 100 KiB is passed over and 300 KiB is reported; the
                // next report then needs at least 556 KiB. The last bytes of a download may thus
                // go unreported.
                if (received - reported < 256 * 1024)
                    return;
                reported = received;
                QMetaObject::invokeMethod(caller, [progress, received, total]() { progress(received, total); });
            };
        }
        const net::Response response = co_await net::send(nam, request);
        status = response.status;
        // Checked before failure: a 404 page that also fails to parse is reported as HTTP 404, not
        // as a damaged guide.
        if (response.status != 200)
            throw FetchError(QStringLiteral("HTTP %1 from %2").arg(response.status).arg(where).toStdString());
        if (failure)
            throw FetchError(QStringLiteral("%1 (%2)").arg(QString::fromStdString(*failure), where).toStdString());
        outcome.guide = import.finish();
    } catch (const net::HttpError& e) {
        outcome.error = QString::fromUtf8(e.what()).replace(options.url.toString(), where);
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
        if (!outcome.error.contains(where))
            outcome.error += QStringLiteral(" (%1)").arg(where);
    }
    co_return outcome;
}

} // namespace

QString displayAddress(const QUrl& url) { return url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo); }

QCoro::Task<std::shared_ptr<ParsedGuide>> fetchGuide(FetchOptions options) {
    const QString scheme = options.url.scheme();
    if (!options.url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        throw FetchError(QStringLiteral("not a web address: %1").arg(displayAddress(options.url)).toStdString());
    // The status may arrive after the first chunks of the body; the error page is then parsed
    // for nothing, which is harmless.
    auto caller = std::make_unique<QObject>();
    QThread worker;
    worker.setObjectName(QStringLiteral("kestrova-guide"));
    // Belongs to the worker thread, so what is invoked on it runs there. download() thus creates
    // its QNetworkAccessManager on the thread that uses it, as Qt demands.
    auto context = new QObject;
    context->moveToThread(&worker);
    QObject::connect(&worker, &QThread::finished, context, &QObject::deleteLater);
    worker.start();
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QObject* callerPtr = caller.get();
    QMetaObject::invokeMethod(context, [promise, options, callerPtr]() {
        // Takes what it needs as parameters, which live in the coroutine frame: the lambdas and
        // their captures are gone while the download is still suspended.
        auto run = [](std::shared_ptr<QPromise<Outcome>> p, FetchOptions o, QObject* c) -> QCoro::Task<void> {
            Outcome result = co_await download(std::move(o), c);
            p->addResult(std::move(result));
            p->finish();
        };
        // The task runs on this thread's event loop and frees itself at its end.
        [[maybe_unused]] auto task = run(promise, options, callerPtr);
    });
    Outcome outcome = co_await future;
    // A QThread must not be destroyed while it runs, so it is joined before the throw or the
    // return below.
    worker.quit();
    worker.wait();
    if (!outcome.guide)
        throw FetchError(outcome.error.toStdString());
    co_return outcome.guide;
}

} // namespace xmltv
