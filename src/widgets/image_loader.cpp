/*
 * Fetches pictures over HTTP, decodes them on worker threads and keeps the results in a cache
 * ordered by last use. A view calls setWanted; an address not yet known goes through _start,
 * _startRequest and _finished to a decoding task, then to _store or _fail, and either way
 * imageReady announces it. The trimmed address is the key shared by the load, decoded and failed
 * tables. Those tables are touched on the loader's own thread; workers get just the bytes and the
 * width.
 */
#include "widgets/image_loader.h"

#include "core/rules/library_rules.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// The QPointer turns null when the loader is destroyed, so instance() then makes a fresh one
// instead of returning a dangling reference.
QPointer<ImageLoader> gCurrent;

// A picture already decoded at this share of the wanted width is good enough: no new load on small
// changes of the tile width.
constexpr double kWidthSlack = 0.9;
// Decoding is short and the machine is shared with playback: two workers are enough.
constexpr int kDecoderThreads = 2;

bool hostFailure(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out; our own cancels never get here
        return true;
    default:
        return false;
    }
}

} // namespace

ImageLoader::ImageLoader(const QString& diskCacheDir, qint64 decodedLimitBytes, QObject* parent)
    : QObject(parent), _nam(new QNetworkAccessManager(this)), _decodedLimit(decodedLimitBytes) {
    _clock.start();
    _decoders.setMaxThreadCount(kDecoderThreads);
    if (!diskCacheDir.isEmpty()) {
        _disk = new QNetworkDiskCache(this);
        _disk->setCacheDirectory(diskCacheDir);
        _disk->setMaximumCacheSize(kDiskCacheBytes);
        _nam->setCache(_disk);
    }
    // Each construction takes over as the loader that instance() returns.
    gCurrent = this;
}

ImageLoader::~ImageLoader() {
    // The keys are copied because the loop removes entries. Each reply is disconnected before
    // abort(), which emits finished at once and would otherwise call _finished on a half-destroyed
    // loader.
    const QList<QString> keys = _loads.keys();
    for (const QString& key : keys) {
        const QPointer<QNetworkReply> reply = _loads.value(key).reply;
        _loads.remove(key);
        if (reply) {
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
        }
    }
    _decoders.waitForDone();
}

ImageLoader& ImageLoader::instance() {
    if (!gCurrent) {
        // Lives as long as the application; replaced by any loader made later.
        new ImageLoader(QString(), kDefaultDecodedBytes, QCoreApplication::instance());
    }
    return *gCurrent;
}

QString ImageLoader::diskCacheDir() const {
    return _disk ? _disk->cacheDirectory() : QString();
}

// A decoded picture wins over a recorded failure. The default state, loading, is also the answer
// for a valid address nobody has asked for.
LoadedImage ImageLoader::peek(const QString& address) const {
    LoadedImage result;
    if (!library::isValidUrl(address)) {
        result.state = LoadedImage::State::failed;
        return result;
    }
    const QString key = _key(address);
    const auto found = _decoded.constFind(key);
    if (found != _decoded.cend()) {
        result.state = LoadedImage::State::ready;
        result.image = found->image;
        result.readyAtMs = found->readyAtMs;
    } else if (_failed.contains(key)) {
        result.state = LoadedImage::State::failed;
    }
    return result;
}

void ImageLoader::setWanted(const QObject* viewer, const QHash<QString, int>& wanted) {
    QHash<QString, int> next;
    next.reserve(wanted.size());
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (library::isValidUrl(it.key()))
            next.insert(_key(it.key()), it.value());
    }
    const QHash<QString, int> previous = _wanted.value(viewer);
    // One destroyed connection per viewer, however often it calls; without it a dead pointer would
    // stay in _wanted and hold loads open.
    if (!next.isEmpty() && !_watched.contains(viewer)) {
        _watched.insert(viewer);
        connect(const_cast<QObject*>(viewer), &QObject::destroyed, this, [this, viewer]() {
            _watched.remove(viewer);
            release(viewer);
        });
    }
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        if (!next.contains(it.key()))
            _drop(viewer, it.key());
    }
    if (next.isEmpty())
        _wanted.remove(viewer);
    else
        _wanted.insert(viewer, next);

    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        const QString& key = it.key();
        const int width = it.value();
        auto decoded = _decoded.find(key);
        if (decoded != _decoded.end()) {
            _touch(*decoded);
            // A picture narrower than asked for is already whole.
            const bool whole = decoded->image.width() < decoded->width;
            // With a picture decoded at 200, a wish for 220 is met (220 × 0.9 = 198), while 230
            // needs 207 and loads again.
            if (whole || decoded->width >= width * kWidthSlack)
                continue;
        }
        // A failed address is not tried again until clear() empties the set.
        if (_failed.contains(key))
            continue;
        auto load = _loads.find(key);
        if (load != _loads.end()) {
            load->viewers.insert(viewer);
            // The width may grow until decoding starts, because _finished reads it at that point;
            // a wider wish during decoding does not change the running task.
            if (!load->decoding)
                load->width = std::max(load->width, width);
            continue;
        }
        _start(key, width, viewer);
    }
}

void ImageLoader::_start(const QString& key, int width, const QObject* viewer) {
    if (_hostIsDead(QUrl(key).host())) {
        // Answered after the caller's own work, like any other failure.
        QMetaObject::invokeMethod(this, [this, key]() { _fail(key); }, Qt::QueuedConnection);
        // Recorded now, so peek() reports the failure before the queued signal goes out.
        _failed.insert(key);
        return;
    }
    Load& load = _loads[key];
    load.width = width;
    load.viewers.insert(viewer);
    const bool cached = _disk && _disk->metaData(QUrl(key)).isValid();
    _startRequest(key, load, cached);
}

