#include "QuorHost/savehub/SetAsideSaveWord.hpp"

namespace quorhost {

std::string setAsideSaveWord(const std::filesystem::path& save)
{
    return "This character was saved on another device before this computer's last save reached the server, "
           "so your game goes on from the server's save. The save from this computer was kept as "
        + save.string() + ".";
}

} // namespace quorhost
