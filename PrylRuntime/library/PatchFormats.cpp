#include "PrylRuntime/library/PatchFormats.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace prylruntime {

namespace PatchFormats {
namespace {

using Case = Malformed::Case;

[[noreturn]] void fail(Case errorCase)
{
    throw Malformed(errorCase);
}

// The bytes one step of the appliers moves while they stay in cache.
constexpr std::size_t cachedBlock = 64 * 1024;

// One variable-length number read from `at`, which lies before `end`, and the position after it.
struct Number {
    std::uint64_t value;
    const std::uint8_t* next;
};

[[gnu::noinline]] Number readLongNumber(const std::uint8_t* at, const std::uint8_t* end)
{
    std::uint64_t value = 0;
    std::uint64_t shift = 1;
    for (int count = 1;; ++count) {
        if (at == end)
            fail(Case::truncated);
        const std::uint8_t byte = *at++;
        value += (byte & 0x7F) * shift;
        if (byte & 0x80)
            break;
        if (count == 5)
            fail(Case::size);
        shift *= 128;
        value += shift;
    }
    if (value >= (std::uint64_t { 1 } << 32))
        fail(Case::size);
    return { value, at };
}

// Most numbers of a patch take one byte.
inline Number readNumber(const std::uint8_t* at, const std::uint8_t* end)
{
    if (at != end && (*at & 0x80))
        return { static_cast<std::uint64_t>(*at & 0x7F), at + 1 };
    return readLongNumber(at, end);
}

// The signed change of a BPS copy's offset, read at `in`, which moves past it: odd numbers move back.
inline std::int64_t readChange(const std::uint8_t*& in, const std::uint8_t* end)
{
    const Number number = readNumber(in, end);
    in = number.next;
    const auto magnitude = static_cast<std::int64_t>(number.value >> 1);
    return (number.value & 1) ? -magnitude : magnitude;
}

// Copies `length` bytes between ranges that do not overlap. The short copies most actions make are a
// few overlapping moves of fixed width instead of a call.
inline void copyBytes(std::uint8_t* to, const std::uint8_t* from, std::uint64_t length)
{
    if (length >= 8 && length <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + length - 8, from + length - 8, 8);
    } else if (length >= 4 && length < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + length - 4, from + length - 4, 4);
    } else if (length < 4) {
        to[0] = from[0];
        to[length / 2] = from[length / 2];
        to[length - 1] = from[length - 1];
    } else {
        std::memcpy(to, from, length);
    }
}

// Bytes past the target's end that the appliers may write and the image drops at the end, so that a
// short move of sixteen bytes needs no check of its own where the image ends.
constexpr std::size_t slack = 16;

// The target image as a patch writes it front to back: allocated once, made writable a block at a time
// just ahead of the writes and checksummed a block at a time just behind them, while those bytes are in
// cache. The appliers check each action's range against the image's size once, then write unchecked.
class TargetImage {
public:
    // An image of `size` bytes that starts as `base` (a UPS source), zeros past it.
    explicit TargetImage(std::uint64_t size, std::span<const std::uint8_t> base = {})
        : m_size(size)
        , m_base(base.first(std::min<std::size_t>(base.size(), size + slack)))
    {
        m_bytes.reserve(size + slack);
    }

    // Where the image's bytes are; it never moves.
    std::uint8_t* data() { return m_bytes.data(); }

    // The bytes before `settled` (at most the image's size) are final and those before `end` (at most
    // the image's size and its slack) are about to be written: checksums the first and makes the second
    // writable, a block ahead; returns how far the image is writable.
    std::uint64_t advance(std::uint64_t settled, std::uint64_t end)
    {
        if (end > m_bytes.size()) {
            const std::size_t reached = std::min(m_size + slack, (end / cachedBlock + 1) * cachedBlock);
            const std::size_t copied = std::max(m_bytes.size(), std::min(reached, m_base.size()));
            if (copied > m_bytes.size())
                m_bytes.insert(m_bytes.end(), m_base.begin() + static_cast<std::ptrdiff_t>(m_bytes.size()),
                    m_base.begin() + static_cast<std::ptrdiff_t>(copied));
            m_bytes.resize(reached);
        }
        m_checksum = CRC32::extend(m_checksum, std::span(m_bytes).subspan(m_checked, settled - m_checked));
        m_checked = settled;
        return m_bytes.size();
    }

