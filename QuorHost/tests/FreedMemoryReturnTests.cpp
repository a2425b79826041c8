#include "QuorHost/app/FreedMemoryReturn.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FREED_MEMORY_TESTS_UNDER_ASAN 1
#endif
#endif

namespace quorhost::testing {
namespace {

// Whether the C library's block at `block` is a mapping of its own, as the header before it says (the
// second lowest bit of the block's size): the process's counts and mappings take in other threads' blocks,
// and the kernel joins neighbouring mappings.
bool ownMapping(const void* block)
{
    constexpr std::size_t mappedBit = 2;
    return (static_cast<const std::size_t*>(block)[-1] & mappedBit) != 0;
}

// The library's default serves a large block from a heap once one as large was freed; configured, each
// large block is a mapping of its own, and a smaller one still comes from a heap. A heap with a free stretch
// as large serves any block from it, so the large block is far larger than any other test leaves free.
TEST(FreedMemoryReturn, LargeBlocksStayMappingsOfTheirOwnAfterOneWasFreed)
{
#ifdef FREED_MEMORY_TESTS_UNDER_ASAN
    GTEST_SKIP() << "The sanitizer's allocator stands in for the C library's.";
#endif
    if (qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_"))
        GTEST_SKIP() << "MALLOC_MMAP_THRESHOLD_ chooses the bound.";
    FreedMemoryReturn::configureHeaps();
    constexpr std::size_t large = 24 * FreedMemoryReturn::ownMappingBytes;
    void* volatile first = std::malloc(large);
    const bool firstMapped = ownMapping(first);
    std::free(first);
    void* volatile second = std::malloc(large);
    void* volatile smaller = std::malloc(FreedMemoryReturn::ownMappingBytes / 2);
    const bool secondMapped = ownMapping(second);
    const bool smallerMapped = ownMapping(smaller);
    std::free(smaller);
    std::free(second);
    EXPECT_TRUE(firstMapped);
    EXPECT_TRUE(secondMapped);
    EXPECT_FALSE(smallerMapped);
}

} // namespace
} // namespace quorhost::testing
