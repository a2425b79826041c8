#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/SaveCompletionSymbols.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace prylruntime {

// A cartridge beyond the built-in tables, described as a supported game is: its save layout and where
// it keeps what the save tracker reads. Only tests add one, for the cartridge they assemble; the app
// never does, so its lookups find only the built-in games.
struct AddedGameProfile {
    GameSaveProfile save;
    SaveCompletionSymbols completion;
    // Where section 1 keeps the party count, the six records 4 bytes on. The saved-party reader reads an
    // added game's party only when its entry says where.
    std::optional<std::size_t> partyCountOffset;
};

// Thread-safe; an added profile stays for the life of the process.
void addGameProfile(AddedGameProfile profile);
// The added profile whose ROM SHA-1 is exactly `romSHA1`, or nothing.
const AddedGameProfile* findAddedGameProfile(std::string_view romSHA1);

} // namespace prylruntime
