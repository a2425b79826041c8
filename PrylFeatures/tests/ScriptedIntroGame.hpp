/*
 * Plays a new game as a chain of four stages, with play() choosing the stage for each call: the
 * boot model until it reaches its intro phase, the speech beats through speak(), the overworld
 * scenes through act(), and finally the save model. The stages share the save model's memory, and
 * save.sequence is the frame clock that callers see. showBeat() and showScene() write the
 * callback, tasks and menu bytes of a state when it begins; speak() and act() then test the keys
 * and move on. A beat or scene step is taken once per play() call, however many frames that call
 * covers.
 */
#pragma once

#include "PrylCore/GBAKeys.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/HackIntroSymbols.hpp"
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
// the gender menu, the naming screen, the name's YES/NO, the profile's choice menus), plays the hacks'
// set-up in the overworld as event script scenes (Liquid Crystal's clock, Radical Red's customization,
// Redux's diploma and cutscenes), stands in the new game's overworld as ScriptedSaveGame does, and saves
// through its start menu or the native direct save.
class ScriptedIntroGame {
public:
    using Keys = prylcore::GBAKeys;

    // A `question` is another YES/NO of the name prompt's task, told apart by its prompt type word.
    enum class BeatKind {
        // Passes on the next play() call whatever the key.
        wait,
        dialogue,
        gender,
        naming,
        namePrompt,
        question,
        // Any entry can be taken with A, unlike the name prompts and the rival presets, which
        // accept only entry 0.
        choice,
        rivalPreset,
        newGame
    };
    struct Beat {
        Beat(BeatKind beatKind, std::uint32_t beatTask = 0, std::uint8_t entries = 0,
            std::uint8_t namingTemplate = 0)
            : kind(beatKind)
            , task(beatTask)
            , maximum(entries)
            , namingKind(namingTemplate)
        {
        }
        // The constructor lets the speech lists give only the leading values; a beat without a
        // task, such as naming or newGame, is driven by its main callback alone.
        BeatKind kind = BeatKind::wait;
        std::uint32_t task = 0;
        // Highest cursor index, not the number of entries: a YES/NO menu has 1.
        std::uint8_t maximum = 0;
        // Handed to the naming screen when it opens: 0 for the first name asked, 4 for the one
        // after the rival presets.
        std::uint8_t namingKind = 0;
        // A choice that writes a setting of save block 2 when an entry is taken.
        std::optional<GameProfile::SettingCheck> setting;
        // The entry that turns the setting on; taking any other entry clears its masked bits.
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
        // The new game state is laid down first, then the first eight bytes of save block 2 are
        // zeroed and the boot model puts its power-on callback in the same memory. The boot model
        // starts with its own frame count, so it takes over the save model's here.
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
        // Needs at least one dialogue task and the main menu's intro symbols, since both are
        // dereferenced unchecked. With a single dialogue task, the first and last message are the
        // same task.
        if (const auto& intro = profile.managedIntro) {
            const auto message = *intro->dialogueTasks.begin();
            const auto lastMessage = *intro->dialogueTasks.rbegin();
            // The main menu's new-game task opens the speech.
            std::vector<Beat> speech { { BeatKind::wait, profile.intro->newGame },
                { BeatKind::dialogue, message }, { BeatKind::gender, intro->genderTask, 1 },
                { BeatKind::dialogue, message }, { BeatKind::naming, 0, 0, 0 },
                { BeatKind::namePrompt, intro->nameYesNoTask, 1 } };
            if (intro->yesNoTypeIndex)
                speech.push_back({ BeatKind::question, intro->nameYesNoTask, 1 });
            for (const auto& [task, menu] : intro->choiceMenus) {
                Beat choice { BeatKind::choice, task, menu.maximum };
                // Only the first choice menu gets the setting: once it has been pushed, the back
                // of the list is a choice and later menus fail this test. The list is never empty
                // here, so back() is valid.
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
        // Redux asks for gender and name in its cutscenes.
        if (profile.sha1 == GameProfile::redux().sha1)
            return { { BeatKind::wait, 0x0812EB59 }, { BeatKind::dialogue, 0x0812F0B1 },
                { BeatKind::newGame } };
        // The task addresses here are used for profiles without managed-intro symbols. The second
        // number of a menu beat is its highest entry, so gender and the name prompt run from 0 to
        // 1.
        std::vector<Beat> speech { { BeatKind::wait, 0x0812EB59 }, { BeatKind::dialogue, 0x0812F0B1 },
            { BeatKind::gender, 0x0812FFA5, 1 }, { BeatKind::dialogue, 0x08130161 },
            { BeatKind::naming, 0, 0, 0 }, { BeatKind::namePrompt, 0x08130555, 1 } };
        // Liquid Crystal's rival keeps the name the game gives him.
        if (profile.sha1 != GameProfile::liquidCrystal().sha1) {
            // Goes after the player's name prompt and before the closing message, which is
            // appended below for either case.
            speech.insert(speech.end(),
                { { BeatKind::dialogue, 0x081301B1 }, { BeatKind::rivalPreset, 0x08130325, 4 },
                    { BeatKind::naming, 0, 0, 4 }, { BeatKind::namePrompt, 0x08130555, 1 } });
        }
        speech.insert(speech.end(), { { BeatKind::dialogue, 0x08130465 }, { BeatKind::newGame } });
        return speech;
    }

    // The hacks' set-up in the overworld, one event script state at a time: a message or button wait
    // closed with A, a yes/no or multichoice menu answered with A, a map change, and the script's end.
    enum class SceneKind { wait, yesNo, multichoice, mapChange, diploma, naming, end };
    // An aggregate filled in member order by scenesOf(), so moving or adding a member in the
    // middle changes what those lists mean.
    struct Scene {
        SceneKind kind = SceneKind::wait;
        // For a wait, the function pointer stored in the script context; for a map change, the
        // main callback shown while it lasts.
        std::uint32_t native = 0;
        std::uint32_t position = 0;
        // Stored in the context word after the position; it can tell apart two yes/no scenes that
        // share the same position.
        std::uint32_t caller = 0;
        std::uint8_t maximum = 0;
        // Where the menu opens. Liquid Crystal's yes/no starts at 1, so A without moving records
        // answer 1.
        std::uint8_t cursor = 0;
        // A map change's destination.
        IntroMapKey map { 4, 1 };
        // A menu whose entry is the player's gender.
        bool setsGender = false;
    };
    static constexpr std::uint32_t scriptContext = 0x03000EB0;
    static constexpr std::uint32_t yesNoTask = 0x0809CE55;
    static constexpr std::uint32_t multichoiceTask = 0x0809CC99;
    static constexpr std::uint32_t yesNoPosition = 0x081A4E65;
    // Points at the cursor byte; the highest entry is two bytes further on, the layout
    // moveCursor() reads.
    static constexpr std::uint32_t listMenu = 0x0203ADE4 + 2;

    // Liquid Crystal sets its clock on map (6, 17), then moves to the bedroom (4, 1); Radical Red asks its
    // customization questions in the bedroom.
    static std::vector<Scene> scenesOf(const GameProfile& profile)
    {
        using Kind = SceneKind;
        // Each list ends with an end scene, which act() never steps past, so the scene index stays
        // in range. The map change here names no destination and takes the default (4, 1).
        if (profile.sha1 == GameProfile::liquidCrystal().sha1)
            return { { Kind::wait, 0x0806951D, 0x081A4E5A, 0x08972794 },
                { Kind::wait, 0x0806B899, 0x081A4E48, 0x0895CE2A },
                { Kind::yesNo, 0, yesNoPosition, 0x08A19942, 1, 1 }, { Kind::mapChange, 0x0805671D },
                { Kind::end } };
        // The speech for this profile has no gender or naming beat, so both happen here: the
        // multichoice with the last flag set writes the gender, and the naming scene follows the
        // yes/no after it.
        if (profile.sha1 == GameProfile::redux().sha1) {
            return { { Kind::diploma }, { Kind::mapChange, 0x08056809, 0, 0, 0, 0, { 6, 17 } },
                { Kind::wait, 0x0806951D, 0x081A4E5A, 0x0897353D },
                { Kind::multichoice, 0, 0x08972E10, 0, 1, 0, {}, true },
                { Kind::yesNo, 0, yesNoPosition, 0x0896C0C0, 1 }, { Kind::naming },
                { Kind::mapChange, 0x08056809, 0, 0, 0, 0, { 0, 4 } },
                { Kind::wait, 0x0806951D, 0x081A4E62, 0x089712DF },
                { Kind::yesNo, 0, yesNoPosition, 0x089712DF, 1 }, { Kind::multichoice, 0, 0x082A168F, 0, 4 },
                { Kind::mapChange, 0x0805674D }, { Kind::end } };
        }
        if (profile.sha1 == GameProfile::radicalRed().sha1) {
            using Symbols = RadicalRedIntroSymbols;
            // Pressing A alone through this list takes entry 0 in each of its six menus, leaving
            // six zeros in answers; the opening wait adds none.
            return { { Kind::wait, Symbols::messageWaitNative(), 0x081A4E5A, 0x0904EDE7 },
                { Kind::yesNo, 0, yesNoPosition, Symbols::simplePlayCaller(), 1 },
                { Kind::multichoice, 0, Symbols::customMenuScript(), 0, 3 },
                { Kind::multichoice, 0, Symbols::difficultyMenuScript(), 0, 4 },
                { Kind::yesNo, 0, yesNoPosition, Symbols::hardcoreOnCaller(), 1 },
                { Kind::multichoice, 0, Symbols::difficultyMenuScript(), 0, 4 },
                { Kind::multichoice, 0, Symbols::customMenuScript(), 0, 3 }, { Kind::end } };
        }
        return { { Kind::end } };
    }

    // The game runs `frames` frames in which `pressed` went down.
    void play(Keys pressed, std::uint32_t frames)
    {
        // Unfinished scenes take the keys before the save model sees any. Once the end scene is
        // shown, the branch below hands each call to the save model.
        if (inOverworld && scenes[scene].kind != SceneKind::end) {
            act(pressed);
            save.sequence += frames;
            return;
        }
        if (inOverworld) {
            save.play(pressed, frames);
            return;
        }
        if (fresh.phase != ScriptedFreshGame::Phase::intro) {
            // The boot model counts frames itself and leaves power-on by that count, so the clock
            // is copied in before the call and back out after it.
            fresh.sequence = save.sequence;
            fresh.play(pressed, frames);
            save.sequence = fresh.sequence;
            // The call that enters the intro phase also sets up the speech, but its key is not
            // offered to the first beat; that begins with the next call.
            if (fresh.phase == ScriptedFreshGame::Phase::intro)
                startSpeech();
            return;
        }
        speak(pressed);
        save.sequence += frames;
    }

    const GameProfile& profile;
    // Declared before the boot model and the naming screen because both are constructed on this
    // object's memory.
    ScriptedSaveGame save;
    ScriptedFreshGame fresh;
    ScriptedNamingScreen naming;
    std::vector<Beat> beats;
    std::size_t beat = 0;
    // Initialized from profile, which is declared earlier and therefore already bound.
    std::vector<Scene> scenes = scenesOf(profile);
    std::size_t scene = 0;
    // The entries taken in the set-up's menus, in order.
    std::vector<std::uint8_t> answers;
    bool namingOpen = false;
    // Set for the one call between the naming screen finishing and nameStep() reporting true.
    bool returningFromNaming = false;
    bool inOverworld = false;

private:
    std::uint32_t menuState() const
    {
        // Cursor byte of the speech's menus, with the highest entry two bytes on. Without
        // managed-intro symbols this is the same address as listMenu.
        return (profile.managedIntro ? profile.managedIntro->menu : 0x0203ADE4) + 2;
    }
    std::uint32_t mainCallback() const
    {
        return profile.managedIntro ? profile.managedIntro->mainMenu : 0x0812EB11;
    }
    void clearTasks()
    {
        // Clears the function, the active byte and the first two data words of each slot; later
        // data words keep their old values.
        for (int slot = 0; slot < 16; ++slot)
            fresh.task(slot, 0);
    }
    // The Emerald family's main menu has already started the speech's first task; FireRed's starts it now.
    void startSpeech()
    {
        // With managed-intro symbols, showBeat() would wipe the tasks the boot model has just
        // placed, so it is skipped. The first beat is a wait, and the first speak() call moves
        // past it.
        if (!profile.managedIntro)
            showBeat();
    }
    void showBeat()
    {
        const Beat& current = beats[beat];
        clearTasks();
        switch (current.kind) {
        case BeatKind::naming:
            // Naming and newGame return before a task is installed, leaving all slots empty while
            // their callback runs.
            fresh.setCallback(profile.managedIntro ? profile.managedIntro->namingLoad : 0x0809D9E1);
            return;
        case BeatKind::newGame:
            fresh.setCallback(profile.managedIntro ? profile.managedIntro->newGame : 0x08056645);
            return;
        case BeatKind::gender:
        case BeatKind::namePrompt:
        case BeatKind::question:
        case BeatKind::choice:
        case BeatKind::rivalPreset:
            // Cursor on entry 0, a zero byte, then the highest entry.
            memory().bytes(menuState(), { 0, 0, current.maximum });
            break;
        case BeatKind::wait:
        case BeatKind::dialogue:
            break;
        }
        fresh.task(speechSlot, current.task);
        if (profile.managedIntro && profile.managedIntro->yesNoTypeIndex) {
            const auto word = static_cast<std::uint32_t>(*profile.managedIntro->yesNoTypeIndex);
            // Data words start 8 bytes into a 40-byte task, so word 3 of slot 1 lies at tasks + 40
            // + 8 + 6 = tasks + 54. It is written after task(), which would zero words 0 and 1.
            // The name prompt gets 1 and each other beat with a task gets 2.
            memory().half(profile.world.tasks + speechSlot * 40 + 8 + 2 * word,
                current.kind == BeatKind::namePrompt ? 1 : 2);
        }
    }
    void nextBeat()
    {
        // No bounds check: the last beat is newGame, which enters the overworld instead of coming
        // here.
        ++beat;
        showBeat();
    }
    void moveCursor(Keys pressed)
    {
        const std::uint32_t at = inOverworld ? listMenu : menuState();
        const std::uint8_t cursor = memory().read(at);
        const std::uint8_t maximum = memory().read(at + 2);
        // The cursor stops at both ends and does not wrap: with a maximum of 1, a second DOWN
        // stays on 1. The comparison is exact, so a direction held together with another key moves
        // nothing.
        if (pressed == Keys::down && cursor < maximum)
            memory().byte(at, cursor + 1);
        if (pressed == Keys::up && cursor > 0)
            memory().byte(at, cursor - 1);
    }

    void speak(Keys pressed)
    {
        const Beat& current = beats[beat];
        // Read before moveCursor(), yet still right when A is tested, because a press equal to A
        // cannot also have moved the cursor.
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
                    // The setting's bits are cleared first and its value added only for the chosen
                    // entry. With mask 0x06 and value 0x04, a byte of 0xFF becomes 0xFD on that
                    // entry and 0xF9 on another.
                    const std::uint8_t kept
                        = memory().read(at) & static_cast<std::uint8_t>(~current.setting->mask);
                    memory().byte(at, cursor == current.settingEntry ? kept | current.setting->value : kept);
                }
                nextBeat();
            }
            return;
        case BeatKind::namePrompt:
        case BeatKind::question:
        case BeatKind::rivalPreset:
            moveCursor(pressed);
            // A on any other entry leaves the beat and its cursor as they are, so the prompt goes
            // on waiting for entry 0.
            if (pressed == Keys::a && cursor == 0)
                nextBeat();
            return;
        case BeatKind::naming:
            if (nameStep(pressed, current.namingKind)) {
                // The naming screen left its own callback in place, and the prompt beat that
                // follows installs only a task, so the menu callback has to be restored here.
                fresh.setCallback(mainCallback());
                nextBeat();
            }
            return;
        case BeatKind::newGame:
            enterOverworld();
            return;
        }
    }

    // Runs the naming screen for one script; true once the game has come back from it.
    bool nameStep(Keys pressed, std::uint8_t kind)
    {
        const auto* intro = profile.managedIntro ? &*profile.managedIntro : nullptr;
        // The return callback set at the end of the previous call has now been visible for one
        // step, so the caller may move on.
        if (returningFromNaming) {
            returningFromNaming = false;
            return true;
        }
        // The opening call only shows the screen; its key is not passed on, and the first press
        // counts from the next call.
        if (!namingOpen) {
            namingOpen = true;
            fresh.setCallback(intro ? intro->naming : 0x0809FB71);
            naming.open(kind, ScriptedNamingScreen::defaultRecord);
            naming.runInputTask(namingSlot);
            return false;
        }
        naming.press(pressed);
        if (naming.finished) {
            namingOpen = false;
            returningFromNaming = true;
            // The input task is removed in the same step that shows the return callback, so no
            // snapshot has both.
            fresh.task(namingSlot, 0);
            fresh.setCallback(naming.returnCallback());
        }
        return false;
    }

    void enterOverworld()
    {
        clearTasks();
        fresh.setCallback(profile.main.overworldCB2);
        inOverworld = true;
        if (profile.sha1 == GameProfile::liquidCrystal().sha1) {
            memory().bytes(save.block1 + 0x3A4C, { 0xCD, 0xC3, 0xC6, 0xD0, 0xBF, 0xCC, 0xFF });
            // The map's group and number, the same two bytes a map change scene overwrites. The
            // clock scenes run on (6, 17) until then.
            memory().bytes(save.block1 + 4, { 6, 17 });
        }
        if (profile.sha1 == GameProfile::radicalRed().sha1)
            memory().bytes(save.block1 + 4, { 4, 1 });
        if (profile.sha1 == GameProfile::redux().sha1)
            memory().bytes(save.block1 + 4, { 6, 17 });
        showScene();
    }
    void showScene()
    {
        // Each scene is written from scratch: tasks cleared, all 92 context bytes replaced and the
        // overworld callback restored, so nothing of the previous script state shows through.
        const Scene& current = scenes[scene];
        clearTasks();
        std::vector<std::uint8_t> context(92, 0);
        // Stores a word little-endian, as the memory model does: 0x081A4E5A at offset 8 becomes 5A
        // 4E 1A 08 in bytes 8 to 11.
        const auto put = [&](std::size_t at, std::uint32_t value) {
            for (std::size_t i = 0; i < 4; ++i)
                context[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        };
        const bool inScript = current.kind == SceneKind::wait || current.kind == SceneKind::yesNo
            || current.kind == SceneKind::multichoice;
        // Controls stay locked through the whole set-up and are released only by the end scene.
        memory().byte(profile.idle.lockFieldControls, current.kind == SceneKind::end ? 0 : 1);
        fresh.setCallback(profile.main.overworldCB2);
        if (inScript) {
            context[0] = 1;
            // A wait carries a native function and is marked 2; the two menu kinds have none and
            // are marked 1.
            context[1] = current.kind == SceneKind::wait ? 2 : 1;
            put(4, current.native);
            put(8, current.position);
            put(12, current.caller);
        }
        memory().bytes(scriptContext, context);
        if (current.kind == SceneKind::yesNo || current.kind == SceneKind::multichoice) {
            fresh.task(speechSlot, current.kind == SceneKind::yesNo ? yesNoTask : multichoiceTask);
            memory().half(profile.world.tasks + speechSlot * 40 + 12, 5);
            // Unlike the speech menus, which open on 0, the cursor starts where the scene says.
            memory().bytes(listMenu, { current.cursor, 0, current.maximum });
        }
        // Replaces the overworld callback written above, so this has to come after it; the diploma
        // and naming scenes below rely on the same order.
        if (current.kind == SceneKind::mapChange)
            fresh.setCallback(current.native);
        if (current.kind == SceneKind::diploma) {
            fresh.setCallback(*ReduxIntroSymbols::diploma().begin());
            fresh.task(speechSlot, ReduxIntroSymbols::diplomaWait);
        }
        if (current.kind == SceneKind::naming)
            fresh.setCallback(0x0809D9E1);
        if (current.kind == SceneKind::end && profile.sha1 == GameProfile::redux().sha1) {
            // The cutscene leaves the chosen difficulty in save block 1.
            for (const auto& check : ReduxIntroSymbols::difficultyChecks()) {
                const std::uint32_t at = save.block1 + check.offset;
                // Only the masked bits change; the rest of the byte survives. These offsets are
                // relative to save block 1, while Radical Red's checks below carry full addresses.
                memory().byte(at, static_cast<std::uint8_t>((memory().read(at) & ~check.mask) | check.value));
            }
        }
        if (current.kind == SceneKind::end && profile.sha1 == GameProfile::radicalRed().sha1) {
            // The customization script leaves its difficulty flags.
            for (const auto& check : RadicalRedIntroSymbols::difficultyChecks())
                memory().byte(check.address,
                    static_cast<std::uint8_t>((memory().read(check.address) & ~check.mask) | check.value));
        }
    }
    void act(Keys pressed)
    {
        const Scene& current = scenes[scene];
        const std::uint8_t cursor = memory().read(listMenu);
        switch (current.kind) {
        case SceneKind::wait:
        case SceneKind::diploma:
            // Only A on its own closes these; other keys leave the scene standing while play()
            // still counts the frames.
            if (pressed != Keys::a)
                return;
            break;
        case SceneKind::yesNo:
        case SceneKind::multichoice:
            moveCursor(pressed);
            if (pressed != Keys::a)
                return;
            // Records the entry index and accepts any entry, so a test can compare the whole
            // sequence of choices afterwards.
            answers.push_back(cursor);
            if (current.setsGender)
                memory().byte(save.block2 + profile.saveBlocks.gender, cursor);
            break;
        case SceneKind::naming:
            // The scene lasts over several calls, until the naming screen has closed and its
            // return callback has been shown; showScene() then puts the overworld callback back.
            if (!nameStep(pressed, 0))
                return;
            break;
        case SceneKind::mapChange:
            // Needs no key: the transition callback is visible until the next call, which writes
            // the destination and shows the next scene.
            memory().bytes(save.block1 + 4, { current.map.group, current.map.number });
            break;
        case SceneKind::end:
            return;
        }
        ++scene;
        showScene();
    }
};

} // namespace prylfeatures::savedrivertest
