// Password sealing with an installation key.
#include "core/platform/secret.h"

#include "core/platform/log.h"
#include "core/platform/platform.h"
#include "core/platform/settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <array>
#include <stdexcept>

namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kNonceBytes = 16;
// The length of one HMAC-SHA256 result; _xorKeystream indexes the block modulo this value, so the
// two must agree.
constexpr qsizetype kBlockBytes = 32;

QByteArray randomBytes(qsizetype count) {
    QByteArray out(count, Qt::Uninitialized);
    // The operating system's random source, as these bytes become keys and nonces.
    auto* generator = QRandomGenerator::system();
    for (qsizetype i = 0; i < count; ++i)
        out[i] = static_cast<char>(generator->bounded(256));
    return out;
}

// What the file work on the worker found; errors and log lines travel back as text.
struct KeyResult {
    // Set only on success; with an error it stays empty.
    QByteArray key;
    QStringList notes;
    QString error;
};

// Returns the new path, or an empty string when the rename failed. A name already taken gets "-2",
// then "-3" and so on, so an earlier damaged file is not replaced.
QString moveAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

// Atomic (temporary file, then rename) and owner read/write only before any key byte is written.
QString writeKeyFile(const QString& path, const QByteArray& key) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the key file %1: %2").arg(path, file.errorString());
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // Drops the temporary file and leaves whatever stands at `path` untouched.
        file.cancelWriting();
        return QStringLiteral("cannot restrict the key file %1 to its owner").arg(path);
    }
    const QByteArray text = key.toBase64();
    // A short write skips commit, so the target is never replaced by half a key.
    if (file.write(text) != text.size() || !file.commit())
        return QStringLiteral("cannot write the key file %1: %2").arg(path, file.errorString());
    if (!platform::restrictToOwner(path))
        return QStringLiteral("cannot restrict the key file %1 to its owner").arg(path);
    return QString();
}

// Runs on a worker thread and touches no Secret member; everything goes back in the result. A file
// that exists but cannot be read is an error, not a reason for a new key, since a new key would
// make the stored passwords unreadable.
KeyResult loadOrCreateKey(const QString& directory) {
    const QString path = platform::joinPath(directory, QStringLiteral(".kvkey"));
    KeyResult result;
    if (QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = QStringLiteral("cannot read the key file %1: %2").arg(path, file.errorString());
            return result;
        }
        // Trimming accepts a trailing newline, which the strict decoding below would reject.
        const QByteArray text = file.readAll().trimmed();
        if (file.error() != QFileDevice::NoError) {
            result.error = QStringLiteral("cannot read the key file %1: %2").arg(path, file.errorString());
            return result;
        }
        file.close();
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == kKeyBytes) {
            result.key = decoded.decoded;
            return result;
        }
        // A damaged key file would stop every start; the old file is kept, never deleted.
        const QString aside = moveAside(path);
        if (aside.isEmpty()) {
            result.error = QStringLiteral("the key file %1 holds no key and cannot be moved aside").arg(path);
            return result;
        }
        result.notes << QStringLiteral("key file %1 held no 32-byte key; moved aside to %2, a new key was created "
                                       "(saved passwords must be entered again)")
                            .arg(path, aside);
    }
    const QByteArray key = randomBytes(kKeyBytes);
    // The key is handed out only once it is on disk; otherwise passwords could be sealed with a
    // key that the next start no longer has.
    const QString error = writeKeyFile(path, key);
    if (!error.isEmpty()) {
        result.error = error;
        return result;
    }
    result.key = key;
    return result;
}

} // namespace

Secret::Secret(Settings& settings) : _settings(settings), _nonce([] { return randomBytes(kNonceBytes); }) {}

void Secret::_setNonceSource(NonceSource source) { _nonce = std::move(source); }

QString Secret::preferenceKey(qint64 profileId) { return QStringLiteral("pw_enc_") + QString::number(profileId); }

// The directory is taken by value because the coroutine outlives the caller's argument. The Secret
// itself must stay alive until the task ends, as `_key` is assigned after the wait. When this
// raises, `_key` is left as it was.
QCoro::Task<void> Secret::init(QString directory) {
    // File work stays off the interface thread.
    // Awaitables are named, never temporaries inside co_await: GCC 12 can destroy those twice.
    QFuture<KeyResult> work = QtConcurrent::run([directory]() { return loadOrCreateKey(directory); });
    const KeyResult result = co_await work;
    for (const QString& line : result.notes)
        Log::write(line);
    if (!result.error.isEmpty())
        throw std::runtime_error(result.error.toStdString());
    _key = result.key;
}

QCoro::Task<void> Secret::savePassword(qint64 profileId, QString password) {
    // _encrypt raises before setText runs, so without a key an earlier stored password stays in
    // place.
    _settings.setText(preferenceKey(profileId), _encrypt(password));
    co_return;
}

QCoro::Task<std::optional<QString>> Secret::readPassword(qint64 profileId) {
    const std::optional<QString> sealed = _settings.text(preferenceKey(profileId));
    if (!sealed)
        co_return std::nullopt;
    co_return _decrypt(*sealed);
}

// Each 32-byte block of keystream is the HMAC of nonce and block number. For 40 bytes, bytes 0 to
// 31 use block 0 and bytes 32 to 39 use the first 8 bytes of block 1.
QByteArray Secret::_xorKeystream(const QByteArray& bytes, const QByteArray& nonce) const {
    QByteArray out = bytes;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, _key);
    QByteArray block;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (i % kBlockBytes == 0) {
            const qsizetype c = i / kBlockBytes;
            // Low byte first: block 258 gives 0x02, 0x01. This order is part of the stored format,
            // and changing it would make longer sealed texts unreadable.
            const std::array<char, 2> counter{static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF)};
            // Clears the data of the previous block but keeps the key.
            mac.reset();
            mac.addData(nonce);
            mac.addData(counter.data(), 2);
            block = mac.result();
        }
        out[i] = static_cast<char>(out[i] ^ block[i % kBlockBytes]);
    }
    return out;
}

QString Secret::_encrypt(const QString& text) const {
    if (!hasKey())
        throw std::runtime_error("the password key is not loaded");
    const QByteArray nonce = _nonce();
    // _decrypt cuts the nonce off at a fixed 16 bytes, so any other length would shift the
    // password bytes.
    if (nonce.size() != kNonceBytes)
        throw std::runtime_error("a nonce must be 16 bytes");
    // The nonce goes in front in plain form: "abc" becomes 16 + 3 = 19 bytes, which is 28 Base64
    // characters.
    return QString::fromLatin1((nonce + _xorKeystream(text.toUtf8(), nonce)).toBase64());
}

std::optional<QString> Secret::_decrypt(const QString& text) const {
    if (!hasKey())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    // Exactly 16 bytes is valid: it is a sealed empty password and yields "", not nothing.
    if (!decoded || decoded.decoded.size() < kNonceBytes)
        return std::nullopt;
    const QByteArray nonce = decoded.decoded.left(kNonceBytes);
    const QByteArray plain = _xorKeystream(decoded.decoded.mid(kNonceBytes), nonce);
    // Stateless: a cut-off sequence at the end is an error too; a leading BOM is kept as text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // decode() returns a lazy object, and the conversion to QString does the work. With `auto`
    // here, hasError() would be asked before any byte was decoded.
    QString out = utf8.decode(plain);
    if (utf8.hasError())
        return std::nullopt;
    return out;
}
