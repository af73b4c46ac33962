/*
 * Runs one HTTP exchange as a coroutine and offers helpers for the bytes that come back. While
 * `send` is suspended, two signals drive the exchange: readyRead drains the reply through the
 * `pull` lambda, and a single-shot timer aborts it. Both leave their verdict in flags held in the
 * coroutine frame, and these are examined before Qt's own error code because an abort also looks
 * like a network failure. A last `pull` takes what is still buffered before the response is built.
 * `decodeText` and `gunzip` work on a finished body and share no state with the exchange.
 */
#include "core/net/http.h"

#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <zlib.h>

#include <memory>

namespace net {

namespace {

// Bounds both the reply's internal buffer and one chunk of a body that is not kept.
constexpr qint64 readBufferBytes = 256 * 1024;

} // namespace

// The first match wins. A missing header and one with an empty value both give an empty array.
QByteArray Response::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QCoro::Task<Response> send(QNetworkAccessManager& nam, Request request) {
    QNetworkRequest qreq(request.url);
    for (const auto& [name, value] : request.headers)
        qreq.setRawHeader(name, value);
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    // Only a GET without a body takes the short route; a GET that carries one goes out as a custom
    // request so the body is sent.
    QNetworkReply* raw = request.method == "GET" && request.body.isEmpty()
                             ? nam.get(qreq)
                             : nam.sendCustomRequest(qreq, request.method, request.body);
    // The coroutine can be resumed from inside the reply's own finished signal, so the reply must
    // outlive that emission; deleteLater leaves the deletion to the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });
    // A fast server could otherwise queue tens of megabytes for one readyRead, and taking them
    // in one go would hold the UI thread for a noticeable moment. With a bounded buffer the
    // network thread waits for us instead.
    raw->setReadBufferSize(readBufferBytes);

    bool timedOut = false;
    bool tooLarge = false;
    QByteArray body;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [&timedOut, raw]() {
        // Set before the abort, because abort emits finished and the code after the wait reads
        // this flag.
        timedOut = true;
        raw->abort();
    });
    // Reads straight into the body: a list body of tens of megabytes is neither grown chunk by
    // chunk nor copied through a fresh buffer per signal.
    qint64 received = 0;
    QByteArray scratch;
    auto total = [raw]() {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? length.toLongLong() : qint64(-1);
    };
    // Empties the reply's buffer, from readyRead and once more after the end. The limit is tested
    // before reading: with maxBytes 1000, 900 received and 200 available, 1100 is over, so
    // tooLarge is set and the 200 bytes stay unread. The caller must check the flag afterwards.
    auto pull = [&]() {
        if (!request.keepBody) {
            for (qint64 available = raw->bytesAvailable(); available > 0; available = raw->bytesAvailable()) {
                if (request.maxBytes >= 0 && received + available > request.maxBytes) {
                    tooLarge = true;
                    return;
                }
                // The scratch buffer is reused between signals, which is why the view given to
                // onChunk dies with the call.
                scratch.resize(qsizetype(std::min(available, readBufferBytes)));
                const qint64 got = raw->read(scratch.data(), scratch.size());
                if (got <= 0)
                    return;
                received += got;
                if (request.onChunk)
                    request.onChunk(QByteArrayView(scratch.constData(), qsizetype(got)));
                if (request.onProgress)
                    request.onProgress(received, total());
            }
            return;
        }
        // Reserves once, before the first bytes. A missing length reads as 0 and reserves nothing,
        // as does a length above maxBytes; an announced 1 GiB without a limit reserves only 256
        // MiB, and the body grows from there.
        if (body.isEmpty()) {
            constexpr qint64 reserveCap = 256LL * 1024 * 1024;
            const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0 && (request.maxBytes < 0 || announced <= request.maxBytes))
                body.reserve(qsizetype(std::min(announced, reserveCap)));
        }
        for (qint64 available = raw->bytesAvailable(); available > 0; available = raw->bytesAvailable()) {
            if (request.maxBytes >= 0 && body.size() + available > request.maxBytes) {
                tooLarge = true;
                return;
            }
            const qsizetype before = body.size();
            // Grows by what is available, then trims to what was read: 1000 bytes plus 500
            // available makes 1500, and a read of 300 cuts that to 1300. A failed read (-1) counts
            // as 0 and restores the old size.
            body.resize(before + qsizetype(available));
            const qint64 got = raw->read(body.data() + before, available);
            body.resize(before + qsizetype(std::max<qint64>(got, 0)));
            if (got <= 0)
                return;
            if (request.onChunk)
                request.onChunk(QByteArrayView(body.constData() + before, qsizetype(got)));
            if (request.onProgress)
                request.onProgress(body.size(), total());
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&]() {
        pull();
        if (tooLarge)
            raw->abort();
    });
    deadline.start(request.timeoutMs);

    // A reply that has already finished will not emit the signal again, so waiting for it would
    // never end.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    deadline.stop();

    // The flags come before the reply's error: after our own abort that error is
    // OperationCanceledError, which would be reported as Network below.
    if (timedOut)
        throw HttpError(HttpError::Kind::Timeout,
                        QStringLiteral("request timed out after %1 ms: %2")
                            .arg(request.timeoutMs)
                            .arg(request.url.toString()));
    if (tooLarge)
        throw HttpError(HttpError::Kind::TooLarge,
                        QStringLiteral("answer larger than %1 bytes: %2").arg(request.maxBytes).arg(request.url.toString()));

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    // A reply with a status is an HTTP answer even when Qt files it as an error (404, 500, ...),
    // unless the body itself broke off.
    const bool brokenBody = error == QNetworkReply::RemoteHostClosedError ||
                            error == QNetworkReply::OperationCanceledError ||
                            error == QNetworkReply::UnknownNetworkError ||
                            error == QNetworkReply::NetworkSessionFailedError;
    if (!status.isValid() || (error != QNetworkReply::NoError && brokenBody))
        throw HttpError(HttpError::Kind::Network, raw->errorString());

    // Takes bytes still buffered when the reply finished; the size limit holds for them too.
    pull();
    if (tooLarge)
        throw HttpError(HttpError::Kind::TooLarge,
                        QStringLiteral("answer larger than %1 bytes: %2").arg(request.maxBytes).arg(request.url.toString()));

    Response response;
    response.status = status.toInt();
    response.body = std::move(body);
    for (const auto& pair : raw->rawHeaderPairs())
        response.headers.append(pair);
    co_return response;
}

