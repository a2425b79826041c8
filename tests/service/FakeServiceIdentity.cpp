/*
 * Loads or makes the key and certificate the local service runs with. The key decides the path:
 * without one both files are made anew, and with one at most the certificate is replaced, so that
 * stored sign-ins go on working. Failures to read or write come out as one kind of error that
 * names the file.
 */
#include "tests/service/FakeServiceIdentity.hpp"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QSslCertificate>

#include <optional>
#include <stdexcept>

namespace fakeservice {

namespace {

std::runtime_error fileError(const QString& path, const QString& step, const QString& reason)
{
    return std::runtime_error(
        QStringLiteral("The local service's %1 could not %2: %3").arg(path, step, reason).toStdString());
}

std::string readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(path, "be read", file.errorString());
    return file.readAll().toStdString();
}

void writeFile(const QString& path, const std::string& text, QFileDevice::Permissions permissions)
{
    // QSaveFile puts the new file in place only at commit, so a failed write leaves the old one
    // whole. The permissions are set before the text is written, so the key's text is not first
    // laid down under wider ones.
    QSaveFile file(path);
    const auto bytes = QByteArray::fromStdString(text);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(permissions)
        || file.write(bytes) != bytes.size() || !file.commit())
        throw fileError(path, "be written", file.errorString());
}

networktest::TestCertificate certify(const std::string& keyPem = {})
{
    networktest::TestCertificateOptions options;
    options.notAfter = FakeServiceIdentity::validity;
    options.keyPem = keyPem;
    return networktest::TestCertificate::generate(options);
}

} // namespace

FakeServiceIdentity FakeServiceIdentity::load(const QString& folder)
{
    const QString keyPath = folder + "/key.pem";
    const QString certificatePath = folder + "/certificate.pem";
    auto store = [&](const networktest::TestCertificate& certificate) {
        writeFile(certificatePath, certificate.certificate().toPem().toStdString(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                | QFileDevice::ReadOther);
    };

    if (!QFile::exists(keyPath)) {
        FakeServiceIdentity made { certify(), {} };
        // A certificate without a key means that a key was once here; on a first start neither
        // exists and the notice stays empty.
        if (QFile::exists(certificatePath))
            made.notice = "The local service had lost its key; a new one was made, so sign-ins stored "
                          "for the old key must sign in again.";
        // The key goes first: if storing the certificate then fails, the next start finds the key
        // and makes a certificate for it.
        writeFile(
            keyPath, made.certificate.privateKeyPem(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        store(made.certificate);
        return made;
    }

    const auto keyPem = readFile(keyPath);
    std::optional<networktest::TestCertificate> kept;
    if (QFile::exists(certificatePath)) {
        try {
            // An error from readFile lands in the same catch, so a certificate file that cannot be
            // opened is also treated as one to replace.
            kept = networktest::TestCertificate::fromPem(readFile(certificatePath), keyPem);
        } catch (const std::runtime_error&) {
            // Replaced below with one for the kept key, unless the key itself is unreadable.
        }
    }
    // 720 hours are 2,592,000 seconds. A certificate that expires exactly then is already renewed,
    // as the test below is strict.
    auto renewBy = QDateTime::currentDateTimeUtc().addSecs(renewal.count() * 3600);
    if (kept && kept->certificate().expiryDate() > renewBy)
        return { *kept, {} };

    FakeServiceIdentity renewed;
    try {
        renewed.certificate = certify(keyPem);
    } catch (const std::runtime_error& error) {
        throw fileError(keyPath, "be used",
            QStringLiteral("%1 Delete it to make a new key (sign-ins stored for it must then sign in again).")
                .arg(error.what()));
    }
    // A certificate that was missing or unreadable is replaced without a notice.
    if (kept)
        renewed.notice = QStringLiteral("The local service's certificate expires %1; a new one was made for "
                                        "the same key, so stored sign-ins still work.")
                             .arg(kept->certificate().expiryDate().toString(Qt::ISODate))
                             .toStdString();
    store(renewed.certificate);
    return renewed;
}

} // namespace fakeservice
