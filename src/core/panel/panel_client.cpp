/*
 * Talks JSON over HTTP to a panel on behalf of this device. Calls other than the version check
 * first resolve the device, then build a query or an ordered body and pass it through `_get` or
 * `_post` to `_send`, the one place that judges an answer. Passwords that pass through are kept in
 * a process-wide set, which `scrubSecrets` uses to mask error texts and reports. Failures reach
 * the caller as exceptions, except in the two reporting functions, which swallow them.
 */
#include "core/panel/panel_client.h"

#include "core/platform/config.h"
#include "core/platform/device.h"
#include "core/platform/log.h"
#include "core/net/http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString kAppVersion = QStringLiteral("0.1.0");
const QString kOs = QStringLiteral("Windows");
// Both limits count UTF-16 units and apply after scrubbing.
constexpr qsizetype kMaxMessage = 2000;
constexpr qsizetype kMaxDetail = 8000;

// Shared by all clients in the process, so a password learnt by one is also masked in a report
// sent by another, such as the fresh client in `reportFatal`.
QSet<QString>& secrets() {
    static QSet<QString> set;
    return set;
}

// The panel reads its bodies as written, so keys go out in the order given (QJsonObject would sort them).
class OrderedBody {
public:
    // The text starts as a lone brace, so a size above 1 means a pair is already there and a comma
    // is due. Adding id 7 and then name "a" gives `{"id":7,"name":"a"`; `finish` returns a copy
    // with the closing brace. Keys are not checked for duplicates.
    OrderedBody& add(const QString& key, const QJsonValue& value) {
        if (_text.size() > 1)
            _text += ',';
        _text += encode(key) + ':' + encode(value);
        return *this;
    }
    QByteArray finish() const { return _text + '}'; }

private:
    // QJsonDocument takes only an array or object at the top, so the value is wrapped in a
    // one-element array and the brackets are cut off: `["a"]` becomes `"a"`. Qt thereby does all
    // the escaping.
    static QByteArray encode(const QJsonValue& value) {
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return wrapped.mid(1, wrapped.size() - 2);
    }
    QByteArray _text = "{";
};

// Rethrows the stored exception because that is the only way to reach its type and text.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Cuts to at most `limit` UTF-16 units without splitting a surrogate pair.
QString firstChars(const QString& text, qsizetype limit) {
    if (text.size() <= limit)
        return text;
    qsizetype n = limit;
    // With limit 2000 the last unit kept is at index 1999; if that is a high surrogate, its
    // partner at 2000 would be lost, so 1999 units are kept. The limit must be at least 1 when the
    // text is longer.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// A text field of an answer: absent or null gives nothing; any other type is a broken answer.
std::optional<QString> optionalText(const QJsonObject& answer, const QString& key) {
    const QJsonValue v = answer.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw PanelError(QStringLiteral("panel answer: \"%1\" is not a text").arg(key));
    return v.toString();
}

} // namespace

PanelClient::PanelClient(const QString& baseUrl, int timeoutMs)
    : _base(baseUrl.isEmpty() ? Config::current().panelBase : baseUrl), _timeoutMs(timeoutMs),
      _nam(std::make_unique<QNetworkAccessManager>()) {
    // Paths are joined with a slash of their own, so `base/panel//` is cut to `base/panel`.
    while (_base.endsWith(QLatin1Char('/')))
        _base.chop(1);
}

PanelClient::~PanelClient() = default;

QString PanelClient::scrubSecrets(const QString& text) {
    QString out = Log::scrub(text);
    // The set yields its values in no fixed order, hence the sort. With "abc" and "abcdef" known,
    // masking "abc" first would turn the longer one into `***def`.
    QList<QString> known = secrets().values();
    // Longest first, so a password that contains another is masked whole.
    std::sort(known.begin(), known.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : known)
        out.replace(secret, QStringLiteral("***"));
    return out;
}

void PanelClient::rememberSecret(const QString& secret) {
    // An empty entry must stay out: replacing an empty string inserts the mask around each
    // character of the text.
    if (!secret.isEmpty())
        secrets().insert(secret);
}

// From here on `scrubSecrets` has only `Log::scrub` to rely on, until passwords are remembered
// again.
void PanelClient::forgetSecrets() {
    secrets().clear();
}

