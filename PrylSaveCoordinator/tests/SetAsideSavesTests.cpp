#include "PrylSaveCoordinator/SetAsideSaves.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace prylsavecoordinator {
namespace {

class SetAsideSavesTest : public testsupport::TemporaryFolderTest {
protected:
    SetAsideSaves saves { folder() / "SetAsideSaves", folder() / "OnlineSavesAside" };
    const std::chrono::system_clock::time_point now = std::chrono::system_clock::now();

    static std::vector<std::uint8_t> held(const std::filesystem::path& file)
    {
        std::ifstream opened(file, std::ios::binary);
        return { std::istreambuf_iterator<char>(opened), {} };
    }
};

// Each reason a save is set aside for reads back from its marker, and so does an earlier version's empty
// marker, which was only ever written for an overtaken save.
TEST_F(SetAsideSavesTest, AMarkerReadsBackTheReasonItWasWrittenFor)
{
    for (const SetAsideReason reason :
        { SetAsideReason::overtaken, SetAsideReason::anotherTrainer, SetAsideReason::older }) {
        const std::vector<std::uint8_t> image { 1, static_cast<std::uint8_t>(reason) };
        const std::filesystem::path save = saves.keep(image, now, reason);
        EXPECT_EQ(saves.untold(), (std::vector<SetAsideSave> { { save, reason } }));
        EXPECT_EQ(held(save), image);
        saves.told(save);
    }
    const std::filesystem::path earlier
        = saves.keep(std::vector<std::uint8_t> { 2 }, now, SetAsideReason::older);
    std::ofstream(earlier.parent_path() / ("." + earlier.filename().string() + ".untold"), std::ios::trunc);
    EXPECT_EQ(saves.untold(), (std::vector<SetAsideSave> { { earlier, SetAsideReason::overtaken } }));
}

// A save the caller tells of itself (a deleted character's) is kept with no marker, so that nothing tells of
// it again for a reason it was not kept for; kept again, a save set aside earlier is the same file, now told.
TEST_F(SetAsideSavesTest, ASaveKeptToldLeavesNoMarker)
{
    const std::vector<std::uint8_t> image { 3, 4, 5 };
    const std::filesystem::path save = saves.keepTold(image, now);
    EXPECT_EQ(held(save), image);
    EXPECT_TRUE(saves.untold().empty());

    const std::vector<std::uint8_t> other { 6 };
    const std::filesystem::path earlier = saves.keep(other, now, SetAsideReason::overtaken);
    ASSERT_EQ(saves.untold().size(), 1u);
    EXPECT_EQ(saves.keepTold(other, now), earlier);
    EXPECT_TRUE(saves.untold().empty());
    EXPECT_NE(save, earlier);
    EXPECT_EQ(held(save), image);
}

} // namespace
} // namespace prylsavecoordinator
