#pragma once

#include "PrylCore/GBAKeys.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "ScriptedGameMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace prylfeatures::savedrivertest {

// A cartridge, built from a profile's symbols, that boots, shows its title and main menu and starts the
// new game's introduction as the game does: START on the ready title leaves it, A on the menu's input
// task runs the execute task, which starts the introduction a frame later. With a save (`loadsSave`) the
// execute task chooses Continue instead, and a larger model loads the save.
class ScriptedFreshGame {
public:
    static constexpr std::uint64_t generation = 5;
    static constexpr std::uint64_t firstSequence = 1000;

    enum class Phase {
        powerOn,
        boot,
        titleInit,
        title,
        leavingTitle,
        menuInit,
        menuCheck,
        menu,
        execute,
        intro,
        // Continue was chosen on a cartridge with a save; the caller's model loads it.
        continueChosen
    };

    explicit ScriptedFreshGame(const GameProfile& gameProfile)
        : profile(gameProfile)
        , owned(std::make_unique<ScriptedGameMemory>())
        , memory(*owned)
    {
    }
    // The boot of a game whose memory a larger model keeps.
    ScriptedFreshGame(const GameProfile& gameProfile, ScriptedGameMemory& shared)
        : profile(gameProfile)
        , memory(shared)
    {
    }

    void setCallback(std::uint32_t callback2) { memory.word(profile.main.callback2(), callback2); }
    void task(int slot, std::uint32_t function, std::uint16_t data0 = 0, std::uint16_t data1 = 0)
    {
        const std::uint32_t at = profile.world.tasks + static_cast<std::uint32_t>(slot) * 40;
        memory.word(at, function);
        memory.byte(at + 4, function == 0 ? 0 : 1);
        memory.half(at + 8, data0);
        memory.half(at + 10, data1);
    }
    void fade(bool running) { memory.byte(profile.world.paletteFadeActive, running ? 0x80 : 0); }

    bool guardsHold(const std::vector<prylcore::RAMExpectation>& guards)
    {
        return std::all_of(guards.begin(), guards.end(), [&](const prylcore::RAMExpectation& guard) {
            for (std::size_t i = 0; i < guard.bytes().size(); ++i)
                if (memory.read(guard.address() + static_cast<std::uint32_t>(i)) != guard.bytes()[i])
                    return false;
            return true;
        });
    }

    void enter(Phase next)
    {
        using Table = FireRedContinueSymbols;
        phase = next;
        const auto* intro = profile.intro ? &*profile.intro : nullptr;
        const auto& sha1 = profile.sha1;
        switch (next) {
        case Phase::powerOn:
            return setCallback(0);
        case Phase::boot:
            return setCallback(intro ? *intro->boot.begin() : *Table::bootCallbacks(sha1).begin());
        case Phase::titleInit:
            return setCallback(Table::titleInit);
        case Phase::title:
            setCallback(intro ? intro->title : Table::title);
            return intro ? task(0, intro->titlePhases[0]) : task(0, Table::titleTask, 1, 0);
        case Phase::leavingTitle:
            task(0, 0);
            return setCallback(intro->leavingTitle);
        case Phase::menuInit:
            task(0, 0);
            return setCallback(
                intro ? *intro->menuInit.begin() : *Table::menuInitializationCallbacks(sha1).begin());
        case Phase::menuCheck:
            setCallback(intro ? intro->menu : Table::menuCallback(sha1));
            return task(0, intro ? intro->checkSave() : Table::checkSaveTask, 2, 7);
        case Phase::menu:
            return task(0, intro ? intro->input() : Table::menuInput, menuKind);
        case Phase::execute:
            return task(0, intro ? intro->execute() : Table::executeSelection, menuKind);
        case Phase::continueChosen:
            return;
        case Phase::intro:
            if (!intro)
                return setCallback(0x0812EB11);
            task(0, 0);
            task(3, intro->newGame);
            return task(5, intro->menuTasks[2], 4, 4);
        }
    }

    // The game runs `frames` frames with `keys` held in the first one.
    void play(prylcore::GBAKeys keys, std::uint32_t frames)
    {
        const bool fireRedFamily = !profile.intro;
        using Keys = prylcore::GBAKeys;
        switch (phase) {
        case Phase::powerOn:
            if (sequence >= firstSequence + 3)
                enter(Phase::boot);
            break;
        case Phase::boot:
            enter(fireRedFamily ? Phase::titleInit : Phase::title);
            break;
        case Phase::titleInit:
            enter(Phase::title);
            break;
        case Phase::title:
            if (keys == Keys::start && !ignoresKeys) {
                enter(fireRedFamily ? Phase::menuInit : Phase::leavingTitle);
            } else if (fireRedFamily) {
                task(0, FireRedContinueSymbols::titleTask, 3, 1);
            } else {
                task(0, profile.intro->titlePhases[2]);
            }
            break;
        case Phase::leavingTitle:
            enter(Phase::menuInit);
            break;
        case Phase::menuInit:
            enter(Phase::menuCheck);
            break;
        case Phase::menuCheck:
            enter(Phase::menu);
            break;
        case Phase::menu:
            if (keys == Keys::a && !ignoresKeys)
                enter(Phase::execute);
            break;
        case Phase::execute:
            enter(loadsSave ? Phase::continueChosen : Phase::intro);
            break;
        case Phase::intro:
        case Phase::continueChosen:
            break;
        }
        sequence += frames;
    }

    const GameProfile& profile;
    std::unique_ptr<ScriptedGameMemory> owned;
    ScriptedGameMemory& memory;
    Phase phase = Phase::powerOn;
    std::uint64_t sequence = firstSequence;
    bool ignoresKeys = false;
    // A cartridge with a save: the menu's tasks carry its kind, and A chooses Continue.
    bool loadsSave = false;
    std::uint16_t menuKind = 0;
};

} // namespace prylfeatures::savedrivertest
