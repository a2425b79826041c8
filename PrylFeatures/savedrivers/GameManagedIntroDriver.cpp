/*
 * Plays the introduction of a new game by reading the game's memory once per step and answering
 * with one guarded key script. A nested boot driver handles the first part; when it reports the
 * new game, the same step carries on here and picks a handler by main callback: naming, speech,
 * overworld or a single-key introduction. Names, choices and map changes are remembered in flags,
 * and later scenes require the earlier flags. In the overworld the trainer's identity is checked
 * and the observer is fed until it finds the game ready for its first save, which is the result
 * that ends the drive.
 */
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/KeyScript.hpp"
#include "PrylFeatures/savedrivers/LittleEndianBytes.hpp"
#include "PrylFeatures/savedrivers/ManagedIntroSymbols.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"

#include <limits>

namespace prylfeatures {
namespace {

using IntroCase = FireRedContinueError::Case;
using IntroKeys = prylcore::GBAKeys;

constexpr std::uint32_t introScriptMaximum = 30;
// A press takes nine frames: one with the key down and eight without, which gives the game time to
// react before the next read.
constexpr std::uint32_t introKeyFrames = 9;
constexpr std::uint32_t speechWaitFrames = 8;
constexpr profile::Address fireRedRivalPresetTask = 0x08130325;
constexpr IntroMapKey liquidClockMap { 6, 17 };
constexpr IntroMapKey liquidBedroom { 4, 1 };

// The introduction's screens and tasks: the profile's managed-intro symbols, or FireRed's.
struct IntroRoles {
    profile::Address namingLoad = 0x0809D9E1;
    profile::Address naming = 0x0809FB71;
    profile::Address namingReturn = 0x08130C65;
    profile::Address mainMenu = 0x0812EB11;
    profile::Address newGame = 0x08056645;
    profile::Address genderTask = 0x0812FFA5;
    profile::Address nameYesNoTask = 0x08130555;
    // These two point into sets owned elsewhere. After the constructor switches them to the
    // profile's sets, that profile must outlive the roles; callers here pass the driver's own
    // member.
    const std::set<profile::Address>* mainTasks = &ManagedIntroSymbols::fireRedMainTasks();
    const std::set<profile::Address>* dialogueTasks = &ManagedIntroSymbols::fireRedDialogueTasks();

    explicit IntroRoles(const std::optional<GameProfile::ManagedIntro>& intro)
    {
        if (!intro)
            return;
        namingLoad = intro->namingLoad;
        naming = intro->naming;
        namingReturn = intro->namingReturn;
        mainMenu = intro->mainMenu;
        newGame = intro->newGame;
        genderTask = intro->genderTask;
        nameYesNoTask = intro->nameYesNoTask;
        mainTasks = &intro->mainTasks;
        dialogueTasks = &intro->dialogueTasks;
    }
};

const std::set<profile::Address>& liquidMapChangeCallbacks()
{
    static const std::set<profile::Address> callbacks { 0x0805671D, 0x0805674D, 0x080C9BD1, 0x080C9BFD };
    return callbacks;
}

GameProfile introProfile(std::string_view romSHA1, std::uint64_t generation, std::uint8_t gender)
{
    auto profile = GameProfile::forROM(romSHA1);
    // forROM may find nothing, so profile is tested before it is dereferenced. Generation 0 and
    // genders other than 0 and 1 are refused with the same case.
    require(
        generation != 0 && gender < 2 && profile && gameManagedIntroPlays(romSHA1), IntroCase::wrongIdentity);
    return *std::move(profile);
}

// The list menu the profile answers when `function` runs; none without managed-intro symbols.
const GameProfile::ChoiceMenu* choiceMenuOf(
    const std::optional<GameProfile::ManagedIntro>& intro, profile::Address function)
{
    if (!intro)
        return nullptr;
    // The result points into the profile's own map, so it is valid as long as the profile is.
    const auto found = intro->choiceMenus.find(function);
    return found == intro->choiceMenus.end() ? nullptr : &found->second;
}

bool isGame(const GameProfile& profile, const GameProfile& game)
{
    return profile.sha1 == game.sha1;
}

IntroMapKey mapAt(RecordingReader& reads, std::uint32_t block1)
{
    // The two bytes are read in one go and keep their order in memory, matching the order of the
    // IntroMapKey constants above.
    const auto location = reads.bytes(block1 + profile::SaveBlocks::location, 2);
    return { location[0], location[1] };
}

} // namespace

// What one step has read of the game before it decides.
struct GameManagedIntroDriver::Step {
    // Held by reference, so a step must not outlive the snapshot passed to next.
    const prylcore::MemorySnapshot& memory;
    std::uint64_t frameSequence;
    ManagedIntroReads reads;
    std::uint32_t callback = 0;
    bool fading = false;
    // The whole table of 16 task entries as raw bytes; tasks lists the indexes of the active ones
    // in ascending order.
    std::vector<std::uint8_t> taskBytes;
    std::vector<int> tasks;
};

const char* GameManagedIntroErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::nativeClockUnavailable:
        return "The game reports that its real-time clock cannot be used; check the cartridge's clock "
               "and start the game again.";
    }
    // Reached only for a value outside the enumeration.
    return "The managed introduction stopped.";
}

