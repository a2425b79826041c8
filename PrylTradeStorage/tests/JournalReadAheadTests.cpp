#include "PrylTradeStorage/disk/JournalReadAhead.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// A replay prepares its files ahead on helper threads and takes them in order on its own.
namespace {

using pryltradestorage::journalfiles::prepareInOrder;

struct ReadAheadShape {
    std::size_t count;
    std::size_t helpers;
    std::size_t window;
};

void PrintTo(const ReadAheadShape& shape, std::ostream* out)
{
    *out << shape.count << " items, " << shape.helpers << " helpers, window " << shape.window;
}

class ReadAheadShapes : public testing::TestWithParam<ReadAheadShape> { };

// Every index is prepared once and consumed in order with its own result, never more than the window
// ahead of the one consumed.
TEST_P(ReadAheadShapes, HandsEveryResultOverInOrder)
{
    const ReadAheadShape shape = GetParam();
    std::vector<std::atomic<int>> preparations(shape.count);
    std::atomic<std::size_t> consumedCount = 0;
    std::atomic<bool> tooFarAhead = false;
    std::vector<std::size_t> consumed;
    prepareInOrder(
        shape.count, shape.helpers, shape.window,
        [&](std::size_t index) {
            ++preparations[index];
            // The index consumed last may have been taken but not yet handed over.
            if (index > consumedCount.load() + shape.window)
                tooFarAhead = true;
            return index * 3 + 1;
        },
        [&](std::size_t index, std::size_t result) {
            EXPECT_EQ(result, index * 3 + 1);
            consumed.push_back(index);
            ++consumedCount;
        });
    ASSERT_EQ(consumed.size(), shape.count);
    for (std::size_t index = 0; index < shape.count; ++index) {
        EXPECT_EQ(consumed[index], index);
        EXPECT_EQ(preparations[index].load(), 1) << index;
    }
    EXPECT_FALSE(tooFarAhead);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadAheadShapes,
    testing::Values(ReadAheadShape { 0, 2, 4 }, ReadAheadShape { 1, 3, 4 }, ReadAheadShape { 2, 1, 1 },
        ReadAheadShape { 100, 0, 4 }, ReadAheadShape { 100, 1, 4 }, ReadAheadShape { 100, 3, 1 },
        ReadAheadShape { 1000, 3, 64 }));

struct PreparationFailed {
    std::size_t index;
};

// A preparation's exception reaches the caller in its place: after every index before it, and before any
// index after it, however far the helpers went on.
TEST(ReadAhead, APreparationsExceptionIsThrownInItsPlace)
{
    for (const std::size_t failing : { 0u, 1u, 37u, 199u }) {
        std::vector<std::size_t> consumed;
        try {
            prepareInOrder(
                200, 3, 16,
                [&](std::size_t index) {
                    if (index == failing || index == failing + 5)
                        throw PreparationFailed { index };
                    return index;
                },
                [&](std::size_t index, std::size_t) { consumed.push_back(index); });
            ADD_FAILURE() << "nothing thrown for " << failing;
        } catch (const PreparationFailed& failure) {
            EXPECT_EQ(failure.index, failing);
        }
        EXPECT_EQ(consumed.size(), failing);
    }
}

// When the caller's own step throws, no index is consumed after it, and no helper is still preparing once
// the exception reaches the caller.
TEST(ReadAhead, AConsumersExceptionStopsTheHelpers)
{
    struct Refused { };
    std::atomic<int> preparing = 0;
    std::vector<std::size_t> consumed;
    EXPECT_THROW(prepareInOrder(
                     1000, 3, 8,
                     [&](std::size_t index) {
                         ++preparing;
                         std::this_thread::yield();
                         --preparing;
                         return index;
                     },
                     [&](std::size_t index, std::size_t) {
                         consumed.push_back(index);
                         if (index == 20)
                             throw Refused {};
                     }),
        Refused);
    EXPECT_EQ(preparing.load(), 0);
    EXPECT_EQ(consumed.size(), 21u);
}

// The helpers prepare the indexes ahead while the caller is still busy with the first.
TEST(ReadAhead, HelpersPrepareWhileTheCallerIsBusy)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable prepared;
    bool preparedElsewhere = false;
    bool sawHelperAhead = false;
    prepareInOrder(
        10, 2, 4,
        [&](std::size_t index) {
            if (std::this_thread::get_id() != caller) {
                const std::scoped_lock lock(mutex);
                preparedElsewhere = true;
                prepared.notify_all();
            }
            return index;
        },
        [&](std::size_t index, std::size_t) {
            if (index != 0)
                return;
            std::unique_lock lock(mutex);
            sawHelperAhead
                = prepared.wait_for(lock, std::chrono::minutes(1), [&] { return preparedElsewhere; });
        });
    EXPECT_TRUE(sawHelperAhead);
}

} // namespace
