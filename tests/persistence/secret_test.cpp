// Secret: the cross-check vectors, the keystream, bad stored data and the key file.
#include "core/platform/log.h"
#include "core/platform/secret.h"
#include "core/platform/settings.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::isolatedSettings;
using testing_support::TempSupportDir;

// Reaches the sealing internals.
struct SecretTestAccess {
    static QString encrypt(const Secret& s, const QString& text) { return s._encrypt(text); }
    // An empty optional means the text could not be unsealed, while a present but empty string
    // means that an empty text was sealed. The tests below rely on telling the two apart.
    static std::optional<QString> decrypt(const Secret& s, const QString& text) { return s._decrypt(text); }
    static QByteArray xorKeystream(const Secret& s, const QByteArray& bytes, const QByteArray& nonce) {
        return s._xorKeystream(bytes, nonce);
    }
    // Sets the key in memory, so tests that use it need neither init() nor a key file.
    static void setKey(Secret& s, const QByteArray& key) { s._setKey(key); }
    static void setNonceSource(Secret& s, Secret::NonceSource source) { s._setNonceSource(std::move(source)); }
};

namespace {

// A fixed key of the 32 bytes 0 to 31. Together with a fixed nonce it makes sealing repeatable, so
// results can be compared with literal text.
QByteArray testKey() {
    QByteArray key;
    for (int i = 0; i < 32; ++i)
        key += static_cast<char>(i);
    return key;
}

const QByteArray kNonce = QByteArray::fromHex("6465666768696a6b6c6d6e6f70717273"); // "defghijklmnopqrs"

// A file that can't be opened and an empty file both give an empty array, so callers check a size
// or the content and not just the call.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper: the
// calling test is marked as failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Starts each test with a known key and a pinned nonce on the fixture's secret. Tests that need
// random nonces or no key build their own Secret over the same settings.
class SecretTest : public ::testing::Test {
protected:
    SecretTest() : settings(isolatedSettings(dir.path())), secret(*settings) {
        SecretTestAccess::setKey(secret, testKey());
        SecretTestAccess::setNonceSource(secret, [] { return kNonce; });
    }
    // Declaration order matters here: members are initialised from top to bottom, settings needs
    // the path of dir, and secret needs settings. Destruction runs the other way, so the directory
    // outlives both.
    TempSupportDir dir;
    std::unique_ptr<Settings> settings;
    Secret secret;
};

} // namespace

TEST_F(SecretTest, CrossCheckVectors) {
    EXPECT_EQ(SecretTestAccess::encrypt(secret, ""), "ZGMrD6qhahxqrN6odUFecw==");
    // Sealed text is the base64 form of the nonce followed by the XORed bytes. Six letters give 16
    // + 6 = 22 bytes, which take 32 characters with padding.
    EXPECT_EQ(SecretTestAccess::encrypt(secret, "secret"), "ZGMiI5sdusjrvR5mjSOzq3wV/yLdfi==");
    EXPECT_EQ(SecretTestAccess::decrypt(secret, "ZGMiI5sdusjrvR5mjSOzq3wV/yLdfi=="), QString("secret"));
    // A nonce with nothing after it is valid and unseals to an empty text, not to a failure.
    const auto empty = SecretTestAccess::decrypt(secret, "ZGMrD6qhahxqrN6odUFecw==");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}

TEST_F(SecretTest, FortyBytesUseBlocksZeroAndOne) {
    // XOR with zero bytes leaves the keystream itself, so it can be compared directly with blocks
    // computed here.
    const QByteArray zeros(40, '\0');
    const QByteArray stream = SecretTestAccess::xorKeystream(secret, zeros, kNonce);
    // Computes one keystream block independently of Secret: HMAC-SHA256 under the key over the
    // nonce, the block number and a zero byte. Each block is 32 bytes, so 40 bytes take all of
    // block 0 and the first 8 of block 1.
    auto block = [](char c) {
        QByteArray message = kNonce;
        message += c;
        message += '\0';
        return QMessageAuthenticationCode::hash(message, testKey(), QCryptographicHash::Sha256);
    };
    EXPECT_EQ(stream.left(32), block(0));
    EXPECT_EQ(stream.mid(32), block(1).left(8));
    EXPECT_EQ(stream[32], block(1)[0]); // the 33rd byte uses the first byte of block 1
    // The same operation unseals.
    EXPECT_EQ(SecretTestAccess::xorKeystream(secret, stream, kNonce), zeros);
}