const std::set<std::string, std::less<>>& gameFreshIntroDriverSupported()
{
    // Built on the first call and shared from then on. The transparent comparison lets a
    // string_view be looked up without making a string.
    static const std::set<std::string, std::less<>> roms { GameProfile::fireRed().sha1,
        GameProfile::liquidCrystal().sha1, GameProfile::emerald().sha1, GameProfile::inclementEmerald().sha1,
        GameProfile::redux().sha1, GameProfile::radicalRed().sha1 };
    return roms;
}

bool gameManagedIntroPlays(std::string_view romSHA1)
{
    if (gameFreshIntroDriverSupported().contains(romSHA1))
        return true;
    const auto profile = GameProfile::forROM(romSHA1);
    return profile && profile->keyIntroduction;
}

GameManagedIntroDriver::GameManagedIntroDriver(std::string_view romSHA1, std::uint64_t cartridgeGeneration,
    std::uint64_t frameSequence, std::string_view profileUsername, std::uint8_t chosenGender)
    : GameManagedIntroDriver(
        romSHA1, cartridgeGeneration, frameSequence, NativeTrainerName(profileUsername), chosenGender)
{
}

GameManagedIntroDriver::GameManagedIntroDriver(std::string_view romSHA1, std::uint64_t cartridgeGeneration,
    std::uint64_t frameSequence, NativeTrainerName nativeName, std::uint8_t chosenGender)
    : name(std::move(nativeName))
    , gender(chosenGender)
    , profile(introProfile(romSHA1, cartridgeGeneration, chosenGender))
    , generation(cartridgeGeneration)
    , first(frameSequence)
    , expected(frameSequence)
    , boot(GameFreshIntroDriver(romSHA1, cartridgeGeneration, frameSequence))
    , observer(profile)
{
}

const std::vector<std::uint8_t>& GameManagedIntroDriver::fireRedRivalName()
{
    static const std::vector<std::uint8_t> gary { 0xC1, 0xD5, 0xE6, 0xED, 0xFF };
    return gary;
}

std::vector<std::size_t> GameManagedIntroDriver::running(
    const std::vector<int>& tasks, const std::vector<std::uint8_t>& taskBytes, profile::Address function)
{
    std::vector<std::size_t> found;
    for (const int task : tasks) {
        // A task's entry starts at its index times the entry size, and its first word is the
        // function it runs. The offset is returned instead of the index so that callers can read
        // the task's data directly.
        const auto at = static_cast<std::size_t>(task) * MainScreen::taskBytes;
        if (wordAt(taskBytes, at) == function)
            found.push_back(at);
    }
    return found;
}

GameManagedIntroAction GameManagedIntroDriver::next(const prylcore::MemorySnapshot& memory,
    std::uint64_t callGeneration, std::string_view romSHA1, std::uint64_t frameSequence)
{
    try {
        return step(memory, callGeneration, romSHA1, frameSequence);
    } catch (...) {
        // An error may leave the flags half updated, so the drive is closed and later calls are
        // refused.
        ended = true;
        throw;
    }
}

