#include "core/platform/log.h"

#include "core/platform/platform.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <chrono>
#include <memory>

namespace {

// Lines come from the interface thread almost always; the lock keeps a stray line from a worker
// from interleaving with them or racing a re-init.
QMutex& logLock() {
    static QMutex lock;
    return lock;
}

std::unique_ptr<QFile>& logFile() {
    static std::unique_ptr<QFile> file;
    return file;
}

// Local time with microseconds and no zone, e.g. 2026-03-01T18:04:05.123456.
QString localStamp() {
    const auto now = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace

QString Log::scrub(const QString& message) {
    // An address ends at white space or at a character that cannot stand unquoted in one.
    static const QRegularExpression query(QStringLiteral(R"((https?://[^\s?"'<>]*)\?[^\s"'<>]*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression stream(
        QStringLiteral(R"((https?://[^\s/"'<>]+/(?:[^\s"'<>]*/)?(?:live|movie|series|timeshift)/)[^\s/"'<>?]+/[^\s/"'<>?]+(?=/))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression userInfo(QStringLiteral(R"((https?://)[^\s/?#@"'<>]+@)"),
                                             QRegularExpression::CaseInsensitiveOption);
    QString out = message;
    out.replace(userInfo, QStringLiteral("\\1***@"));
    out.replace(query, QStringLiteral("\\1"));
    out.replace(stream, QStringLiteral("\\1***/***"));
    return out;
}

void Log::init(const QString& directory) {
    const QMutexLocker locker(&logLock());
    auto& file = logFile();
    file.reset();
    auto candidate = std::make_unique<QFile>(platform::joinPath(directory, QStringLiteral("log.txt")));
    if (!candidate->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    const QByteArray first =
        (QStringLiteral("=== Kestrova Player log ") + localStamp() + QStringLiteral(" ===\n")).toUtf8();
    if (candidate->write(first) != first.size() || !candidate->flush())
        return;
    file = std::move(candidate);
}

void Log::write(const QString& message) {
    const QMutexLocker locker(&logLock());
    auto& file = logFile();
    if (!file)
        return;
    const QByteArray line = (localStamp() + QStringLiteral("  ") + scrub(message) + QLatin1Char('\n')).toUtf8();
    // A failed append loses this line only; the next write tries again.
    if (file->write(line) == line.size())
        file->flush();
}

QString Log::path() {
    const QMutexLocker locker(&logLock());
    const auto& file = logFile();
    return file ? file->fileName() : QString();
}

void Log::shutdown() {
    const QMutexLocker locker(&logLock());
    logFile().reset();
}
