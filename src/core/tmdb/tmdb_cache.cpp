// The film database caches shared by every client: answers in memory (first in, first out) and
// raw bodies on disk for a week.
#include "core/tmdb/tmdb_client.h"

#include "core/platform/platform.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {

std::optional<QByteArray> readFresh(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile())
        return std::nullopt;
    const QDateTime modified = info.lastModified();
    if (!modified.isValid() || modified.secsTo(QDateTime::currentDateTime()) >= TmdbClient::kDiskFreshSeconds)
        return std::nullopt;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return in.readAll();
}

void writeWhole(const QString& file, const QByteArray& body) {
    // Written under a temporary name and renamed, so a reader never sees half a body.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(body) == body.size())
        out.commit();
}

} // namespace

QHash<QString, QJsonValue>& TmdbClient::_cache() {
    static QHash<QString, QJsonValue> cache;
    return cache;
}

QList<QString>& TmdbClient::_cacheOrder() {
    static QList<QString> order;
    return order;
}

// Reading never refreshes an entry; an address stored twice stands twice in the order and its
// first removal drops the answer.
void TmdbClient::_memPut(const QString& address, const QJsonValue& value) {
    _cache().insert(address, value);
    _cacheOrder().append(address);
    while (_cacheOrder().size() > kMemoryCacheLimit)
        _cache().remove(_cacheOrder().takeFirst());
}

QString& TmdbClient::_diskDir() {
    static QString dir;
    return dir;
}

QString TmdbClient::_diskFile(const QString& address) {
    const QByteArray digest = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
    return platform::joinPath(_diskDir(), QString::fromLatin1(digest) + QStringLiteral(".json"));
}

void TmdbClient::initDiskCache(const QString& supportDir) {
    _diskDir().clear();
    if (supportDir.isEmpty())
        return;
    const QString dir = platform::joinPath(supportDir, QStringLiteral("tmdb_cache"));
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
        return;
    _diskDir() = dir;
}

QCoro::Task<void> TmdbClient::clearCaches() {
    _cache().clear();
    _cacheOrder().clear();
    const QString dir = _diskDir();
    if (dir.isEmpty())
        co_return;
    // Off the interface thread: a week of answers can be thousands of files.
    QFuture<void> removing = QtConcurrent::run([dir]() {
        QDir folder(dir);
        for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files))
            folder.remove(name);
    });
    co_await removing;
}

void TmdbClient::_resetCaches() {
    _cache().clear();
    _cacheOrder().clear();
    _diskDir().clear();
}

QCoro::Task<std::optional<QByteArray>> TmdbClient::_diskRead(QString address) {
    if (_diskDir().isEmpty())
        co_return std::nullopt;
    // The future is a named local: GCC 12 destroys lambda temporaries of a co_await expression twice.
    QFuture<std::optional<QByteArray>> reading = QtConcurrent::run(readFresh, _diskFile(address));
    std::optional<QByteArray> body = co_await reading;
    co_return body;
}

void TmdbClient::_diskWrite(const QString& address, const QByteArray& body) {
    if (_diskDir().isEmpty())
        return;
    [[maybe_unused]] QFuture<void> writing = QtConcurrent::run(writeWhole, _diskFile(address), body);
}