GameManagedIntroAction GameManagedIntroDriver::step(const prylcore::MemorySnapshot& memory,
    std::uint64_t callGeneration, std::string_view romSHA1, std::uint64_t frameSequence)
{
    require(!ended && callGeneration == generation && romSHA1 == profile.sha1, IntroCase::wrongIdentity);
    require(frameSequence == expected, IntroCase::staleBoundary);
    // Counted from the first frame of the drive, so the time spent in the boot driver uses up part
    // of the same limit.
    require(frameSequence - first < maximumFrames, IntroCase::deadline);
    if (boot) {
        auto action = boot->next(memory, callGeneration, romSHA1, frameSequence);
        if (auto* bootInput = std::get_if<FireRedContinueInput>(&action)) {
            // The boot driver advances its own expected frame by the same total; the two must stay
            // equal or the next call would be refused by one of them.
            expected = frameSequence + bootInput->script.totalFrames();
            return std::move(*bootInput);
        }
        // The boot driver is finished but has produced no input, so this step continues and
        // answers for the same frame.
        boot.reset();
    }

    Step current { memory, frameSequence, ManagedIntroReads(memory), 0, false, {}, {} };
    auto& reads = current.reads;
    // Tested on every step after boot: a nonzero save status means this is not the saveless game
    // the drive needs.
    require(reads.half(profile.autoSave.saveFileStatus) == 0, IntroCase::invalidSave);
    current.callback = reads.word(profile.main.callback2());
    // The top bit of this byte tells whether a fade is running.
    current.fading = (reads.byte(profile.world.paletteFadeActive) & 0x80) != 0;
    current.taskBytes = reads.bytes(profile.world.tasks, 16 * MainScreen::taskBytes);
    for (int task = 0; task < 16; ++task) {
        // Byte 4 of an entry is nonzero while the task is active; inactive entries may hold stale
        // functions and are left out.
        if (current.taskBytes[static_cast<std::size_t>(task) * MainScreen::taskBytes + 4] != 0)
            current.tasks.push_back(task);
    }

    // Such cartridges use none of the roles below, so they branch off before the callback is
    // compared with them.
    if (profile.keyIntroduction)
        return keyIntroduction(current);
    const IntroRoles roles(profile.managedIntro);
    const bool liquid = isGame(profile, GameProfile::liquidCrystal());
    const bool redux = isGame(profile, GameProfile::redux());
    const std::uint32_t callback = current.callback;
    if (callback == roles.namingLoad) {
        require(!leavingIntro, IntroCase::unknownState);
        return input(current, {}, 1);
    }
    if (callback == roles.naming) {
        require(!leavingIntro, IntroCase::unknownState);
        const auto keys = namingInput(reads, current.tasks, current.taskBytes, profile.managedIntro);
        // An empty result means the naming screen is busy, so it is looked at again after one
        // frame.
        return input(current, keys, keys.isEmpty() ? 1 : introKeyFrames);
    }
    if (callback == profile.main.overworldCB2)
        return overworld(current);
    // Liquid Crystal changes maps after its clock has been set. These callbacks are accepted only
    // after the clock map was seen and while the location is the clock map or the bedroom.
    if (liquid && liquidClockSeen && liquidMapChangeCallbacks().contains(callback)) {
        const auto map = mapAt(reads, block(reads, profile.saveBlocks.block1));
        require(map == liquidClockMap || map == liquidBedroom, IntroCase::unknownState);
        return input(current, {}, 1);
    }
    if (callback == roles.newGame) {
        // Redux plays cutscenes in the overworld after this callback, and overworld refuses them
        // once leavingIntro is set, so the flag is left alone here and set in the bedroom.
        if (!redux) {
            require(playerNamed && (rivalNamed || liquid || profile.managedIntro), IntroCase::unknownState);
            leavingIntro = true;
        }
        return input(current, {}, 1);
    }
    const bool diploma = ReduxIntroSymbols::diploma().contains(callback);
    if (redux && (diploma || ReduxIntroSymbols::transitions().contains(callback))) {
        require(!leavingIntro, IntroCase::unknownState);
        // The diploma takes an A only when its wait task runs and no fade is active; otherwise the
        // step lets one frame pass.
        if (diploma && !current.fading
            && !running(current.tasks, current.taskBytes, ReduxIntroSymbols::diplomaWait).empty())
            return input(current, IntroKeys::a, introKeyFrames);
        return input(current, {}, 1);
    }
    return speech(current);
}

