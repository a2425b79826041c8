#include "PrylRuntime/library/PatchFormats.hpp"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace prylruntime::CRC32 {
namespace {

#if defined(__x86_64__)

[[gnu::target("pclmul,sse4.1")]] inline __m128i load(const std::uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// `value` carried `by` bits further on, added to `next`.
[[gnu::target("pclmul,sse4.1")]] inline __m128i fold(__m128i value, __m128i by, __m128i next)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(value, by, 0x00), _mm_clmulepi64_si128(value, by, 0x11)), next);
}

// Carry-less multiplication folds 64 bytes at a time, several times zlib's table-driven pass. The
// constants are powers of x modulo the reflected polynomial for the fold distances (512, 128 and 64
// bits), then Barrett reduction to 32 bits. `crc` is the register itself, without zlib's inversions;
// `length` is at least 64 and a multiple of 16.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t folded(
    std::uint32_t crc, const std::uint8_t* bytes, std::size_t length)
{
    const __m128i by512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i by64 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(bytes + 16);
    __m128i x2 = load(bytes + 32);
    __m128i x3 = load(bytes + 48);
    bytes += 64;
    length -= 64;
    for (; length >= 64; bytes += 64, length -= 64) {
        x0 = fold(x0, by512, load(bytes));
        x1 = fold(x1, by512, load(bytes + 16));
        x2 = fold(x2, by512, load(bytes + 32));
        x3 = fold(x3, by512, load(bytes + 48));
    }
    x0 = fold(x0, by128, x1);
    x0 = fold(x0, by128, x2);
    x0 = fold(x0, by128, x3);
    for (; length >= 16; bytes += 16, length -= 16)
        x0 = fold(x0, by128, load(bytes));

    x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(by128, x0, 0x01));
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 4), _mm_clmulepi64_si128(_mm_and_si128(x0, low32), by64, 0x00));
    const __m128i reduced = _mm_clmulepi64_si128(
        _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low32), barrett, 0x10), low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(reduced, x0), 1));
}

bool canFold()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

#endif

} // namespace

std::uint32_t extend(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
#if defined(__x86_64__)
    if (bytes.size() >= 64 && canFold()) {
        const std::size_t whole = bytes.size() & ~std::size_t { 15 };
        crc = ~folded(~crc, bytes.data(), whole);
        bytes = bytes.subspan(whole);
    }
#endif
    return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

std::uint32_t checksum(std::span<const std::uint8_t> bytes)
{
    return extend(0, bytes);
}

} // namespace prylruntime::CRC32
