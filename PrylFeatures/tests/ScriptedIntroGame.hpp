#pragma once

#include "PrylCore/GBAKeys.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/ManagedIntroSymbols.hpp"
#include "ScriptedFreshGame.hpp"
#include "ScriptedNamingScreen.hpp"
#include "ScriptedSaveGame.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace prylfeatures::savedrivertest {

// A saveless cartridge played from power-on to its first save: it boots as ScriptedFreshGame, runs the
// professor's speech as a list of beats built from the profile's intro symbols (messages closed with A,
// the gender menu, the naming screen, the name's YES/NO, the profile's choice menus), enters the new
// game's overworld as ScriptedSaveGame stands in it, and saves through its start menu.
class ScriptedIntroGame {
public:
    using Keys = prylcore::GBAKeys;

    enum class BeatKind { wait, dialogue, gender, naming, namePrompt, choice, rivalPreset, newGame };
    struct Beat {
        Beat(BeatKind beatKind, std::uint32_t beatTask = 0, std::uint8_t entries = 0,
            std::uint8_t template_ = 0)
            : kind(beatKind)
            , task(beatTask)
            , maximum(entries)
            , namingKind(template_)
        {
        }
        BeatKind kind = BeatKind::wait;
        std::uint32_t task = 0;
        std::uint8_t maximum = 0;
        std::uint8_t namingKind = 0;
        // A choice that writes a setting of save block 2 when an entry is taken.
        std::optional<GameProfile::SettingCheck> setting;
        std::uint8_t settingEntry = 0;
    };

    static constexpr int speechSlot = 1;
    static constexpr int namingSlot = 2;

    explicit ScriptedIntroGame(const GameProfile& gameProfile)
        : profile(gameProfile)
        , save(gameProfile)
        , fresh(gameProfile, save.memory)
        , naming(gameProfile, save.memory)
        , beats(speechOf(gameProfile))
    {
        save.beginNewGame();
        memory().bytes(save.block2, std::vector<std::uint8_t>(8, 0));
        fresh.enter(ScriptedFreshGame::Phase::powerOn);
        fresh.sequence = save.sequence;
    }

    ScriptedGameMemory& memory() { return save.memory; }
    std::uint64_t sequence() const { return save.sequence; }
    std::uint8_t chosenGender() { return memory().read(save.block2 + profile.saveBlocks.gender); }

    // The FireRed family's speech, or the Emerald family's from its managed-intro symbols.
    static std::vector<Beat> speechOf(const GameProfile& profile)
    {
        if (const auto& intro = profile.managedIntro) {
            const auto message = *intro->dialogueTasks.begin();
            const auto lastMessage = *intro->dialogueTasks.rbegin();
            // The main menu's new-game task opens the speech.
            std::vector<Beat> speech { { BeatKind::wait, profile.intro->newGame },
                { BeatKind::dialogue, message }, { BeatKind::gender, intro->genderTask, 1 },
                { BeatKind::dialogue, message }, { BeatKind::naming, 0, 0, 0 },
                { BeatKind::namePrompt, intro->nameYesNoTask, 1 } };
            for (const auto& [task, menu] : intro->choiceMenus) {
                Beat choice { BeatKind::choice, task, menu.maximum };
                if (!intro->settings.empty() && speech.back().kind != BeatKind::choice) {
                    choice.setting = intro->settings.front();
                    choice.settingEntry = menu.target;
                }
                speech.push_back(choice);
            }
            speech.push_back({ BeatKind::dialogue, lastMessage });
            speech.push_back({ BeatKind::newGame });
            return speech;
        }
        return { { BeatKind::wait, 0x0812EB59 }, { BeatKind::dialogue, 0x0812F0B1 },
            { BeatKind::gender, 0x0812FFA5, 1 }, { BeatKind::dialogue, 0x08130161 },
            { BeatKind::naming, 0, 0, 0 }, { BeatKind::namePrompt, 0x08130555, 1 },
            { BeatKind::dialogue, 0x081301B1 }, { BeatKind::rivalPreset, 0x08130325, 4 },
            { BeatKind::naming, 0, 0, 4 }, { BeatKind::namePrompt, 0x08130555, 1 },
            { BeatKind::dialogue, 0x08130465 }, { BeatKind::newGame } };
    }

    // The game runs `frames` frames in which `pressed` went down.
    void play(Keys pressed, std::uint32_t frames)
    {
        if (inOverworld) {
            save.play(pressed, frames);
            return;
        }
        if (fresh.phase != ScriptedFreshGame::Phase::intro) {
            fresh.sequence = save.sequence;
            fresh.play(pressed, frames);
            save.sequence = fresh.sequence;
            if (fresh.phase == ScriptedFreshGame::Phase::intro)
                startSpeech();
            return;
        }
        speak(pressed);
        save.sequence += frames;
    }