// `path` serves only the log line, while `url` is what gets requested. A body is sent for POST
// alone. Returns the whole answer object, and only when its `ok` is true; time-outs, network
// failures and answers over kMaxAnswerBytes pass through as HttpError.
QCoro::Task<QJsonObject> PanelClient::_send(QByteArray method, QString path, QString url, QByteArray body) {
    net::Request request;
    request.method = method;
    request.url = QUrl(url);
    request.timeoutMs = _timeoutMs;
    request.maxBytes = kMaxAnswerBytes;
    if (method == "POST") {
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        request.body = body;
    }
    const net::Response response = co_await net::send(*_nam, std::move(request));
    // Logs the path rather than the URL, which keeps the device id in the query out of the log.
    Log::write(
        QStringLiteral("PANEL %1 %2 -> %3").arg(QString::fromLatin1(method), path).arg(response.status));

    // Exactly 200 counts as success; the body of any other status is ignored, even if it holds an
    // error text.
    if (response.status != 200)
        throw PanelError(QStringLiteral("panel %1").arg(response.status));

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    // This is a plain runtime_error, so a handler for PanelError alone does not catch it.
    if (parseError.error != QJsonParseError::NoError)
        throw std::runtime_error(
            QStringLiteral("panel answer is not JSON: %1").arg(parseError.errorString()).toStdString());
    if (doc.isObject()) {
        const QJsonObject answer = doc.object();
        const QJsonValue ok = answer.value(QStringLiteral("ok"));
        // Only the boolean true passes; 1 or "true" is treated as a failure.
        if (ok.isBool() && ok.toBool())
            co_return answer;
        const QJsonValue error = answer.value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull()) {
            // An error that is not a text is shown as compact JSON, using the same wrap and cut as
            // in `OrderedBody`: `[{"code":5}]` becomes `{"code":5}`.
            const QString text =
                error.isString()
                    ? error.toString()
                    : QString::fromUtf8(QJsonDocument(QJsonArray{error}).toJson(QJsonDocument::Compact))
                          .mid(1)
                          .chopped(1);
            // The panel may echo what it was sent; callers log this text.
            throw PanelError(scrubSecrets(text));
        }
    }
    // Reached by a top-level array, or by an object with neither a true `ok` nor an `error`.
    throw PanelError(QStringLiteral("panel error"));
}

// Keys and values are percent-encoded but the path goes in as given. The pairs a=1 and b=x+y give
// `?a=1&b=x%2By`; an unencoded plus could be read as a space.
QCoro::Task<QJsonObject> PanelClient::_get(QString path, QList<QPair<QString, QString>> query) {
    QString url = _base + QLatin1Char('/') + path;
    QChar separator = QLatin1Char('?');
    for (const auto& [key, value] : query) {
        url += separator + QString::fromLatin1(net::encodeQueryValue(key)) + QLatin1Char('=') +
               QString::fromLatin1(net::encodeQueryValue(value));
        separator = QLatin1Char('&');
    }
    co_return co_await _send("GET", path, url, {});
}

QCoro::Task<QJsonObject> PanelClient::_post(QString path, QByteArray body) {
    co_return co_await _send("POST", path, _base + QLatin1Char('/') + path, std::move(body));
}

QCoro::Task<PanelDevice> PanelClient::registerDevice() {
    const DeviceInfo device = co_await DeviceInfo::resolve();
    const QByteArray body = OrderedBody()
                                .add(QStringLiteral("device_id"), device.deviceId)
                                .add(QStringLiteral("mac"), device.mac)
                                .add(QStringLiteral("os"), kOs)
                                .add(QStringLiteral("app_version"), kAppVersion)
                                .finish();
    const QJsonObject answer = co_await _post(QStringLiteral("api/register_device.php"), body);
    const std::optional<QString> mac = optionalText(answer, QStringLiteral("mac"));
    const std::optional<QString> host = optionalText(answer, QStringLiteral("host"));
    // The value is dropped, but the call still matters: an app_name that is not a text raises
    // PanelError.
    optionalText(answer, QStringLiteral("app_name"));
    const std::optional<QString> supportUrl = optionalText(answer, QStringLiteral("support_url"));
    PanelDevice result;
    result.deviceId = device.deviceId;
    // The panel's mac takes precedence over the local one, which stays when the field is absent or
    // null. An empty text from the panel is kept as it is.
    result.mac = mac.value_or(device.mac);
    result.host = host.value_or(QString());
    // Read leniently, unlike the text fields: anything but the boolean true means not blocked.
    const QJsonValue blocked = answer.value(QStringLiteral("blocked"));
    result.blocked = blocked.isBool() && blocked.toBool();
    result.supportUrl = supportUrl.value_or(QString());
    co_return result;
}

QCoro::Task<QJsonObject> PanelClient::addPlaylist(QString name, QString password, QString username) {
    // Remembered before the request, so an error that echoes the password is already masked.
    rememberSecret(password);
    const DeviceInfo device = co_await DeviceInfo::resolve();
    const QByteArray body = OrderedBody()
                                .add(QStringLiteral("device_id"), device.deviceId)
                                .add(QStringLiteral("mac"), device.mac)
                                .add(QStringLiteral("name"), name)
                                .add(QStringLiteral("username"), username)
                                .add(QStringLiteral("password"), password)
                                .finish();
    co_return co_await _post(QStringLiteral("api/add_playlist.php"), body);
}

