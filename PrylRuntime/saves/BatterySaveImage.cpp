/*
 * Builds battery save images and converts them to and from their file layout. Constructing an
 * image checks the ROM identity and payload size and computes the digest, so an image cannot exist
 * with unchecked parts. Encoding writes the header fields in order with the payload last. Decoding
 * checks the sizes before it reads the fields, rebuilds an image through the same constructor and
 * accepts it only if the recomputed digest equals the stored text.
 */
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "Platform/LowercaseHex.hpp"

#include "PrylRuntime/saves/SaveError.hpp"

#include "Platform/Digest.hpp"

#include <algorithm>

namespace prylruntime {
namespace {

constexpr std::array<std::uint8_t, 4> clockTag { 'R', 'T', 'C', '1' };
// The header is contiguous: magic 0-7, version 8-11, payload length 12-15, identity 16-55, digest
// 56-119. The clock block, when present, takes 120-135, so the payload starts at 120 or 136.
// encode() appends in this order without using these offsets, so both must change together.
constexpr std::size_t identityOffset = 16;
constexpr std::size_t identityLength = 40;
constexpr std::size_t digestOffset = 56;
constexpr std::size_t digestLength = 64;
constexpr std::size_t clockOffset = 120;
constexpr std::size_t clockLength = 16;

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    // Least significant byte first: 00 02 00 00 gives 2 << 8 = 512. The caller must make sure that
    // four bytes exist at the offset.
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::string_view textAt(std::span<const std::uint8_t> data, std::size_t offset, std::size_t length)
{
    return { reinterpret_cast<const char*>(data.data() + offset), length };
}

} // namespace

CartridgeRTCState::CartridgeRTCState(std::int64_t offsetSeconds, std::uint8_t control)
    : m_offsetSeconds(offsetSeconds)
    , m_control(control)
{
    // Applies to decoded clocks too, since decode() ends in this constructor. Both limits
    // themselves are accepted.
    if (offsetSeconds < -maximumOffsetSeconds || offsetSeconds > maximumOffsetSeconds)
        invalidLayout();
}

CartridgeRTCState CartridgeRTCState::decode(std::span<const std::uint8_t> encoded)
{
    // The size is tested first, which keeps the tag comparison and the fixed indexes below inside
    // the span.
    if (encoded.size() != clockLength || !std::equal(clockTag.begin(), clockTag.end(), encoded.begin()))
        invalidLayout();
    if (encoded[13] != 0 || encoded[14] != 0 || encoded[15] != 0)
        invalidLayout();
    // Collected unsigned so that the shifts are well defined, then converted to signed: eight FF
    // bytes become an offset of -1.
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < 8; ++i)
        offset |= static_cast<std::uint64_t>(encoded[4 + i]) << (8 * i);
    return CartridgeRTCState(static_cast<std::int64_t>(offset), encoded[12]);
}

std::array<std::uint8_t, 16> CartridgeRTCState::encoded() const
{
    std::array<std::uint8_t, 16> block {};
    std::copy(clockTag.begin(), clockTag.end(), block.begin());
    const auto offset = static_cast<std::uint64_t>(m_offsetSeconds);
    for (std::size_t i = 0; i < 8; ++i)
        block[4 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    block[12] = m_control;
    return block;
}

const std::set<std::size_t>& BatterySaveImage::supportedByteCounts()
{
    static const std::set<std::size_t> counts { 512, 8'192, 32'768, 65'536, 131'072 };
    return counts;
}

bool BatterySaveImage::validROMIdentity(std::string_view romSHA1)
{
    return platform::isLowercaseHex(romSHA1, platform::sha1HexLength);
}

BatterySaveImage::BatterySaveImage(
    std::string romSHA1, std::vector<std::uint8_t> bytes, std::optional<CartridgeRTCState> rtc)
    : m_romSHA1(std::move(romSHA1))
    , m_bytes(std::move(bytes))
    , m_rtc(rtc)
{
    if (!validROMIdentity(m_romSHA1))
        invalidLayout();
    // A cartridge with a clock but no save memory has an empty payload, so size 0 passes only when
    // a clock state is given.
    if (!supportedByteCounts().contains(m_bytes.size()) && !(m_bytes.empty() && m_rtc))
        invalidLayout();
    // The digest covers the payload followed by the encoded clock. A changed clock therefore gives
    // a new digest even when the bytes are equal, while the ROM identity does not take part in it.
    std::vector<std::uint8_t> message = m_bytes;
    if (m_rtc) {
        const auto block = m_rtc->encoded();
        message.insert(message.end(), block.begin(), block.end());
    }
    m_digest = platform::sha256Hex(message);
}

namespace BatteryEnvelope {

std::vector<std::uint8_t> encode(const BatterySaveImage& image)
{
    std::vector<std::uint8_t> out(magic.begin(), magic.end());
    out.reserve(maximumFileSize);
    appendU32(out, image.rtc() ? 2 : 1);
    appendU32(out, static_cast<std::uint32_t>(image.bytes().size()));
    out.insert(out.end(), image.romSHA1().begin(), image.romSHA1().end());
    out.insert(out.end(), image.digest().begin(), image.digest().end());
    if (image.rtc()) {
        const auto block = image.rtc()->encoded();
        out.insert(out.end(), block.begin(), block.end());
    }
    out.insert(out.end(), image.bytes().begin(), image.bytes().end());
    return out;
}

BatterySaveImage decode(std::span<const std::uint8_t> data, std::string_view romSHA1)
{
    // At least 120 bytes puts each fixed field up to the digest in range. The clock block is
    // covered later by the exact size check.
    if (data.size() < minimumFileSize || data.size() > maximumFileSize)
        invalidLayout();
    if (!std::equal(magic.begin(), magic.end(), data.begin()))
        invalidLayout();
    const std::uint32_t version = readU32(data, 8);
    if (version != 1 && version != 2)
        invalidLayout();
    const std::size_t headerLength = version == 2 ? clockOffset + clockLength : clockOffset;
    const std::uint32_t length = readU32(data, 12);
    if (!BatterySaveImage::supportedByteCounts().contains(length) && !(length == 0 && version == 2))
        invalidLayout();
    // The size must match exactly, so truncated files and trailing bytes are both refused. A
    // version 2 file with 512 payload bytes must have 136 + 512 = 648 bytes.
    if (data.size() != headerLength + length)
        invalidLayout();
    // Both texts are compared byte for byte with ASCII identities, so invalid UTF-8 can never match.
    if (textAt(data, identityOffset, identityLength) != romSHA1)
        invalidLayout();
    std::optional<CartridgeRTCState> rtc;
    if (version == 2)
        rtc = CartridgeRTCState::decode(data.subspan(clockOffset, clockLength));
    BatterySaveImage image(
        std::string(romSHA1), { data.begin() + static_cast<std::ptrdiff_t>(headerLength), data.end() }, rtc);
    // The constructor has just computed the digest from the decoded payload and clock, so damage
    // to either shows up as a mismatch here.
    if (textAt(data, digestOffset, digestLength) != image.digest())
        invalidLayout();
    return image;
}

} // namespace BatteryEnvelope

} // namespace prylruntime