GameManagedIntroAction GameManagedIntroDriver::speech(Step& current)
{
    auto& reads = current.reads;
    const auto& intro = profile.managedIntro;
    const IntroRoles roles(intro);
    require(current.callback == roles.mainMenu || current.callback == roles.namingReturn,
        IntroCase::unknownState);
    require(!leavingIntro, IntroCase::unknownState);
    std::vector<std::size_t> speechTasks;
    for (const int task : current.tasks) {
        const auto at = static_cast<std::size_t>(task) * MainScreen::taskBytes;
        if (roles.mainTasks->contains(wordAt(current.taskBytes, at)))
            speechTasks.push_back(at);
    }
    // Coming back from the naming screen, the speech task may not exist yet; elsewhere its absence
    // is an error.
    if (current.callback == roles.namingReturn && speechTasks.empty())
        return input(current, {}, 1);
    require(speechTasks.size() == 1, IntroCase::unknownState);
    const std::size_t task = speechTasks.front();
    const std::uint32_t function = wordAt(current.taskBytes, task);

    const bool namePrompt = function == roles.nameYesNoTask;
    bool ready = namePrompt;
    // Some games use one task for several yes/no questions and keep the kind of question in a task
    // word. Word 3, for example, lies at 8 + 2 * 3 = 14 bytes into the entry, and the value 1
    // marks the name confirmation. Without such an index the task itself is enough.
    if (namePrompt && intro && intro->yesNoTypeIndex) {
        const auto word = *intro->yesNoTypeIndex;
        require(word >= 0 && word < 16, IntroCase::unknownState);
        ready = halfAt(current.taskBytes, task + 8 + 2 * static_cast<std::size_t>(word)) == 1;
    }
    // A name counts as accepted only when its prompt has gone after the A. Until then the flag
    // stays open, and a prompt that is still there is answered again.
    if (confirmingRival && !ready) {
        (*confirmingRival ? rivalNamed : playerNamed) = true;
        confirmingRival.reset();
    }
    // The clock restarts when another speech task takes over, so the limit of 2400 frames applies
    // to a single task and not to the whole speech.
    if (function != lastState) {
        lastState = function;
        stateSince = current.frameSequence;
    }
    require(current.frameSequence - stateSince < speechTaskFrames, IntroCase::promptDidNotAdvance);

    IntroKeys keys;
    if (current.fading) {
        keys = {};
    } else if (function == roles.genderTask) {
        keys = menuChoice(reads, gender, 1, intro);
    } else if (ready) {
        // The encoded name ends with one byte that is not typed, so five encoded bytes mean four
        // typed characters. The rival's name has five bytes as well, hence the fixed 4.
        const std::size_t expectedTyped = playerNamed ? 4 : name.encoded().size() - 1;
        require(keyboardKind == std::optional<std::uint8_t>(playerNamed ? 4 : 0) && typed == expectedTyped,
            IntroCase::wrongIdentity);
        // Checked before the menu is answered, so a name or gender that differs in memory stops
        // the drive instead of being confirmed.
        verifyIdentity(reads, false);
        keys = menuChoice(reads, 0, 1, intro);
        if (keys == IntroKeys::a)
            confirmingRival = playerNamed;
    } else if (namePrompt) {
        // The same task is asking another question here, which can come only after the player's
        // name; entry 0 is chosen.
        require(playerNamed, IntroCase::unknownState);
        keys = menuChoice(reads, 0, 1, intro);
    } else if (const auto* choice = choiceMenuOf(intro, function)) {
        require(playerNamed, IntroCase::unknownState);
        keys = menuChoice(reads, choice->target, choice->maximum, intro);
    } else if (!intro && function == fireRedRivalPresetTask) {
        require(!isGame(profile, GameProfile::liquidCrystal()) && playerNamed, IntroCase::unknownState);
        keys = menuChoice(reads, 0, 4, intro);
    } else if (roles.dialogueTasks->contains(function)) {
        // Speech tasks that match no branch leave keys empty and are waited out in steps of eight
        // frames.
        keys = IntroKeys::a;
    }
    return input(current, keys, keys.isEmpty() ? speechWaitFrames : introKeyFrames);
}

// The key while the introduction waits for it, then still frames while the game names its trainer, until
// it stands in the overworld holding the trainer this drive was made for.
GameManagedIntroAction GameManagedIntroDriver::keyIntroduction(Step& current)
{
    const auto& intro = *profile.keyIntroduction;
    if (current.callback == intro.waiting) {
        require(!leavingIntro, IntroCase::unknownState);
        return input(current, intro.key, introKeyFrames);
    }
    if (intro.settingUp.contains(current.callback)) {
        // Marks that the set-up was seen. The overworld is refused without it, and so is a return
        // to the waiting screen after it.
        leavingIntro = true;
        return input(current, {}, 1);
    }
    require(current.callback == profile.main.overworldCB2 && leavingIntro, IntroCase::unknownState);
    verifyIdentity(current.reads, true);
    return observed(current, true, {});
}

