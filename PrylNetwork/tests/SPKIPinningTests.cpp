#include "PrylNetwork/SPKIPinning.hpp"
#include "PrylNetwork/SpeechNetworkError.hpp"
#include "PrylNetwork/tests/TestCertificate.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace prylnetwork;
using networktest::TestCertificate;
using networktest::TestCertificateOptions;

namespace {

using Bytes = std::vector<std::uint8_t>;

const TestCertificate& ellipticCurve()
{
    static const TestCertificate certificate = TestCertificate::generate();
    return certificate;
}

struct ReaderCase {
    const char* name;
    std::function<TestCertificate()> make;
};

void PrintTo(const ReaderCase& value, std::ostream* out)
{
    *out << value.name;
}

class SubjectPublicKeyInfoReader : public ::testing::TestWithParam<ReaderCase> { };

TEST_P(SubjectPublicKeyInfoReader, TakesTheElementExactlyAsOpenSSLEncodesIt)
{
    TestCertificate certificate = GetParam().make();
    EXPECT_EQ(SPKIPinning::subjectPublicKeyInfo(certificate.der()), certificate.publicKeyInfo());
    EXPECT_EQ(SPKIPinning::fingerprint(certificate.der()), certificate.pin());
}

INSTANTIATE_TEST_SUITE_P(Certificates, SubjectPublicKeyInfoReader,
    ::testing::Values(ReaderCase { "ellipticCurve", [] { return ellipticCurve(); } },
        ReaderCase { "rsa1024",
            [] {
                return TestCertificate::generate(
                    { .key = TestCertificateOptions::Key::rsa, .rsaBits = 1024 });
            } },
        ReaderCase { "versionOne", [] { return TestCertificate::generate({ .versionOne = true }); } },
        ReaderCase { "caSigned",
            [] {
                static const TestCertificate authority
                    = TestCertificate::generate({ .certificateAuthority = true });
                return TestCertificate::generate({ .issuer = &authority });
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// The certificate with its outer length rewritten in the four-byte long form.
Bytes withNonMinimalOuterLength(const Bytes& der)
{
    std::size_t headerLength = der[1] < 0x80 ? 2 : 2 + (der[1] - 0x80u);
    std::size_t contentLength = der.size() - headerLength;
    Bytes result(6 + contentLength);
    result[0] = 0x30;
    result[1] = 0x84;
    for (int index = 0; index < 4; ++index)
        result[2 + index] = static_cast<std::uint8_t>(contentLength >> (8 * (3 - index)));
    std::copy(der.begin() + static_cast<std::ptrdiff_t>(headerLength), der.end(), result.begin() + 6);
    return result;
}

TEST(SPKIPinning, AcceptsNonMinimalLengthEncodings)
{
    const Bytes& der = ellipticCurve().der();
    EXPECT_EQ(
        SPKIPinning::subjectPublicKeyInfo(withNonMinimalOuterLength(der)), ellipticCurve().publicKeyInfo());
}

struct MalformedCase {
    const char* name;
    std::function<Bytes(Bytes)> damage;
};

void PrintTo(const MalformedCase& value, std::ostream* out)
{
    *out << value.name;
}

class MalformedCertificate : public ::testing::TestWithParam<MalformedCase> { };

TEST_P(MalformedCertificate, IsRefusedAsMalformed)
{
    Bytes damaged = GetParam().damage(ellipticCurve().der());
    try {
        SPKIPinning::subjectPublicKeyInfo(damaged);
        ADD_FAILURE() << "read";
    } catch (const SpeechNetworkError& error) {
        EXPECT_EQ(error, SpeechNetworkError(SpeechNetworkError::Case::malformedCertificate));
    }
    EXPECT_THROW(SPKIPinning::fingerprint(damaged), SpeechNetworkError);
    EXPECT_FALSE(SPKIPinning::accepts(damaged, { ellipticCurve().pin() }, "localhost", "localhost"));
}

INSTANTIATE_TEST_SUITE_P(Damage, MalformedCertificate,
    ::testing::Values(MalformedCase { "empty", [](Bytes) { return Bytes {}; } },
        MalformedCase { "oneByte", [](Bytes) { return Bytes { 0x30 }; } },
        MalformedCase { "trailingByte",
            [](Bytes der) {
                der.push_back(0);
                return der;
            } },
        MalformedCase { "truncated",
            [](Bytes der) {
                der.pop_back();
                return der;
            } },
        MalformedCase { "indefiniteLength",
            [](Bytes der) {
                der[1] = 0x80;
                return der;
            } },
        MalformedCase { "fiveLengthBytes",
            [](Bytes der) {
                Bytes longForm = withNonMinimalOuterLength(der);
                Bytes result { 0x30, 0x85, 0x00 };
                std::copy(longForm.begin() + 2, longForm.end(), std::back_inserter(result));
                return result;
            } },
        MalformedCase { "outerSet",
            [](Bytes der) {
                der[0] = 0x31;
                return der;
            } },
        MalformedCase { "onlyTheOuterSequence",
            [](Bytes) {
                return Bytes { 0x30, 0x00 };
            } },
        MalformedCase { "tbsWithoutFields",
            [](Bytes) {
                return Bytes { 0x30, 0x02, 0x30, 0x00 };
            } },
        MalformedCase { "serialNotAnInteger",
            [](Bytes) {
                // SEQUENCE { SEQUENCE { [0] { INTEGER 2 }, OCTET STRING } }
                return Bytes { 0x30, 0x0B, 0x30, 0x09, 0xA0, 0x03, 0x02, 0x01, 0x02, 0x04, 0x02, 0x01, 0x01 };
            } }),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptCase {
    const char* name;
    bool rightPin;
    const char* endpointHost;
    const char* challengeHost;
    bool accepted;
};

void PrintTo(const AcceptCase& value, std::ostream* out)
{
    *out << value.name;
}

class PinAcceptance : public ::testing::TestWithParam<AcceptCase> { };

TEST_P(PinAcceptance, NeedsTheSameHostAndAMatchingPin)
{
    const auto& param = GetParam();
    Bytes otherPin(32, 0xAB);
    SPKIPins pins { otherPin };
    if (param.rightPin)
        pins.insert(ellipticCurve().pin());
    EXPECT_EQ(SPKIPinning::accepts(ellipticCurve().der(), pins, param.endpointHost, param.challengeHost),
        param.accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, PinAcceptance,
    ::testing::Values(AcceptCase { "match", true, "service.example", "service.example", true },
        AcceptCase { "hostCase", true, "Service.EXAMPLE", "service.example", true },
        AcceptCase { "otherHost", true, "service.example", "service.example.org", false },
        AcceptCase { "prefixHost", true, "service.example", "service.exampl", false },
        AcceptCase { "wrongPin", false, "service.example", "service.example", false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SPKIPinning, EmptyPinSetNeverAccepts)
{
    EXPECT_FALSE(SPKIPinning::accepts(ellipticCurve().der(), {}, "localhost", "localhost"));
}

} // namespace
