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
    // Told at once by the lobby's words, so the reason its marker would give is never read.
    const std::filesystem::path kept = setAside.keep(save->image.bytes(), std::chrono::system_clock::now(),
        prylsavecoordinator::SetAsideReason::overtaken);
    // No admission of the character comes to tell it: the lobby's words do.
    setAside.told(kept);
    return kept;
}

} // namespace quorhost
