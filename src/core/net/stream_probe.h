#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QNetworkAccessManager;

// The HTTP status a stream address answers with, read from the response head alone: one GET with
// only a browser's user agent, redirects followed, abandoned (connection closed) as soon as the head
// arrives, so no stream body is downloaded. Nothing when no head came within the time or the request
// failed; `failure` then says why. Never raises.
struct ProbeResult {
    std::optional<int> status;
    QString failure;
};
QCoro::Task<ProbeResult> probeStreamStatus(QNetworkAccessManager& network, QString address, int timeoutMs);
