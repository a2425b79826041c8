#include "QuorHost/savehub/SetAsideSaveWord.hpp"

namespace quorhost {

std::string setAsideSaveWord(const std::filesystem::path& save)
{
    return "This character was saved on another device first, so your game goes on from the server's save. "
           "This computer's save is kept as "
        + save.string() + ".";
}

} // namespace quorhost
