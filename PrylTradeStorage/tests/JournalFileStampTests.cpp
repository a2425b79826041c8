#include "PrylTradeStorage/disk/JournalFiles.hpp"

#include <gtest/gtest.h>

#include <linux/magic.h>

namespace {

using pryltradestorage::journalfiles::changedBefore;
using pryltradestorage::journalfiles::changeTimeTickOf;
using pryltradestorage::journalfiles::FileStamp;
using pryltradestorage::journalfiles::FileTime;

constexpr std::int64_t nfsType = 0x6969;

struct StampCase {
    const char* name;
    std::int64_t fileSystemType;
    FileTime changed; // as the file system stamped it
    FileTime clock; // read before the stamp was taken
    bool settled;
};

class JournalFileStamp : public testing::TestWithParam<StampCase> { };

// A file system with coarse times stamps a rewrite within one of its ticks as it stamped the first write:
// the stamp settles only once the clock is a whole tick past the change time.
TEST_P(JournalFileStamp, SettlesOnceTheClockIsATickOfTheFileSystemPastTheChange)
{
    const StampCase& stampCase = GetParam();
    FileStamp stamp;
    stamp.changedSeconds = stampCase.changed.seconds;
    stamp.changedNanoseconds = stampCase.changed.nanoseconds;
    EXPECT_EQ(
        changedBefore(stamp, stampCase.clock, changeTimeTickOf(stampCase.fileSystemType)), stampCase.settled);
}

INSTANTIATE_TEST_SUITE_P(Table, JournalFileStamp,
    testing::Values(StampCase { "ext4SameInstant", EXT4_SUPER_MAGIC, { 10, 500 }, { 10, 500 }, false },
        StampCase { "ext4ANanosecondLater", EXT4_SUPER_MAGIC, { 10, 500 }, { 10, 501 }, true },
        StampCase { "exfatWithinItsTick", EXFAT_SUPER_MAGIC, { 10, 0 }, { 10, 8'000'000 }, false },
        StampCase { "exfatATickLater", EXFAT_SUPER_MAGIC, { 10, 0 }, { 10, 10'000'000 }, true },
        StampCase { "vfatWithinItsTwoSeconds", MSDOS_SUPER_MAGIC, { 10, 0 }, { 11, 999'999'999 }, false },
        StampCase { "vfatTwoSecondsLater", MSDOS_SUPER_MAGIC, { 10, 0 }, { 12, 0 }, true },
        StampCase { "unknownWithinASecond", nfsType, { 10, 600'000'000 }, { 11, 599'999'999 }, false },
        StampCase { "unknownASecondLater", nfsType, { 10, 600'000'000 }, { 11, 600'000'000 }, true }),
    [](const testing::TestParamInfo<StampCase>& info) { return std::string(info.param.name); });

} // namespace
