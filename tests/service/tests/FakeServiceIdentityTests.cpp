/*
 * These tests check how FakeServiceIdentity::load creates, keeps and renews the key and
 * certificate in a folder. Each test loads a temporary folder once to fill it, tampers with
 * key.pem or certificate.pem, and loads again to compare pins, expiry dates and notices. The key
 * is what has to last: the pin follows it, so a certificate can be remade without changing the
 * pin, while a new key changes it.
 */
#include "tests/service/FakeServiceIdentity.hpp"

#include <QDateTime>
#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace fakeservice {
namespace {

using networktest::TestCertificate;

// A failed ASSERT here returns from this helper only; the calling test is marked failed but runs
// on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that can't be opened reads as empty, which then fails the comparison with the expected
// bytes.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FakeServiceIdentity, AFreshFolderGetsAnOwnerOnlyKeyThatIsKeptAfterwards)
{
    QTemporaryDir folder;
    auto made = FakeServiceIdentity::load(folder.path());
    EXPECT_TRUE(made.notice.empty());
    // Qt reports the owner's rights and those of the current user separately, so both pairs are
    // expected; a right for group or others would break the equality.
    EXPECT_EQ(QFile::permissions(folder.filePath("key.pem")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    auto expiry = made.certificate.certificate().expiryDate();
    EXPECT_GT(expiry, QDateTime::currentDateTimeUtc().addDays(364));

    auto kept = FakeServiceIdentity::load(folder.path());
    EXPECT_TRUE(kept.notice.empty());
    EXPECT_EQ(kept.certificate.der(), made.certificate.der());
    EXPECT_EQ(kept.certificate.pin(), made.certificate.pin());
}

// What the folder holds besides the kept key, and whether the user hears of the change.
TEST(FakeServiceIdentity, ACertificateThatIsMissingForeignOrDueIsRemadeForTheKeptKey)
{
    // An empty result from `certificate` means that the file is to be removed rather than written.
    struct Case {
        std::string name;
        std::function<QByteArray(const TestCertificate& kept)> certificate;
        bool told;
    };
    // The inner lambda copies `left` because it runs after this call has returned. A negative
    // value gives a certificate that has already expired.
    auto expiringIn = [](std::chrono::hours left) {
        return [left](const TestCertificate& kept) {
            networktest::TestCertificateOptions options;
            // Signing with the kept key leaves the date as the only reason to remake the
            // certificate.
            options.keyPem = kept.privateKeyPem();
            options.notAfter = left;
            return TestCertificate::generate(options).certificate().toPem();
        };
    };
    const std::vector<Case> cases {
        { "missing", [](const TestCertificate&) { return QByteArray(); }, false },
        { "not a certificate", [](const TestCertificate&) { return QByteArray("garbage"); }, false },
        { "another key's",
            [](const TestCertificate&) { return TestCertificate::generate().certificate().toPem(); }, false },
        { "expired", expiringIn(-std::chrono::hours(1)), true },
        { "expiring within the renewal time",
            expiringIn(FakeServiceIdentity::renewal - std::chrono::hours(1)), true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        QTemporaryDir folder;
        auto kept = FakeServiceIdentity::load(folder.path()).certificate;
        const QString certificatePath = folder.filePath("certificate.pem");
        auto replaced = entry.certificate(kept);
        if (replaced.isEmpty())
            QFile::remove(certificatePath);
        else
            write(certificatePath, replaced);

        auto loaded = FakeServiceIdentity::load(folder.path());
        EXPECT_EQ(loaded.certificate.pin(), kept.pin());
        EXPECT_EQ(!loaded.notice.empty(), entry.told) << loaded.notice;
        // The renewal time is counted in hours, hence the 3600 to get seconds.
        EXPECT_GT(loaded.certificate.certificate().expiryDate(),
            QDateTime::currentDateTimeUtc().addSecs(FakeServiceIdentity::renewal.count() * 3600));
        EXPECT_EQ(read(certificatePath), loaded.certificate.certificate().toPem());
        // Another load returns the same bytes, so the remade certificate was stored and isn't
        // remade at each start.
        EXPECT_EQ(FakeServiceIdentity::load(folder.path()).certificate.der(), loaded.certificate.der());
    }
}

TEST(FakeServiceIdentity, AnUnreadableKeyIsNeverReplacedButALostOneIsAndSaysSo)
{
    QTemporaryDir folder;
    auto first = FakeServiceIdentity::load(folder.path()).certificate;
    write(folder.filePath("key.pem"), "not a key");
    try {
        FakeServiceIdentity::load(folder.path());
        FAIL() << "an unreadable key was used";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Delete it"), std::string::npos) << error.what();
    }
    EXPECT_EQ(read(folder.filePath("key.pem")), "not a key");

    // Only the key is removed. The lost key's certificate.pem remains, unlike in a fresh folder,
    // whose first load gives no notice.
    QFile::remove(folder.filePath("key.pem"));
    auto remade = FakeServiceIdentity::load(folder.path());
    EXPECT_NE(remade.certificate.pin(), first.pin());
    EXPECT_NE(remade.notice.find("sign in again"), std::string::npos) << remade.notice;
}

} // namespace
} // namespace fakeservice
