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
// bits), then Barrett reduction to 32 bits. `crc` is the register itself, without zlib's inversions.
// x0 to x3 hold the first 64 bytes, the CRC so far folded in; `length` more bytes follow at `bytes`, a
// multiple of 16.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t foldOn(
    __m128i x0, __m128i x1, __m128i x2, __m128i x3, const std::uint8_t* bytes, std::size_t length)
{
    const __m128i by512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i by128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i by64 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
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

// `length` is at least 64 and a multiple of 16.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t folded(
    std::uint32_t crc, const std::uint8_t* bytes, std::size_t length)
{
    return foldOn(_mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc))), load(bytes + 16),
        load(bytes + 32), load(bytes + 48), bytes + 64, length - 64);
}

[[gnu::target("avx2,vpclmulqdq,pclmul,sse4.1")]] inline __m256i wideLoad(const std::uint8_t* at)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("avx2,vpclmulqdq,pclmul,sse4.1")]] inline __m256i wideFold(
    __m256i value, __m256i by, __m256i next)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(value, by, 0x00),
                                _mm256_clmulepi64_epi128(value, by, 0x11)),
        next);
}

// Where the processor has 256-bit carry-less multiplication, twice the bytes per instruction: 128 bytes
// at a time (the constants for 1024 bits), then folded down to 64 for the rest. `length` is at least 128
// and a multiple of 16.
[[gnu::target("avx2,vpclmulqdq,pclmul,sse4.1")]] std::uint32_t foldedWide(
    std::uint32_t crc, const std::uint8_t* bytes, std::size_t length)
{
    const __m256i by1024 = _mm256_set_epi64x(0x14a7fe880, 0x1e88ef372, 0x14a7fe880, 0x1e88ef372);
    const __m256i by512 = _mm256_set_epi64x(0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4);
    __m256i y0
        = _mm256_xor_si256(wideLoad(bytes), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m256i y1 = wideLoad(bytes + 32);
    __m256i y2 = wideLoad(bytes + 64);
    __m256i y3 = wideLoad(bytes + 96);
    bytes += 128;
    length -= 128;
    for (; length >= 128; bytes += 128, length -= 128) {
        y0 = wideFold(y0, by1024, wideLoad(bytes));
        y1 = wideFold(y1, by1024, wideLoad(bytes + 32));
        y2 = wideFold(y2, by1024, wideLoad(bytes + 64));
        y3 = wideFold(y3, by1024, wideLoad(bytes + 96));
    }
    // The first 64 of the last 128 bytes carried onto the second: four 16-byte lanes in their order.
    y2 = wideFold(y0, by512, y2);
    y3 = wideFold(y1, by512, y3);
    return foldOn(_mm256_castsi256_si128(y2), _mm256_extracti128_si256(y2, 1), _mm256_castsi256_si128(y3),
        _mm256_extracti128_si256(y3, 1), bytes, length);
}

bool canFold()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return supported;
}

bool canFoldWide()
{
    static const bool supported = __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2");
    return supported;
}

#endif

} // namespace

std::uint32_t extend(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
#if defined(__x86_64__)
    if (bytes.size() >= 64 && canFold()) {
        const std::size_t whole = bytes.size() & ~std::size_t { 15 };
        crc = ~(whole >= 128 && canFoldWide() ? foldedWide : folded)(~crc, bytes.data(), whole);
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