GameManagedIntroAction GameManagedIntroDriver::overworld(Step& current)
{
    auto& reads = current.reads;
    // The map is read on demand, because each read goes into the step's guard and not every branch
    // needs it.
    const auto currentMap = [&] { return mapAt(reads, block(reads, profile.saveBlocks.block1)); };
    if (isGame(profile, GameProfile::redux())) {
        const auto map = currentMap();
        // Cutscene maps belong to the introduction and still need keys; readiness to save is not
        // looked at until the bedroom.
        if (ReduxIntroSymbols::cutsceneMaps().contains(map)) {
            require(!leavingIntro, IntroCase::unknownState);
            return observed(current, false,
                reduxFieldInput(reads, current.tasks, current.taskBytes, current.fading, map));
        }
        require(map == ReduxIntroSymbols::bedroom && reduxDifficultyChosen && playerNamed,
            IntroCase::unknownState);
        leavingIntro = true;
        verifyIdentity(reads, true);
        return observed(current, true, {});
    }
    if (isGame(profile, GameProfile::radicalRed())) {
        require(currentMap() == RadicalRedIntroSymbols::bedroom() && playerNamed && rivalNamed,
            IntroCase::unknownState);
        if (radicalRedCustomized) {
            leavingIntro = true;
            verifyIdentity(reads, true);
            return observed(current, true, {});
        }
        const auto keys = radicalRedFieldInput(
            reads, current.tasks, current.taskBytes, current.fading, profile.idle.lockFieldControls);
        // The call above can set this flag. The identity is then checked at once, but its keys are
        // still played, and readiness is first asked for on the next step.
        if (radicalRedCustomized) {
            leavingIntro = true;
            verifyIdentity(reads, true);
        }
        return observed(current, false, keys);
    }
    const bool liquid = isGame(profile, GameProfile::liquidCrystal());
    require(playerNamed && (rivalNamed || liquid || profile.managedIntro), IntroCase::unknownState);
    leavingIntro = true;
    // Repeated on each overworld step that gets here, so a change in the trainer's data is noticed
    // before an observation is handed out.
    verifyIdentity(reads, true);
    if (!liquid)
        return observed(current, true, {});
    const auto map = currentMap();
    if (map == liquidClockMap) {
        // Allows the map change callbacks in step and the bedroom below; a bedroom reached without
        // the clock map is refused.
        liquidClockSeen = true;
        return observed(
            current, false, liquidClockInput(reads, current.tasks, current.taskBytes, current.fading));
    }
    require(map == liquidBedroom && liquidClockSeen, IntroCase::unknownState);
    return observed(current, true, {});
}

GameManagedIntroAction GameManagedIntroDriver::observed(Step& current, bool checkReadiness, IntroKeys keys)
{
    const std::uint64_t frameSequence = current.frameSequence;
    const prylcore::NativeMemoryCapture capture { generation, frameSequence,
        static_cast<std::uint32_t>(frameSequence), current.memory, false };
    // The observer gets a sample even when readiness is not wanted, so it can follow the game
    // through the scripted part. Time is the frame number in sixtieths of a second: frame 600 is
    // 10.0.
    const auto sample = observer.observe(capture, true, static_cast<double>(frameSequence) / 60.0, false, {});
    if (checkReadiness && sample && sample->readyToSave()) {
        auto observation
            = observer.revalidateReserved(current.memory, generation, profile.sha1, frameSequence, {});
        // If the second look does not confirm the first, the drive goes on with a normal input and
        // tries again on a later step.
        if (observation) {
            // The party must be empty unless the profile's own introduction states another count.
            const std::uint8_t partyCount = profile.keyIntroduction ? profile.keyIntroduction->partyCount : 0;
            require(observation->firstSave && observation->party.countByte() == partyCount,
                IntroCase::invalidSave);
            ended = true;
            return *std::move(observation);
        }
    }
    return input(current, keys, keys.isEmpty() ? 1 : introKeyFrames);
}

GameManagedIntroAction GameManagedIntroDriver::input(Step& current, IntroKeys keys, std::uint32_t frames)
{
    auto& reads = current.reads;
    std::vector<prylcore::KeyScriptStep> steps;
    if (keys.isEmpty()) {
        steps.emplace_back(IntroKeys {}, frames);
    } else {
        // No key goes out unless both halfwords are zero; the reads also become part of this
        // step's expectations.
        require(reads.half(profile.main.base + 0x28) == 0 && reads.half(profile.main.base + 0x2C) == 0,
            IntroCase::unknownState);
        steps.emplace_back(keys, 1);
        // The wait fills up the rest of the requested frames: 9 gives one frame down and eight up.
        // A press therefore needs a count of at least 2.
        steps.emplace_back(IntroKeys {}, frames - 1);
    }
    prylcore::KeyScript script(std::move(steps), introScriptMaximum);
    const std::uint64_t total = script.totalFrames();
    // Makes sure that the next expected frame cannot wrap around.
    require(current.frameSequence <= std::numeric_limits<std::uint64_t>::max() - total, IntroCase::deadline);
    auto expectations = reads.expectations();
    expected = current.frameSequence + total;
    return FireRedContinueInput { current.frameSequence, std::move(expectations), std::move(script) };
}