TEST_F(SecretTest, RandomNonceGivesDifferentTextsThatBothUnseal) {
    // A new object is needed because the fixture's secret has a pinned nonce, with which equal
    // texts would seal to equal results.
    Secret fresh(*settings);
    SecretTestAccess::setKey(fresh, testKey());
    const QString a = SecretTestAccess::encrypt(fresh, "hunter2");
    const QString b = SecretTestAccess::encrypt(fresh, "hunter2");
    EXPECT_NE(a, b);
    EXPECT_EQ(SecretTestAccess::decrypt(fresh, a), QString("hunter2"));
    EXPECT_EQ(SecretTestAccess::decrypt(fresh, b), QString("hunter2"));
}

TEST_F(SecretTest, NonAsciiAndLongPasswordsSurvive) {
    SecretTestAccess::setNonceSource(secret, {}); // back to random nonces
    Secret random(*settings);
    SecretTestAccess::setKey(random, testKey());
    // The cases cover characters of several UTF-8 bytes, a text of 200 bytes that runs over seven
    // 32-byte blocks, and a leading U+FEFF, which a decoder that strips byte order marks would
    // lose.
    for (const QString& pw : {QStringLiteral("pässwörd—東京🔑"), QString(100, QChar(u'é')), QStringLiteral("\uFEFFbom")})
        EXPECT_EQ(SecretTestAccess::decrypt(random, SecretTestAccess::encrypt(random, pw)), pw);
}

TEST_F(SecretTest, UnreadableSealedTextReadsAsNothing) {
    EXPECT_FALSE(SecretTestAccess::decrypt(secret, "not base64 at all!").has_value());
    // One byte short of a whole nonce, so there is no point at which the sealed bytes could begin.
    EXPECT_FALSE(SecretTestAccess::decrypt(secret, "ZGMrD6qhahxqrN6odUFe").has_value()); // 15 bytes
    EXPECT_FALSE(SecretTestAccess::decrypt(secret, "").has_value());
    EXPECT_FALSE(SecretTestAccess::decrypt(secret, "Zm9v\u00e9").has_value());
    // Unsealed bytes that are not UTF-8.
    const QByteArray invalid("\xff\xfe\xc3", 3);
    // Sealed by hand, since encrypt() takes a QString and offers no way to seal raw bytes like
    // these.
    const QString sealed = QString::fromLatin1((kNonce + SecretTestAccess::xorKeystream(secret, invalid, kNonce)).toBase64());
    EXPECT_FALSE(SecretTestAccess::decrypt(secret, sealed).has_value());
}

TEST_F(SecretTest, SaveAndReadThroughThePreferences) {
    await(secret.savePassword(7, "pw-seven"));
    // The profile number is part of the setting's name. The pinned nonce makes the stored text
    // predictable, which also shows that the password isn't stored in plain form.
    EXPECT_EQ(settings->text("pw_enc_7"), std::optional<QString>("ZGMrD6qhahxqrN6odUFec6uCs/BwqAys"));
    EXPECT_EQ(await(secret.readPassword(7)), std::optional<QString>("pw-seven"));
    await(secret.savePassword(7, "replaced"));
    EXPECT_EQ(await(secret.readPassword(7)), std::optional<QString>("replaced"));
    EXPECT_FALSE(await(secret.readPassword(8)).has_value());
    settings->setText("pw_enc_9", "%%%garbage%%%");
    // Damaged stored text must look like a missing password to the caller and must not throw.
    EXPECT_NO_THROW(EXPECT_FALSE(await(secret.readPassword(9)).has_value()));
    // Eight base64 characters with one pad hold 5 bytes, fewer than the 16 of the nonce.
    settings->setText("pw_enc_10", "c2hvcnQ=");
    EXPECT_FALSE(await(secret.readPassword(10)).has_value());
}

TEST_F(SecretTest, WithoutAKeyNothingReadsAndSealingRaises) {
    Secret keyless(*settings);
    // The same text unseals to "secret" under the test key above, so only the missing key can
    // explain why nothing is read.
    settings->setText("pw_enc_1", "ZGMiI5sdusjrvR5mjSOzq3wV/yLdfi==");
    EXPECT_FALSE(await(keyless.readPassword(1)).has_value());
    // Saving has to fail loudly, because a caller would otherwise believe that the password was
    // kept.
    EXPECT_THROW(await(keyless.savePassword(1, "x")), std::exception);
}