    const GameProfile& profile;
    ScriptedSaveGame save;
    ScriptedFreshGame fresh;
    ScriptedNamingScreen naming;
    std::vector<Beat> beats;
    std::size_t beat = 0;
    bool namingOpen = false;
    bool returningFromNaming = false;
    bool inOverworld = false;

private:
    std::uint32_t menuState() const
    {
        return (profile.managedIntro ? profile.managedIntro->menu : 0x0203ADE4) + 2;
    }
    std::uint32_t mainCallback() const
    {
        return profile.managedIntro ? profile.managedIntro->mainMenu : 0x0812EB11;
    }
    void clearTasks()
    {
        for (int slot = 0; slot < 16; ++slot)
            fresh.task(slot, 0);
    }
    // The Emerald family's main menu has already started the speech's first task; FireRed's starts it now.
    void startSpeech()
    {
        if (!profile.managedIntro)
            showBeat();
    }
    void showBeat()
    {
        const Beat& current = beats[beat];
        clearTasks();
        switch (current.kind) {
        case BeatKind::naming:
            fresh.setCallback(profile.managedIntro ? profile.managedIntro->namingLoad : 0x0809D9E1);
            return;
        case BeatKind::newGame:
            fresh.setCallback(profile.managedIntro ? profile.managedIntro->newGame : 0x08056645);
            return;
        case BeatKind::gender:
        case BeatKind::namePrompt:
        case BeatKind::choice:
        case BeatKind::rivalPreset:
            memory().bytes(menuState(), { 0, 0, current.maximum });
            break;
        case BeatKind::wait:
        case BeatKind::dialogue:
            break;
        }
        fresh.task(speechSlot, current.task);
        if (current.kind == BeatKind::namePrompt && profile.managedIntro
            && profile.managedIntro->yesNoTypeIndex) {
            const auto word = static_cast<std::uint32_t>(*profile.managedIntro->yesNoTypeIndex);
            memory().half(profile.world.tasks + speechSlot * 40 + 8 + 2 * word, 1);
        }
    }
    void nextBeat()
    {
        ++beat;
        showBeat();
    }
    void moveCursor(Keys pressed)
    {
        const std::uint8_t cursor = memory().read(menuState());
        const std::uint8_t maximum = memory().read(menuState() + 2);
        if (pressed == Keys::down && cursor < maximum)
            memory().byte(menuState(), cursor + 1);
        if (pressed == Keys::up && cursor > 0)
            memory().byte(menuState(), cursor - 1);
    }

    void speak(Keys pressed)
    {
        const Beat& current = beats[beat];
        const std::uint8_t cursor = memory().read(menuState());
        switch (current.kind) {
        case BeatKind::wait:
            return nextBeat();
        case BeatKind::dialogue:
            if (pressed == Keys::a)
                nextBeat();
            return;
        case BeatKind::gender:
            moveCursor(pressed);
            if (pressed == Keys::a) {
                memory().byte(save.block2 + profile.saveBlocks.gender, cursor);
                nextBeat();
            }
            return;
        case BeatKind::choice:
            moveCursor(pressed);
            if (pressed == Keys::a) {
                if (current.setting) {
                    const std::uint32_t at = save.block2 + current.setting->offset;
                    const std::uint8_t kept
                        = memory().read(at) & static_cast<std::uint8_t>(~current.setting->mask);
                    memory().byte(at, cursor == current.settingEntry ? kept | current.setting->value : kept);
                }
                nextBeat();
            }
            return;
        case BeatKind::namePrompt:
        case BeatKind::rivalPreset:
            moveCursor(pressed);
            if (pressed == Keys::a && cursor == 0)
                nextBeat();
            return;
        case BeatKind::naming:
            return nameStep(pressed, current.namingKind);
        case BeatKind::newGame:
            enterOverworld();
            return;
        }
    }

    void nameStep(Keys pressed, std::uint8_t kind)
    {
        const auto* intro = profile.managedIntro ? &*profile.managedIntro : nullptr;
        if (returningFromNaming) {
            returningFromNaming = false;
            fresh.setCallback(mainCallback());
            return nextBeat();
        }
        if (!namingOpen) {
            namingOpen = true;
            fresh.setCallback(intro ? intro->naming : 0x0809FB71);
            naming.open(kind, ScriptedNamingScreen::defaultRecord);
            naming.runInputTask(namingSlot);
            return;
        }
        naming.press(pressed);
        if (naming.finished) {
            namingOpen = false;
            returningFromNaming = true;
            fresh.task(namingSlot, 0);
            fresh.setCallback(intro ? intro->namingReturn : 0x08130C65);
        }
    }

    void enterOverworld()
    {
        clearTasks();
        fresh.setCallback(profile.main.overworldCB2);
        inOverworld = true;
    }
};

} // namespace prylfeatures::savedrivertest