QCoro::Task<QList<QJsonObject>> PanelClient::listPlaylists() {
    const DeviceInfo device = co_await DeviceInfo::resolve();
    QList<QPair<QString, QString>> query;
    query.append({QString::fromLatin1("device_id"), device.deviceId});
    const QJsonObject answer = co_await _get(QStringLiteral("api/list_playlists.php"), query);
    const QJsonValue playlists = answer.value(QStringLiteral("playlists"));
    QList<QJsonObject> result;
    // A missing list means no playlists, whereas a wrong type raises.
    if (playlists.isUndefined() || playlists.isNull())
        co_return result;
    if (!playlists.isArray())
        throw PanelError(QStringLiteral("panel answer: \"playlists\" is not a list"));
    // One item that is not an object fails the whole call; no partial list is returned.
    for (const QJsonValue& item : playlists.toArray()) {
        if (!item.isObject())
            throw PanelError(QStringLiteral("panel answer: a playlist is not an object"));
        result.append(item.toObject());
    }
    // Passwords the panel hands out are remembered too, before the caller can pass them on to
    // anything that logs.
    for (const QJsonObject& item : result) {
        const QJsonValue password = item.value(QStringLiteral("password"));
        if (password.isString())
            rememberSecret(password.toString());
    }
    co_return result;
}

QCoro::Task<void> PanelClient::updatePlaylist(qint64 id, QString name, std::optional<QString> password,
                                              QString username) {
    if (password)
        rememberSecret(*password);
    const DeviceInfo device = co_await DeviceInfo::resolve();
    OrderedBody body;
    body.add(QStringLiteral("device_id"), device.deviceId)
        .add(QStringLiteral("id"), id)
        .add(QStringLiteral("name"), name)
        .add(QStringLiteral("username"), username);
    // Without a password the key is left out of the body altogether, while an empty password is
    // still sent as an empty text.
    if (password)
        body.add(QStringLiteral("password"), *password);
    // The answer's content is not needed; a refusal arrives as an exception from `_send`.
    co_await _post(QStringLiteral("api/update_playlist.php"), body.finish());
}

QCoro::Task<void> PanelClient::removePlaylist(qint64 id) {
    const DeviceInfo device = co_await DeviceInfo::resolve();
    const QByteArray body = OrderedBody()
                                .add(QStringLiteral("device_id"), device.deviceId)
                                .add(QStringLiteral("id"), id)
                                .finish();
    co_await _post(QStringLiteral("api/remove_playlist.php"), body);
}

// Needs no device identity. Absent fields become empty strings, so callers cannot tell them from
// fields sent empty.
QCoro::Task<PanelVersion> PanelClient::checkVersion() {
    const QJsonObject answer = co_await _get(QStringLiteral("api/version.php"), {});
    PanelVersion version;
    version.latestVersion = optionalText(answer, QStringLiteral("latest_version")).value_or(QString());
    version.updateUrl = optionalText(answer, QStringLiteral("update_url")).value_or(QString());
    version.notes = optionalText(answer, QStringLiteral("notes")).value_or(QString());
    co_return version;
}

QCoro::Task<void> PanelClient::reportError(QString level, QString message, std::optional<QString> detail) {
    // Resolving the device is inside the try as well, so its failure is swallowed too. Failures
    // are only logged; reporting them through this same method could go round in circles.
    try {
        const DeviceInfo device = co_await DeviceInfo::resolve();
        OrderedBody body;
        // Scrubs first and cuts second. Cutting at 2000 first could split a password lying across
        // that point, and the remaining piece would no longer match the known secret.
        body.add(QStringLiteral("device_id"), device.deviceId)
            .add(QStringLiteral("app_version"), kAppVersion)
            .add(QStringLiteral("os"), kOs)
            .add(QStringLiteral("level"), level)
            .add(QStringLiteral("message"), firstChars(scrubSecrets(message), kMaxMessage));
        if (detail && !detail->isEmpty())
            body.add(QStringLiteral("detail"), firstChars(scrubSecrets(*detail), kMaxDetail));
        co_await _post(QStringLiteral("api/report_error.php"), body.finish());
    } catch (...) {
        // Texts from HttpError have not been through `scrubSecrets` yet, so it is applied here.
        Log::write(QStringLiteral("reportError failed: ") + scrubSecrets(describe(std::current_exception())));
    }
}

// Builds a client of its own, inside the try because the constructor may read the configuration.
// The report goes out asynchronously, so an event loop must keep running until the task ends.
QCoro::Task<void> reportFatal(QString message, QString detail) {
    try {
        PanelClient client;
        // Arguments are named locals: GCC 12 loses temporaries built inside a co_await expression.
        std::optional<QString> stack;
        if (!detail.isEmpty())
            stack = detail;
        const QString level = QStringLiteral("fatal");
        co_await client.reportError(level, message, stack);
    } catch (...) {
        // A crash report must never become a crash of its own.
    }
}
