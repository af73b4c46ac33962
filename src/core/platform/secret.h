#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Settings;

// Seals profile passwords into the preferences (`pw_enc_<id>`) with a per-installation key kept
// in the key file ".kvkey". Used from the interface thread; init completes first.
class Secret {
public:
    // Draws the 16 nonce bytes of one seal.
    using NonceSource = std::function<QByteArray()>;

    explicit Secret(Settings& settings);

    // Reads the key file of `directory`, or creates it (32 random bytes, owner read/write only,
    // written atomically). A key file that does not hold exactly 32 bytes of Base64 is moved
    // aside (logged) and replaced. Raises when the file cannot be read or the new one written.
    QCoro::Task<void> init(QString directory);

    // Seals the password and stores it under pw_enc_<profileId>, replacing an earlier value.
    QCoro::Task<void> savePassword(qint64 profileId, QString password);
    // The unsealed password; nothing when there is no key, no stored text or it cannot be unsealed.
    QCoro::Task<std::optional<QString>> readPassword(qint64 profileId);

    bool hasKey() const { return !_key.isEmpty(); }
    static QString preferenceKey(qint64 profileId);

private:
    friend struct SecretTestAccess;

    // Base64 of nonce + XORed UTF-8 bytes; raises when there is no key.
    QString _encrypt(const QString& text) const;
    // Nothing for text that is not Base64, shorter than 16 bytes, not UTF-8, or without a key.
    std::optional<QString> _decrypt(const QString& text) const;
    // XOR with the keystream of the nonce (HMAC-SHA256 blocks); seals and unseals alike.
    QByteArray _xorKeystream(const QByteArray& bytes, const QByteArray& nonce) const;

    // Tests: a fixed installation key and nonce source.
    void _setKey(const QByteArray& key) { _key = key; }
    void _setNonceSource(NonceSource source);

    Settings& _settings;
    QByteArray _key;
    NonceSource _nonce;
};
