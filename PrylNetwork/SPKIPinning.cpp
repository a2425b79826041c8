/*
 * Walks a DER certificate just far enough to cut out its key element, hashes that element and
 * looks the digest up in a pin set. read() decodes one tag and length within the enclosing
 * element's end, expect() also demands a given tag, and subjectPublicKeyInfo() steps along by
 * moving to the end of the element before. Malformed input throws in the parser, and accepts()
 * turns that into a refusal.
 */
#include "PrylNetwork/SPKIPinning.hpp"

#include "Platform/Digest.hpp"
#include "PrylNetwork/SpeechNetworkError.hpp"

#include <algorithm>
#include <cstddef>

namespace prylnetwork::SPKIPinning {

namespace {

constexpr std::uint8_t sequenceTag = 0x30;
constexpr std::uint8_t explicitVersionTag = 0xA0;
constexpr std::uint8_t integerTag = 0x02;

// Offsets count from the start of the whole buffer, not of the parent: contentStart is the first
// byte after the length, end is one past the last content byte.
struct Element {
    std::uint8_t tag;
    std::size_t start;
    std::size_t contentStart;
    std::size_t end;
};

[[noreturn]] void malformed()
{
    throw SpeechNetworkError(SpeechNetworkError::Case::malformedCertificate);
}

// One DER element at `position`, which must lie wholly before `limit`. Definite lengths of up to four
// bytes only; non-minimal length encodings are accepted.
Element read(std::span<const std::uint8_t> bytes, std::size_t position, std::size_t limit)
{
    // limit < 2 must be tested before limit - 2 is formed, which would otherwise wrap round to a
    // huge unsigned value and let a bad position through.
    if (limit > bytes.size() || limit < 2 || position > limit - 2)
        malformed();
    Element element { bytes[position], position, position + 2, 0 };
    std::uint8_t first = bytes[position + 1];
    std::size_t length = first;
    if (first >= 0x80) {
        // The low seven bits count the length bytes that follow: 0x82 0x01 0x0A means two bytes
        // and a length of 266. 0x80, the indefinite form, gives a count of 0 and is refused.
        std::size_t count = first - 0x80;
        if (count < 1 || count > 4 || count > limit - element.contentStart)
            malformed();
        length = 0;
        for (std::size_t index = 0; index < count; ++index)
            length = (length << 8) | bytes[element.contentStart + index];
        element.contentStart += count;
    }
    // contentStart is at most limit here, so the subtraction cannot wrap, whereas adding length
    // first could overflow a narrow size_t.
    if (length > limit - element.contentStart)
        malformed();
    element.end = element.contentStart + length;
    return element;
}

Element expect(std::span<const std::uint8_t> bytes, std::size_t position, std::size_t limit, std::uint8_t tag)
{
    Element element = read(bytes, position, limit);
    if (element.tag != tag)
        malformed();
    return element;
}

bool equalIgnoringCase(std::string_view left, std::string_view right)
{
    auto lower = [](char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : byte; };
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
        [&](char a, char b) { return lower(a) == lower(b); });
}

} // namespace

std::vector<std::uint8_t> subjectPublicKeyInfo(std::span<const std::uint8_t> certificateDER)
{
    const auto& bytes = certificateDER;
    Element certificate = expect(bytes, 0, bytes.size(), sequenceTag);
    if (certificate.end != bytes.size())
        malformed();
    Element tbs = expect(bytes, certificate.contentStart, certificate.end, sequenceTag);
    std::size_t position = tbs.contentStart;
    // Only a look ahead: the version field is optional, and without it position stays where it is,
    // on the serial number.
    Element next = read(bytes, position, tbs.end);
    if (next.tag == explicitVersionTag)
        position = next.end;
    position = expect(bytes, position, tbs.end, integerTag).end; // serial number
    for (int skipped = 0; skipped < 4; ++skipped) // signature algorithm, issuer, validity, subject
        position = expect(bytes, position, tbs.end, sequenceTag).end;
    Element key = expect(bytes, position, tbs.end, sequenceTag);
    return { bytes.begin() + static_cast<std::ptrdiff_t>(key.start),
        bytes.begin() + static_cast<std::ptrdiff_t>(key.end) };
}

std::vector<std::uint8_t> fingerprint(std::span<const std::uint8_t> certificateDER)
{
    auto digest = platform::sha256(subjectPublicKeyInfo(certificateDER));
    return { digest.begin(), digest.end() };
}

bool accepts(std::span<const std::uint8_t> certificateDER, const SPKIPins& expectedPins,
    std::string_view endpointHost, std::string_view challengeHost)
{
    if (!equalIgnoringCase(endpointHost, challengeHost))
        return false;
    try {
        return expectedPins.contains(fingerprint(certificateDER));
    } catch (const SpeechNetworkError&) {
        return false;
    }
}

} // namespace prylnetwork::SPKIPinning
