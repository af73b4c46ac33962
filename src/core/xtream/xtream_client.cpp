/*
 * Sends requests to a player API and turns the answers into checked values. A call builds its
 * address with _api, and _fetch downloads and decodes the body, on a worker thread if a list
 * stream is given; _getJsonBytes then parses it and _flex evens out fields whose JSON type varies.
 * The requests share one network manager, whose absence marks the client as closed, so close()
 * both aborts running requests and makes later ones fail. Failures travel as exceptions:
 * XtreamException for answers judged here, others passed through from below.
 */
#include "core/xtream/xtream_client.h"

#include "core/platform/log.h"
#include "core/net/http.h"
#include "core/xtream/xtream_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace {

// Small answers (sign-in, details, guide) never come near this; it only stops runaway bodies.
constexpr qint64 maxAnswerBytes = 64LL * 1024 * 1024;

// Names a request in the log by its action alone, which keeps the user name and password in the
// query out of it. A sign-in carries no action and is shown as "auth".
QString requestTag(const QUrl& address) {
    const QString action = QUrlQuery(address).queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
    return action.isEmpty() ? QStringLiteral("auth") : action;
}

// Deletion waits for the event loop, so the manager still exists for any of its own code that is
// on the stack when the pointer is released.
void deleteManager(QNetworkAccessManager* nam) {
    if (nam)
        nam->deleteLater();
}

} // namespace

// Trailing slashes are cut because paths are appended with a leading one: "host//" becomes "host",
// and "/player_api.php" then joins with a single slash.
XtreamClient::XtreamClient(const QString& base, const QString& username, const QString& password,
                           int requestTimeoutMs, int listTimeoutMs)
    : _base(QString(base).remove(QRegularExpression(QStringLiteral("/+$")))), _username(username),
      _password(password), _requestTimeoutMs(requestTimeoutMs), _listTimeoutMs(listTimeoutMs),
      _nam(new QNetworkAccessManager(), &deleteManager) {}

XtreamClient::~XtreamClient() {
    close();
}

// Can be called repeatedly: the first call empties _nam and later ones return at once. The
// destructor relies on this after an explicit close.
void XtreamClient::close() {
    if (!_nam)
        return;
    // Release the manager first so that coroutines resumed by the aborts cannot start new requests.
    auto nam = std::move(_nam);
    _nam.reset();
    // Replies are children of their manager by default, which is how the running ones are found.
    // The local pointer keeps the manager alive until the loop is over.
    for (QNetworkReply* reply : nam->findChildren<QNetworkReply*>())
        reply->abort();
}

// Keys and values are percent-encoded one by one and joined as bytes, then read back with
// fromEncoded, so that an "&" inside a password stays part of the value and existing escapes are
// not encoded again. An empty action is left out, which makes the request a sign-in.
QUrl XtreamClient::_api(const QString& action, const QList<QPair<QString, QString>>& extra) const {
    QByteArray query =
        "username=" + net::encodeQueryValue(_username) + "&password=" + net::encodeQueryValue(_password);
    if (!action.isEmpty())
        query += "&action=" + net::encodeQueryValue(action);
    for (const auto& [key, value] : extra)
        query += '&' + net::encodeQueryValue(key) + '=' + net::encodeQueryValue(value);
    return QUrl::fromEncoded(QUrl(_base + QStringLiteral("/player_api.php")).toEncoded() + '?' + query);
}

// Runs one request from start to decoded body. Chunks go to a BodyWorker or a BodyReader while
// they arrive, and finish() delivers the result once the answer is complete. Any status but 200
// raises XtreamException with kind unreachable; transport errors are logged and passed on.
QCoro::Task<XtreamClient::Body> XtreamClient::_fetch(const QUrl& address, int timeoutMs, qint64 maxBytes,
                                                     std::shared_ptr<xtream_detail::ListStream> stream) {
    const QString tag = requestTag(address);
    if (!_nam) {
        Log::write(QStringLiteral("GET ") + tag + QStringLiteral(" FAILED: client closed"));
        throw net::HttpError(net::HttpError::Kind::Network, QStringLiteral("client closed"));
    }
    // A list is read on a worker while it arrives; any other answer is small enough to read here.
    std::shared_ptr<xtream_detail::BodyWorker> worker;
    if (stream) {
        try {
            worker = std::make_shared<xtream_detail::BodyWorker>(maxBytes, stream);
        } catch (const std::exception& e) {
            Log::write(QStringLiteral("list reader thread unavailable: ") + QString::fromUtf8(e.what()));
        }
    }
    // The worker was handed a copy of the stream, so if its thread could not be started the stream
    // is still here for the reader. Parsing on the way then still works, with the decoding done on
    // the receiving thread.
    std::shared_ptr<xtream_detail::BodyReader> reader;
    if (!worker)
        reader = std::make_shared<xtream_detail::BodyReader>(maxBytes, std::move(stream));
    net::Request request;
    request.url = address;
    request.headers = {
        {"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/124.0 Safari/537.36"},
        {"Accept", "application/json, */*"},
        {"Accept-Encoding", "gzip"},
    };
    request.timeoutMs = timeoutMs;
    request.maxBytes = maxBytes;
    // The callback shares ownership of its reader with this coroutine, so the reader lives as long
    // as either of them needs it.
    if (worker)
        request.onChunk = [worker](QByteArrayView chunk) { worker->feed(chunk); };
    else
        request.onChunk = [reader](QByteArrayView chunk) { reader->feed(chunk); };

    net::Response response;
    try {
        response = co_await net::send(*_nam, std::move(request));
    } catch (const std::exception& e) {
        Log::write(QStringLiteral("GET ") + tag + QStringLiteral(" FAILED: ") + QString::fromUtf8(e.what()));
        throw;
    }

    // The error page is decoded only to log its length; the tolerant decoder is used so that a
    // broken page cannot hide the HTTP status.
    if (response.status != 200) {
        const Body page = xtream_detail::BodyReader::lenient(response);
        Log::write(
            QStringLiteral("GET %1 -> HTTP %2, %3 bytes").arg(tag).arg(response.status).arg(page.chars));
        throw XtreamException(AuthError::unreachable,
                              QStringLiteral("panel returned HTTP %1").arg(response.status));
    }
    // The last chunks may still wait in the worker's inbox when the response is complete, and
    // finish() may be called only after they have been read.
    if (worker) {
        QFuture<void> drained = worker->drained();
        co_await drained;
    }
    Body body;
    try {
        body = worker ? worker->finish(response) : reader->finish(response);
    } catch (const XtreamException& e) {
        Log::write(QStringLiteral("GET %1 -> HTTP 200, ").arg(tag) + e.message());
        throw;
    } catch (const std::exception& e) {
        Log::write(QStringLiteral("GET ") + tag + QStringLiteral(" FAILED: ") + QString::fromUtf8(e.what()));
        throw;
    }
    Log::write(QStringLiteral("GET %1 -> HTTP 200, %2 bytes").arg(tag).arg(body.chars));
    co_return body;
}