prylcore::GBAKeys GameManagedIntroDriver::menuChoice(ManagedIntroReads& reads, std::uint8_t target,
    std::uint8_t maximum, const std::optional<GameProfile::ManagedIntro>& intro) const
{
    constexpr profile::Address fireRedListMenu = 0x0203ADE4;
    // The three bytes are the cursor, the lowest entry and the highest entry. The last two must
    // match the menu the caller expects, or a key could land in a different list.
    const auto menu = reads.bytes((intro ? intro->menu : fireRedListMenu) + 2, 3);
    const std::uint8_t cursor = menu[0];
    require(menu[1] == 0 && menu[2] == maximum && cursor <= maximum, IntroCase::invalidMenu);
    if (cursor == target)
        return IntroKeys::a;
    // Moves one entry per step and reads the cursor afresh each time. From cursor 3 to target 1
    // this gives up, up, then A.
    return cursor < target ? IntroKeys::down : IntroKeys::up;
}

void GameManagedIntroDriver::verifyIdentity(ManagedIntroReads& reads, bool final) const
{
    const auto& blocks = profile.saveBlocks;
    const std::uint32_t block2 = block(reads, blocks.block2);
    const auto& encoded = name.encoded();
    require(
        reads.bytes(block2, static_cast<std::int64_t>(encoded.size())) == encoded, IntroCase::wrongIdentity);
    require(reads.byte(block2 + blocks.gender) == gender, IntroCase::wrongIdentity);
    // The profile's settings are compared only at the end, as the introduction may not have
    // written them earlier.
    if (final && profile.managedIntro) {
        for (const auto& setting : profile.managedIntro->settings)
            require(setting.holds(reads.byte(block2 + setting.offset)), IntroCase::wrongIdentity);
    }
    const bool radicalRed = isGame(profile, GameProfile::radicalRed());
    const auto rivalIs = [&](const std::vector<std::uint8_t>& rival) {
        const std::uint32_t at = block(reads, blocks.block1) + rivalNameOffset;
        require(reads.bytes(at, static_cast<std::int64_t>(rival.size())) == rival, IntroCase::wrongIdentity);
    };
    // Before the player's name is accepted the rival has none to compare, so the check waits for
    // playerNamed or the final pass.
    if ((isGame(profile, GameProfile::fireRed()) || radicalRed) && (playerNamed || final))
        rivalIs(fireRedRivalName());
    if (!final)
        return;
    if (isGame(profile, GameProfile::redux())) {
        const std::uint32_t block1 = block(reads, blocks.block1);
        // Only the bits in the mask count; with a mask of 0x0F, a byte of 0x32 matches the value
        // 2.
        for (const auto& check : ReduxIntroSymbols::difficultyChecks())
            require(
                (reads.byte(block1 + check.offset) & check.mask) == check.value, IntroCase::wrongIdentity);
    } else if (radicalRed) {
        for (const auto& check : RadicalRedIntroSymbols::difficultyChecks())
            require(check.holds(reads.byte(check.address)), IntroCase::wrongIdentity);
    } else if (isGame(profile, GameProfile::liquidCrystal())) {
        // Liquid Crystal has its own fixed rival name, and it is compared in the final pass only.
        rivalIs({ 0xCD, 0xC3, 0xC6, 0xD0, 0xBF, 0xCC, 0xFF });
    }
}

std::uint32_t GameManagedIntroDriver::block(
    ManagedIntroReads& reads, const GameProfile::BlockLocation& location) const
{
    const auto pointer = location.pointer();
    if (!pointer)
        return location.block();
    // The block can be reached through a pointer, so its address is read again on each call and
    // must be one the profile allows before anything is read through it.
    const std::uint32_t at = reads.word(*pointer);
    require(location.canBe(at), IntroCase::wrongIdentity);
    return at;
}

} // namespace prylfeatures
