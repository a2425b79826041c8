#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/profiles/RAMByteCheck.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <set>

namespace prylfeatures {

// A map of the overworld: its group and number bytes.
struct IntroMapKey {
    std::uint8_t group = 0;
    std::uint8_t number = 0;
    auto operator<=>(const IntroMapKey&) const = default;
};

// The event scripts, native waits and menus of Radical Red's bedroom customization.
struct RadicalRedIntroSymbols {
    RadicalRedIntroSymbols() = delete;

    static IntroMapKey bedroom();
    static profile::Address scriptContext();
    static profile::Address messageWaitNative();
    static profile::Address buttonWaitNative();
    static const std::set<profile::Address>& waitMessage();
    static const std::set<profile::Address>& waitButton();
    static const std::set<profile::Address>& messageCallers();
    static const std::set<profile::Address>& menuMessageScripts();
    static profile::Address yesNoTask();
    static profile::Address simplePlayCaller();
    static profile::Address hardcoreOnCaller();
    static profile::Address multichoiceTask();
    static profile::Address customMenuScript();
    static profile::Address difficultyMenuScript();
    static const std::array<RAMByteCheck, 5>& difficultyChecks();
};

// A check of save block 1: the byte at `offset`, masked, must equal `value`.
struct SaveBlockByteCheck {
    std::uint32_t offset = 0;
    std::uint8_t mask = 0;
    std::uint8_t value = 0;
    bool operator==(const SaveBlockByteCheck&) const = default;
};

// The diploma, map transitions and cutscene scripts of Crystal Advance Redux's introduction.
struct ReduxIntroSymbols {
    ReduxIntroSymbols() = delete;

    static const std::set<profile::Address>& diploma();
    static constexpr profile::Address diplomaWait = 0x080F4D75;
    static const std::set<profile::Address>& transitions();
    static constexpr profile::Address namingReturn = 0x080568E1;
    static const std::set<IntroMapKey>& cutsceneMaps();
    static constexpr IntroMapKey bedroom { 4, 1 };
    // Script position to the native routine it waits in.
    static const std::map<profile::Address, profile::Address>& waitMessage();
    static const std::map<profile::Address, profile::Address>& waitButton();
    // Message box caller to the map it runs on.
    static const std::map<profile::Address, IntroMapKey>& messageCallers();
    static const std::map<profile::Address, IntroMapKey>& scriptButtonWaits();
    static const std::array<SaveBlockByteCheck, 3>& difficultyChecks();
};

} // namespace prylfeatures