// A negative timeout, the default argument, selects the client's request timeout.
QCoro::Task<QString> XtreamClient::_getBody(const QUrl& address, int timeoutMs) {
    const Body body = co_await _fetch(address, timeoutMs < 0 ? _requestTimeoutMs : timeoutMs, maxAnswerBytes);
    co_return QString::fromUtf8(body.utf8);
}

// Fills raw, if given, before parsing, so the caller has the decoded bytes even when the parse
// raises. The bytes keep details that QJsonObject loses, such as the order of keys.
QCoro::Task<QJsonValue> XtreamClient::_getJsonBytes(const QUrl& address, QByteArray* raw) {
    const Body body = co_await _fetch(address, _requestTimeoutMs, maxAnswerBytes);
    if (raw)
        *raw = body.utf8;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body.utf8, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isArray())
            co_return QJsonValue(document.array());
        co_return QJsonValue(document.object());
    }
    // A bare scalar ("false", "null", a number) is valid JSON too.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body.utf8 + "]", &error);
    // Exactly one element is required. "false" becomes "[false]" and passes, an empty body becomes
    // "[]" and fails, and "1,2" becomes a list of two and fails as well.
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        co_return wrapped.array().at(0);
    throw XtreamException(AuthError::unreachable,
                          QStringLiteral("unexpected response (not valid Xtream JSON)"));
}

QCoro::Task<QJsonValue> XtreamClient::_getJson(const QUrl& address) {
    co_return co_await _getJsonBytes(address, nullptr);
}

// Only an answer with a user_info object and an accepted auth field gets as far as the status
// check; anything else that parses ends as invalidCredentials. Network and parse failures keep
// their own exceptions, so callers can tell a refused sign-in from an unreachable panel.
QCoro::Task<AuthInfo> XtreamClient::authInfo() {
    const QJsonValue answer = co_await _getJson(_api(QString()));
    const QJsonValue userInfo =
        answer.isObject() ? answer.toObject().value(QStringLiteral("user_info")) : QJsonValue();
    if (userInfo.isObject()) {
        const QJsonObject info = userInfo.toObject();
        const QString auth = _flex(info.value(QStringLiteral("auth")));
        // _flex gives the same text for the number 0 and the string "0", and empty text for a
        // missing field, so these cases are all refused here.
        if (auth != QStringLiteral("0") && !auth.isEmpty()) {
            const QString status = _flex(info.value(QStringLiteral("status"))).toLower();
            if (status == QStringLiteral("expired"))
                throw XtreamException(AuthError::expired, QStringLiteral("this account has expired"));
            if (status == QStringLiteral("banned") || status == QStringLiteral("disabled"))
                throw XtreamException(AuthError::banned,
                                      QStringLiteral("this account is banned or disabled"));
            AuthInfo result;
            // The text is fixed and does not repeat what the panel sent: whatever was not rejected
            // above counts as active.
            result.status = QStringLiteral("active");
            result.expDate = _flex(info.value(QStringLiteral("exp_date")));
            result.isTrial = _flex(info.value(QStringLiteral("is_trial"))) == QStringLiteral("1");
            result.activeCons = _flex(info.value(QStringLiteral("active_cons")));
            result.maxConnections = _flex(info.value(QStringLiteral("max_connections")));
            co_return result;
        }
    }
    throw XtreamException(AuthError::invalidCredentials, QStringLiteral("invalid username or password"));
}

// Gives one text form to fields that may come as a number or a string, so 42 and "42" both yield
// "42". Null and missing values give an empty string, which callers use as their test for absence.
QString XtreamClient::_flex(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const QVariant variant = value.toVariant();
        // Integers are taken as 64-bit values, because going through double would round large ids
        // beyond 2^53.
        if (variant.typeId() == QMetaType::LongLong)
            return QString::number(variant.toLongLong());
        const double number = value.toDouble();
        // Whole numbers are printed without exponent or fraction. The bound lies just under 2^53
        // (about 9.007e15), so the cast is exact and cannot overflow; 7.5 fails the test and is
        // printed below in the shortest form that reads back as the same number.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}
