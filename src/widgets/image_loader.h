#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <list>

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;

// What the loader knows of one picture address.
struct LoadedImage {
    enum class State { loading, ready, failed };
    State state = State::loading;
    QImage image;
    // When the picture became ready, on the loader's clock; pictures fade in from then.
    qint64 readyAtMs = 0;
};

// The process-wide loader of network pictures (posters, logos): one HTTP client with a disk cache,
// decoding on worker threads at the width the picture is shown at, and a decoded cache kept within a
// byte budget. Only what some view shows is loaded: each view states the addresses it shows, and a load
// that no view wants any more is cancelled, so a slow or dead picture host never holds up the views.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultDecodedBytes = qint64(256) << 20;
    static constexpr qint64 kDiskCacheBytes = qint64(512) << 20;
    static constexpr int kTimeoutMs = 20000;
    // A host that refused, timed out or does not resolve gets no new requests for this long.
    static constexpr int kDeadHostMs = 60000;

    // `diskCacheDir` empty: no disk cache. The first loader made becomes the process-wide one.
    explicit ImageLoader(const QString& diskCacheDir = {}, qint64 decodedLimitBytes = kDefaultDecodedBytes,
                         QObject* parent = nullptr);
    ~ImageLoader() override;

    // The loader start-up made; without one (tests of single screens) a memory-only loader made on first use.
    static ImageLoader& instance();

    // What is known of an address; starts nothing. Invalid addresses are failed at once.
    LoadedImage peek(const QString& address) const;
    // The addresses a view shows now, each with the width to decode it at; replaces the view's earlier
    // set. Starts loads nobody had asked for and cancels loads no view wants any more.
    void setWanted(const QObject* viewer, const QHash<QString, int>& wanted);
    void release(const QObject* viewer) { setWanted(viewer, {}); }

    qint64 nowMs() const { return _clock.elapsed(); }
    // Empties the disk and the decoded caches and forgets failures.
    void clear();

    int loadsInFlight() const { return int(_loads.size()); }
    qint64 decodedBytes() const { return _decodedBytes; }
    qint64 decodedLimit() const { return _decodedLimit; }
    QString diskCacheDir() const;
    // Puts a decoded picture in the cache as if it had been loaded long ago (benchmarks, previews).
    void insertDecoded(const QString& address, const QImage& image);

    // Reads a picture from bytes, scaled down to `width` pixels when wider; worker-safe.
    static QImage decode(const QByteArray& bytes, int width);

signals:
    // A picture became ready or failed.
    void imageReady(const QString& address);

private:
    struct Load {
        QPointer<QNetworkReply> reply;
        int width = 0;
        QSet<const QObject*> viewers;
        bool fromDisk = false;
        bool cancelled = false;
        bool decoding = false;
    };
    struct Decoded {
        QImage image;
        int width = 0;
        qint64 readyAtMs = 0;
        std::list<QString>::iterator age;
    };

    static QString _key(const QString& address) { return address.trimmed(); }
    void _start(const QString& key, int width, const QObject* viewer);
    void _startRequest(const QString& key, Load& load, bool fromDisk);
    void _finished(const QString& key, QNetworkReply* reply);
    void _fail(const QString& key);
    void _drop(const QObject* viewer, const QString& key);
    void _store(const QString& key, const QImage& image, int width, qint64 readyAtMs);
    void _touch(Decoded& decoded);
    void _trim();
    bool _hostIsDead(const QString& host) const;

    QElapsedTimer _clock;
    QNetworkAccessManager* _nam;
    QNetworkDiskCache* _disk = nullptr;
    QThreadPool _decoders;
    QHash<QString, Load> _loads;
    QHash<const QObject*, QHash<QString, int>> _wanted;
    QSet<const QObject*> _watched;
    QHash<QString, Decoded> _decoded;
    std::list<QString> _ages; // least recently used first
    qint64 _decodedBytes = 0;
    qint64 _decodedLimit;
    QSet<QString> _failed;
    QHash<QString, qint64> _deadHosts; // host -> until, on the clock
};