QString decodeText(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset;
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        // The name is matched in lower case but the value is cut from the original text. For
        // `text/html; charset="utf-8"` the part after 8 characters is `"utf-8"`, and dropping the
        // quotes leaves utf-8. If the parameter is repeated, the last one counts.
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    QByteArrayView bytes(body);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // A charset name Qt does not know gives an invalid decoder, and the text is then read as
        // UTF-8.
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

std::optional<QByteArray> gunzip(const QByteArray& compressed) {
    z_stream zs{};
    // 32 + MAX_WBITS: accept gzip and zlib headers alike.
    if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    QByteArray chunk(256 * 1024, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    int rc = Z_OK;
    // A full output chunk (avail_out 0) may mean zlib holds more, so the loop goes on even with no
    // input left. Truncated input runs dry with room to spare and leaves rc at Z_OK, which the
    // check after the loop turns into nothing. Empty input makes no progress and fails inside the
    // loop.
    do {
        zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
        zs.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            return std::nullopt;
        }
        // Appends only what this round produced: with 62144 of 262144 bytes still free, that is
        // 200000.
        out.append(chunk.constData(), chunk.size() - static_cast<qsizetype>(zs.avail_out));
    } while (rc != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

QByteArray encodeQueryValue(const QString& value) { return QUrl::toPercentEncoding(value); }

} // namespace net