    // The whole image, once its CRC-32 is `expected`.
    std::vector<std::uint8_t> finish(std::uint32_t expected)
    {
        advance(m_size, m_size);
        if (m_checksum != expected)
            fail(Case::targetCRC);
        m_bytes.resize(m_size);
        return std::move(m_bytes);
    }

private:
    std::size_t m_size;
    std::span<const std::uint8_t> m_base;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_checked = 0;
    std::uint32_t m_checksum = 0;
};

// XORs into the eight bytes at `to` those of the eight at `from` before the first zero among them and
// returns how many those are, 8 when none is zero. XOR with the zero and what follows it would change
// bytes the hunk does not reach, so they are masked off.
inline unsigned xorUpToZero(std::uint8_t* to, const std::uint8_t* from)
{
    static_assert(std::endian::native == std::endian::little, "the first byte is the word's lowest");
    std::uint64_t word;
    std::memcpy(&word, from, 8);
    const std::uint64_t zeros = (word - 0x0101010101010101) & ~word & 0x8080808080808080;
    const unsigned length = zeros == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(zeros)) / 8;
    // The bytes below the lowest zero: the mask reaches up to the zero's high bit, less that byte.
    const std::uint64_t kept = zeros == 0 ? ~std::uint64_t { 0 } : ((zeros & -zeros) >> 7) - 1;
    std::uint64_t into;
    std::memcpy(&into, to, 8);
    into ^= word & kept;
    std::memcpy(to, &into, 8);
    return length;
}

} // namespace

const char* Malformed::what() const noexcept
{
    switch (m_case) {
    case Case::header:
        return "The patch is too short or has the wrong magic";
    case Case::truncated:
        return "The patch ends inside a number or data";
    case Case::bounds:
        return "The patch reaches outside its images";
    case Case::sourceCRC:
        return "The patch is for another source image";
    case Case::targetCRC:
        return "The patched image does not match the patch's checksum";
    case Case::patchCRC:
        return "The patch is damaged";
    case Case::size:
        return "The patch names a size beyond its limits";
    }
    return "Malformed patch";
}

Reader::Reader(std::span<const std::uint8_t> patch, std::string_view magic)
    : p(patch)
    , at(4)
{
    if (p.size() < 16 || !std::equal(magic.begin(), magic.end(), p.begin()))
        fail(Case::header);
    if (CRC32::checksum(p.first(p.size() - 4)) != crc(p.size() - 4))
        fail(Case::patchCRC);
}

std::uint32_t Reader::crc(std::size_t offset) const
{
    return static_cast<std::uint32_t>(p[offset]) | static_cast<std::uint32_t>(p[offset + 1]) << 8
        | static_cast<std::uint32_t>(p[offset + 2]) << 16 | static_cast<std::uint32_t>(p[offset + 3]) << 24;
}

std::uint64_t Reader::number()
{
    const Number read = readNumber(p.data() + at, p.data() + footer());
    at = static_cast<std::size_t>(read.next - p.data());
    return read.value;
}

std::vector<std::uint8_t> applyUPS(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch)
{
    Reader reader(patch, "UPS1");
    const std::uint64_t sourceSize = reader.number();
    const std::uint64_t targetSize = reader.number();
    if (sourceSize > maximumImageBytes || targetSize > maximumImageBytes)
        fail(Case::size);
    if (source.size() != sourceSize || CRC32::checksum(source) != reader.crc(reader.p.size() - 12))
        fail(Case::sourceCRC);
    TargetImage target(targetSize, source);

    // Locals, not members, so that the writes through bytes cannot make the compiler reload them.
    std::uint8_t* const bytes = target.data();
    std::uint64_t writable = 0;
    const std::uint8_t* in = patch.data() + reader.at;
    const std::uint8_t* const end = patch.data() + reader.footer();
    std::uint64_t output = 0;
    while (in != end) {
        const Number skip = readNumber(in, end);
        in = skip.next;
        if (output + skip.value > maximumImageBytes)
            fail(Case::bounds);
        output += skip.value;
        // A hunk is the bytes to XOR up to its terminating zero; what lies past the target is dropped.
        // Eight at a time where the patch holds eight more and the image or its slack eight more.
        for (;;) {
            if (end - in >= 8 && output + 8 <= targetSize + slack) {
                if (output + 8 > writable) [[unlikely]]
                    writable = target.advance(std::min(output, targetSize), output + 8);
                const unsigned length = xorUpToZero(bytes + output, in);
                in += length;
                output += length;
                if (length == 8)
                    continue;
                ++in;
                ++output;
                break;
            }
            if (in == end)
                fail(Case::truncated);
            const std::uint8_t byte = *in++;
            if (output < targetSize) {
                if (output >= writable)
                    writable = target.advance(output, output + 1);
                bytes[output] ^= byte;
            }
            ++output;
            if (byte == 0)
                break;
        }
    }
    return target.finish(reader.crc(reader.p.size() - 8));
}

