#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

// The one HTTP helper every client uses: a whole-exchange time-out, streamed bodies, raw bytes back.
namespace net {

// A request that got no HTTP answer: time-out, refused connection, unknown host, TLS failure.
class HttpError : public std::runtime_error {
public:
    enum class Kind { Timeout, Network, TooLarge };
    HttpError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), _kind(kind) {}
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    QByteArray body;
    // Bounds the whole exchange, not only silence on the line.
    int timeoutMs = 45000;
    // Larger bodies fail with HttpError(TooLarge); -1 means no limit.
    qint64 maxBytes = -1;
    // Sees each chunk as it arrives (digests, streaming inflate); the body is still collected
    // unless keepBody is false. The view is only valid during the call.
    std::function<void(QByteArrayView chunk)> onChunk;
    // False: chunks go only to onChunk and the response body stays empty (bodies of gigabytes).
    bool keepBody = true;
    // Bytes received so far and the announced length (-1 when unknown), after each chunk.
    std::function<void(qint64 received, qint64 total)> onProgress;
};

struct Response {
    int status = 0;
    QByteArray body;
    Headers headers;
    QByteArray header(const QByteArray& name) const;
};

// Sends the request; any HTTP status comes back as a Response, everything else raises HttpError.
QCoro::Task<Response> send(QNetworkAccessManager& nam, Request request);

// Body bytes to text by the charset of a Content-Type (UTF-8 when none is given; a BOM is dropped).
QString decodeText(const QByteArray& body, const QByteArray& contentType);

// Inflates a whole gzip (or zlib) body; nothing when it is damaged or truncated.
std::optional<QByteArray> gunzip(const QByteArray& compressed);

// Percent-encodes one query value: everything but unreserved characters, "+" included.
QByteArray encodeQueryValue(const QString& value);

} // namespace net
