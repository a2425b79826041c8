#pragma once

#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>

namespace quorhost::twoapps {

// Whether the player of slot `slot` of the fake's link battle `match` has sent a key word holding A, which
// ends his game's battle on the link battle cartridge.
inline bool sentA(const nlohmann::json& match, std::size_t slot)
{
    return std::ranges::any_of(match.at("keys").at(slot), [](const auto& word) {
        return (word.template get<int>() & veskcore::linkbattlecartridge::keyA) != 0;
    });
}

} // namespace quorhost::twoapps