std::vector<std::uint8_t> applyBPS(std::span<const std::uint8_t> source, std::span<const std::uint8_t> patch)
{
    Reader reader(patch, "BPS1");
    const std::uint64_t sourceSize = reader.number();
    const std::uint64_t targetSize = reader.number();
    const std::uint64_t metadataSize = reader.number();
    if (sourceSize > maximumImageBytes || targetSize > maximumImageBytes || metadataSize > patch.size())
        fail(Case::size);
    if (source.size() != sourceSize || CRC32::checksum(source) != reader.crc(reader.p.size() - 12))
        fail(Case::sourceCRC);
    if (reader.at + metadataSize >= reader.footer())
        fail(Case::truncated);

    TargetImage target(targetSize);
    // Locals, not members, so that the writes through the target cannot make the compiler reload them.
    std::uint8_t* const bytes = target.data();
    std::uint64_t output = 0;
    std::uint64_t writable = 0;
    const std::uint8_t* in = patch.data() + reader.at + metadataSize;
    const std::uint8_t* const end = patch.data() + reader.footer();
    const std::uint8_t* const patchEnd = patch.data() + patch.size();
    const std::uint8_t* const sourceEnd = source.data() + source.size();
    std::int64_t sourceRelative = 0;
    std::int64_t targetRelative = 0;
    const auto signedSourceSize = static_cast<std::int64_t>(sourceSize);
    // A target read may run into the footer: the loop then ends and refuses it.
    while (in < end) {
        const Number action = readNumber(in, end);
        in = action.next;
        const std::uint64_t length = (action.value >> 2) + 1;
        // One check while the action and the sixteen bytes of a short copy stay in the writable part;
        // past it the action is checked against the image, the bytes before it are checksummed and the
        // image made writable further.
        if (output + length + slack > writable) [[unlikely]] {
            if (length > targetSize - output)
                fail(Case::bounds);
            writable = target.advance(output, output + length + slack);
        }
        // Positions move before the bytes do: the copy is then the length's last use, which spares every
        // action saving it to memory around the copy's call.
        std::uint8_t* const to = bytes + output;
        const std::uint64_t at = output;
        output += length;
        // A short copy moves sixteen bytes where its source holds them: what lies past its length in the
        // target is written again by the actions after it, or dropped with the slack.
        const auto copy = [&](const std::uint8_t* from, const std::uint8_t* fromEnd) {
            if (length <= 16 && fromEnd - from >= 16) [[likely]]
                std::memcpy(to, from, 16);
            else
                copyBytes(to, from, length);
        };
        switch (action.value & 3) {
        case 0:
            if (output > sourceSize) [[unlikely]]
                fail(Case::bounds);
            copy(source.data() + at, sourceEnd);
            break;
        case 1:
            // Checked against the whole patch here, so that the read stays inside it, and against its
            // body once the loop ends; a short read's move may take bytes of the footer.
            if (length > static_cast<std::uint64_t>(patchEnd - in)) [[unlikely]]
                fail(Case::truncated);
            in += length;
            copy(in - length, patchEnd);
            break;
        case 2: {
            sourceRelative += readChange(in, end);
            if (sourceRelative < 0 || sourceRelative > signedSourceSize - static_cast<std::int64_t>(length))
                [[unlikely]]
                fail(Case::bounds);
            const std::uint8_t* const from = source.data() + sourceRelative;
            sourceRelative += static_cast<std::int64_t>(length);
            copy(from, sourceEnd);
            break;
        }
        default: {
            targetRelative += readChange(in, end);
            if (targetRelative < 0 || targetRelative >= static_cast<std::int64_t>(at)) [[unlikely]]
                fail(Case::bounds);
            const std::uint8_t* const from = bytes + targetRelative;
            targetRelative += static_cast<std::int64_t>(length);
            // Byte by byte where the copy repeats what it has just written.
            if (from + length <= to)
                copyBytes(to, from, length);
            else
                for (std::uint64_t i = 0; i < length; ++i)
                    to[i] = from[i];
            break;
        }
        }
    }
    if (in != end)
        fail(Case::truncated);
    if (output != targetSize)
        fail(Case::targetCRC);
    return target.finish(reader.crc(reader.p.size() - 8));
}

} // namespace PatchFormats

} // namespace prylruntime
