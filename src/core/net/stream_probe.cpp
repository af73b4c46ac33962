/*
 * Learns the status of an address from its response head and drops the connection without reading
 * the body. `probeStreamStatus` turns away unusable addresses, starts the GET and suspends on
 * `HeadWait`, which merges the reply's signals and a timer into one `done`. It then reads the
 * outcome from the waiter and the reply, and closes the reply itself.
 */
#include "core/net/stream_probe.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

namespace {

const QByteArray kUserAgent = QByteArrayLiteral(
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Safari/537.36");

// Settles once: a final response head, the end of the request, or the time running out.
class HeadWait : public QObject {
    Q_OBJECT
public:
    // Must be built before control returns to the event loop after the request starts, or an early
    // signal could be missed.
    HeadWait(QNetworkReply* reply, int timeoutMs) {
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A redirect's own head is not the answer; the followed request brings the next one.
            if (status.isValid() && (status.toInt() < 300 || status.toInt() >= 400))
                _settle(false);
        });
        connect(reply, &QNetworkReply::finished, this, [this]() { _settle(false); });
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [this]() { _settle(true); });
        _timer.start(timeoutMs);
    }
    bool settled() const { return _settled; }
    bool timedOut() const { return _timedOut; }

signals:
    void done();

private:
    // The first caller wins and later signals are ignored. Both fields are set before `done` is
    // emitted, since that resumes the coroutine that reads them.
    void _settle(bool timedOut) {
        if (_settled)
            return;
        _settled = true;
        _timedOut = timedOut;
        _timer.stop();
        emit done();
    }
    QTimer _timer;
    bool _settled = false;
    bool _timedOut = false;
};

} // namespace

QCoro::Task<ProbeResult> probeStreamStatus(QNetworkAccessManager& network, QString address, int timeoutMs) {
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        co_return ProbeResult{std::nullopt, QStringLiteral("not an http address")};

    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("User-Agent"), kUserAgent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Turns null if the reply is destroyed during the wait, for instance together with its
    // manager; the check after the wait relies on that.
    QPointer<QNetworkReply> reply = network.get(request);
    HeadWait wait(reply, timeoutMs);
    if (!wait.settled())
        co_await qCoro(&wait, &HeadWait::done);

    ProbeResult result;
    if (!reply) {
        result.failure = QStringLiteral("request ended");
        co_return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Time-out is tested first, because a reply still following a redirect may hold that
    // redirect's status, such as 302.
    if (wait.timedOut())
        result.failure = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
    else if (status.isValid())
        result.status = status.toInt();
    else
        result.failure = reply->errorString();
    // The body is never wanted: closing now leaves the stream unread.
    reply->disconnect();
    // Runs after the disconnect, so the finished signal that abort emits reaches nobody.
    reply->abort();
    reply->deleteLater();
    co_return result;
}

#include "stream_probe.moc"
