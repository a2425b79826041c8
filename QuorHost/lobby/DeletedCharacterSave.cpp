#include "QuorHost/lobby/DeletedCharacterSave.hpp"

#include "PrylRuntime/library/DataFolder.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylSaveCoordinator/SetAsideSaves.hpp"

#include <chrono>

namespace quorhost {

std::optional<std::filesystem::path> keepDeletedCharacterSave(const QuorProfileBinding& character)
{
    prylruntime::BatterySaveStore battery(prylruntime::datafolder::saves(character.supportDirectory));
    const std::optional<prylruntime::LoadedBatterySave> save = battery.load(character.profile.rom);
    if (!save)
        return std::nullopt;
    const auto setAside = prylsavecoordinator::SetAsideSaves::ofCharacter(character.supportDirectory);
    // No admission of the deleted character comes to tell it: the lobby's words do.
    return setAside.keepTold(save->image.bytes(), std::chrono::system_clock::now());
}

} // namespace quorhost