void ImageLoader::_startRequest(const QString& key, Load& load, bool fromDisk) {
    QNetworkRequest request{QUrl(key)};
    request.setTransferTimeout(kTimeoutMs);
    // Pictures behind an address rarely change: one in the disk cache is used as it is, whatever its
    // headers say, so pictures seen once show without the network.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         fromDisk ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferNetwork);
    load.fromDisk = fromDisk;
    QNetworkReply* reply = _nam->get(request);
    load.reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, key, reply]() { _finished(key, reply); });
}

void ImageLoader::_finished(const QString& key, QNetworkReply* reply) {
    reply->deleteLater();
    auto it = _loads.find(key);
    // An aborted load is already out of the table, and a retry or a new load for the key holds
    // another reply, so a stale answer ends here.
    if (it == _loads.end() || it->reply != reply || it->cancelled)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError || status >= 400) {
        // _startRequest clears fromDisk, so this fallback runs once at most.
        if (it->fromDisk) {
            // Gone from the disk cache since it was looked at: ask the host.
            _startRequest(key, *it, false);
            return;
        }
        if (hostFailure(error))
            _deadHosts.insert(reply->url().host(), nowMs() + kDeadHostMs);
        _loads.erase(it);
        _fail(key);
        return;
    }
    // From here _drop leaves the load alone: the decoding runs to its end and its picture is
    // cached even if no viewer is left.
    it->decoding = true;
    const int width = it->width;
    auto* watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture so a quick result is not missed; the handler runs on the loader's
    // thread, where the tables may be changed.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, key, watcher, width]() {
        watcher->deleteLater();
        _loads.remove(key);
        const QImage image = watcher->result();
        if (image.isNull()) {
            _fail(key);
            return;
        }
        _store(key, image, width, nowMs());
        emit imageReady(key);
    });
    watcher->setFuture(QtConcurrent::run(&_decoders, &ImageLoader::decode, reply->readAll(), width));
}

void ImageLoader::_fail(const QString& key) {
    _failed.insert(key);
    emit imageReady(key);
}

void ImageLoader::_drop(const QObject* viewer, const QString& key) {
    auto it = _loads.find(key);
    if (it == _loads.end())
        return;
    it->viewers.remove(viewer);
    if (!it->viewers.isEmpty() || it->decoding)
        return;
    // Erased before abort(), whose immediate finished signal then finds no load and does not count
    // as a failure.
    const QPointer<QNetworkReply> reply = it->reply;
    _loads.erase(it);
    if (reply)
        reply->abort();
}

// Replacing a picture first takes its bytes and its place in _ages away, so each key has one list
// node and the byte total matches the table.
void ImageLoader::_store(const QString& key, const QImage& image, int width, qint64 readyAtMs) {
    auto existing = _decoded.find(key);
    if (existing != _decoded.end()) {
        _decodedBytes -= existing->image.sizeInBytes();
        _ages.erase(existing->age);
        _decoded.erase(existing);
    }
    Decoded decoded;
    decoded.image = image;
    decoded.width = width;
    decoded.readyAtMs = readyAtMs;
    decoded.age = _ages.insert(_ages.end(), key);
    _decodedBytes += image.sizeInBytes();
    _decoded.insert(key, decoded);
    _trim();
}

// splice moves the node without invalidating iterators, so the stored age stays valid.
void ImageLoader::_touch(Decoded& decoded) {
    _ages.splice(_ages.end(), _ages, decoded.age);
}

void ImageLoader::_trim() {
    // The newest picture stays even when it alone is over the budget.
    while (_decodedBytes > _decodedLimit && _ages.size() > 1) {
        const QString oldest = _ages.front();
        _ages.pop_front();
        auto it = _decoded.find(oldest);
        if (it != _decoded.end()) {
            _decodedBytes -= it->image.sizeInBytes();
            _decoded.erase(it);
        }
    }
}

bool ImageLoader::_hostIsDead(const QString& host) const {
    const auto it = _deadHosts.constFind(host);
    return it != _deadHosts.cend() && it.value() > nowMs();
}

void ImageLoader::clear() {
    if (_disk)
        _disk->clear();
    // The table, the age list and the byte total describe the same pictures and must be emptied
    // together. Loads in flight carry on.
    _decoded.clear();
    _ages.clear();
    _decodedBytes = 0;
    _failed.clear();
    _deadHosts.clear();
}

// Recording the image's own width means a view asking for clearly more still starts a load.
void ImageLoader::insertDecoded(const QString& address, const QImage& image) {
    // Ready long ago: no fade.
    _store(_key(address), image, image.width(), -(qint64(1) << 40));
}

QImage ImageLoader::decode(const QByteArray& bytes, int width) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Scaling happens while reading, never upwards: 1000 × 1500 at width 200 becomes 200 × 300. A
    // very flat picture, say 4000 × 5, would round to height 0 and is held at 1. When the format
    // cannot tell its size, the picture is read at full size.
    if (size.isValid() && width > 0 && size.width() > width) {
        const int height = std::max(1, int(std::lround(double(size.height()) * width / size.width())));
        reader.setScaledSize(QSize(width, height));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // The formats the painter draws fastest.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}
