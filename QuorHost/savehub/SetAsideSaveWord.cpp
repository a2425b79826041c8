/*
 * Builds the sentence that tells the player why the game goes on from the server's save and where
 * the other save is kept: a phrase chosen by reason, then the file's path and a full stop.
 */
#include "QuorHost/savehub/SetAsideSaveWord.hpp"

namespace quorhost {

namespace {

using Reason = prylsavecoordinator::SetAsideReason;

// Each phrase ends in a space, because the path follows it directly.
const char* whatWasFound(Reason reason)
{
    switch (reason) {
    case Reason::overtaken:
        return "This character was saved on another device first, so your game goes on from the server's "
               "save. This computer's save is kept as ";
    case Reason::anotherTrainer:
        return "Another trainer's save was found on this game's battery, so your game goes on from the "
               "server's save. That save is kept as ";
    case Reason::older:
        return "An older save of this character was found on this game's battery, so your game goes on from "
               "the server's newer save. The older save is kept as ";
    }
    // Reached by a reason without a case above, so the player still gets a whole sentence.
    return "A save on this computer could not be sent, so your game goes on from the server's save. It is "
           "kept as ";
}

} // namespace

std::string setAsideSaveWord(const prylsavecoordinator::SetAsideSave& save)
{
    return whatWasFound(save.reason) + save.file.string() + ".";
}

} // namespace quorhost
