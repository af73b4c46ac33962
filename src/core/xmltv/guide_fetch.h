#pragma once

#include "core/xmltv/guide_import.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace xmltv {

// Why a guide could not be brought in, as one line for the viewer (no account in it).
class FetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FetchOptions {
    QUrl url;
    QString language = QStringLiteral("en");
    QString spillDirectory;        // "" = the system's temporary directory
    qint64 keepAfter = 0;          // programmes ending before this are left out
    int timeoutMs = 15 * 60 * 1000; // the whole exchange: a 2 GiB guide on a slow line takes a while
    qint64 maxBytes = 2LL * 1024 * 1024 * 1024; // compressed (or plain) bytes on the wire
    // Bytes received and announced (-1: unknown); called on the caller's thread, at most every 256 KiB.
    std::function<void(qint64 received, qint64 total)> onProgress;
};

// Downloads a guide on a worker thread of its own: the body is unpacked and parsed while it arrives
// (net::send's chunks, never collected whole), so the caller's thread only waits. Raises FetchError
// with a one-line reason: no answer, an HTTP error status, a body that is not a complete guide.
QCoro::Task<std::shared_ptr<ParsedGuide>> fetchGuide(FetchOptions options);

// The address as it may be shown or logged: without its query (accounts live there).
QString displayAddress(const QUrl& url);

} // namespace xmltv