// Runs Secret::init() on a real directory, where the key is read from or written to .kvkey. The
// log is started in the same directory because the damaged-file cases look for a message in
// log.txt.
class SecretKeyFile : public ::testing::Test {
protected:
    void SetUp() override { Log::init(dir.path()); }
    void TearDown() override { Log::shutdown(); }
    QString keyPath() const { return dir.file(".kvkey"); }
    QStringList asideFiles() const {
        // The names begin with a dot, which hides them on Unix, so QDir::Hidden is needed to list
        // them.
        return QDir(dir.path()).entryList({".kvkey.damaged-*"}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    TempSupportDir dir;
    std::unique_ptr<Settings> settings = isolatedSettings(dir.path());
};

TEST_F(SecretKeyFile, FirstStartCreatesAnOwnerOnlyKeyThatTheNextStartReads) {
    Secret first(*settings);
    await(first.init(dir.path()));
    EXPECT_TRUE(first.hasKey());
    const QByteArray text = readFile(keyPath());
    // 32 key bytes in base64 take 44 characters, so the exact size also rules out a trailing line
    // break.
    EXPECT_EQ(text.size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(text).size(), 32);
    const auto perms = QFile::permissions(keyPath());
    EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner));
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                          QFileDevice::WriteOther | QFileDevice::ExeOwner));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList({".kvkey*"}, QDir::Files | QDir::Hidden), QStringList({".kvkey"}));

    await(first.savePassword(3, "persisted"));
    // A second object over the same settings and directory stands for the next start. It can read
    // the password only if it loaded the key that the first one wrote.
    Secret second(*settings);
    await(second.init(dir.path()));
    EXPECT_EQ(readFile(keyPath()), text); // never rewritten
    EXPECT_EQ(await(second.readPassword(3)), std::optional<QString>("persisted"));
}

TEST_F(SecretKeyFile, KeyTextIsTrimmed) {
    writeFile(keyPath(), "  " + testKey().toBase64() + "\r\n");
    Secret s(*settings);
    SecretTestAccess::setNonceSource(s, [] { return kNonce; });
    await(s.init(dir.path()));
    // Matching the known vector proves that the trimmed text gave exactly the test key and that no
    // new key was made.
    EXPECT_EQ(SecretTestAccess::encrypt(s, "secret"), "ZGMiI5sdusjrvR5mjSOzq3wV/yLdfi==");
    EXPECT_TRUE(asideFiles().isEmpty());
}

// Each parameter is the whole content of a key file that init() can't use.
class SecretBadKeyFile : public SecretKeyFile, public ::testing::WithParamInterface<const char*> {};

TEST_P(SecretBadKeyFile, IsMovedAsideAndANewKeyCreated) {
    const QByteArray bad(GetParam());
    writeFile(keyPath(), bad);
    Secret s(*settings);
    await(s.init(dir.path()));
    EXPECT_TRUE(s.hasKey());
    EXPECT_EQ(readFile(keyPath()).size(), 44);
    const QStringList aside = asideFiles();
    // Stops the test here on a wrong count, since first() on an empty list isn't allowed.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dir.file(aside.first())), bad); // kept, never deleted
    // The log is still running at this point, so the message must have reached the file by the
    // time init() finished.
    const QString log = QString::fromUtf8(readFile(dir.file("log.txt")));
    EXPECT_TRUE(log.contains("moved aside to " + dir.file(aside.first()))) << log.toStdString();
}

// The last two cases sit on either side of the required length: 5 bytes is too short and 33 is one
// too many, although both are valid base64.
INSTANTIATE_TEST_SUITE_P(Cases, SecretBadKeyFile,
                         ::testing::Values("", "   \n", "not base64 !!!", "c2hvcnQ=",
                                           "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g" /* 33 bytes */));

TEST_F(SecretKeyFile, UnreadableKeyFileRaisesAndIsLeftAlone) {
    // A directory of that name makes opening fail on any account, without relying on file
    // permissions.
    ASSERT_TRUE(QDir(dir.path()).mkdir(".kvkey")); // exists, cannot be read as a file
    Secret s(*settings);
    EXPECT_THROW(await(s.init(dir.path())), std::exception);
    // A file that can't be read is treated differently from a damaged one: no new key replaces it,
    // as passwords sealed under the old key would then be unreadable.
    EXPECT_FALSE(s.hasKey());
    EXPECT_TRUE(QFileInfo(keyPath()).isDir());
}

TEST_F(SecretKeyFile, KeyThatCannotBeWrittenRaises) {
    Secret s(*settings);
    EXPECT_THROW(await(s.init(dir.file("no/such/dir"))), std::exception);
    // The new key must not stay in memory when writing it failed, or passwords sealed with it
    // would be lost at the next start.
    EXPECT_FALSE(s.hasKey());
}
