// What the player is told of a save of this computer set aside rather than sent: what it was, and the file
// that keeps it.

#include "QuorHost/savehub/SetAsideSaveWord.hpp"

#include <gtest/gtest.h>

namespace quorhost {
namespace {

TEST(SetAsideSaveWord, EachSaysWhatTheSaveWasAndWhereItIsKept)
{
    using Reason = prylsavecoordinator::SetAsideReason;
    const std::filesystem::path file = "/saves/Save kept on this computer 2027-01-04 09.30.00.sav";
    const struct {
        Reason reason;
        const char* told;
    } cases[] = {
        { Reason::overtaken,
            "This character was saved on another device first, so your game goes on from the server's save. "
            "This computer's save is kept as " },
        { Reason::anotherTrainer,
            "Another trainer's save was found on this game's battery, so your game goes on from the server's "
            "save. That save is kept as " },
        { Reason::older,
            "An older save of this character was found on this game's battery, so your game goes on from the "
            "server's newer save. The older save is kept as " },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.told);
        EXPECT_EQ(setAsideSaveWord({ file, test.reason }), test.told + file.string() + ".");
    }
}

} // namespace
} // namespace quorhost
