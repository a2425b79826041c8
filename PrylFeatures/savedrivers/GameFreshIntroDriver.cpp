/*
 * Walks a game from power-on to the new game's introduction by matching the running main callback
 * and tasks against known addresses and answering with short key scripts. Each call to next goes
 * through step, which picks the scene; title and menu choose between waiting and a key, and answer
 * and scripted turn that choice into a guarded input. The expected frame advances by the script's
 * length, so the caller must play the script out and return on exactly that frame. The progress
 * flags carry over between calls and make scenes that arrive out of order fail. An error or the
 * final result ends the drive for good.
 */
#include "PrylFeatures/savedrivers/GameFreshIntroDriver.hpp"

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"

#include <limits>
#include <optional>

namespace prylfeatures {
namespace {

using FreshCase = FireRedContinueError::Case;
using FreshKeys = prylcore::GBAKeys;

// While the main callback is still zero, offsets 0 to 119 from the first frame are tolerated;
// offset 120 is refused.
constexpr std::uint64_t freshPowerOnFrames = 120;
// Compared with the frames since a press, so the screen has 30 frames to react before the drive
// stops.
constexpr std::uint64_t freshPressPatience = 31;
constexpr std::uint32_t freshScriptMaximum = 30;

GameProfile freshProfile(std::string_view romSHA1)
{
    // Support is asked first, so a ROM that has a profile but lies outside the autosave's set
    // fails with the same wrongIdentity as one without a profile.
    auto profile = GameAutoSaveSession::supports(romSHA1) ? GameProfile::forROM(romSHA1) : std::nullopt;
    require(profile.has_value(), FreshCase::wrongIdentity);
    return *std::move(profile);
}

} // namespace

// Addresses a game lacks stay in empty optionals. A callback never equals an empty optional, so
// step passes over a missing titleInit or leavingTitle without a separate check.
struct GameFreshIntroDriver::Symbols {
    bool intro = false;
    std::set<profile::Address> boot;
    std::optional<profile::Address> titleInit;
    profile::Address title = 0;
    std::set<profile::Address> titleTasks;
    profile::Address readyTitleTask = 0;
    std::optional<profile::Address> leavingTitle;
    std::set<profile::Address> menuInit;
    profile::Address menu = 0;
    std::set<profile::Address> menuTasks;
    profile::Address checkSave = 0;
    profile::Address input = 0;
    profile::Address execute = 0;
    std::optional<profile::Address> newGame;

    explicit Symbols(const GameProfile& profile)
    {
        if (const auto& symbols = profile.intro) {
            intro = true;
            boot = symbols->boot;
            title = symbols->title;
            titleTasks = { symbols->titlePhases.begin(), symbols->titlePhases.end() };
            // Start is pressed only in the third title phase; the other phases are recognised but
            // waited through.
            readyTitleTask = symbols->titlePhases.at(2);
            leavingTitle = symbols->leavingTitle;
            menuInit = symbols->menuInit;
            menu = symbols->menu;
            menuTasks = { symbols->menuTasks.begin(), symbols->menuTasks.end() };
            checkSave = symbols->checkSave();
            input = symbols->input();
            execute = symbols->execute();
            newGame = symbols->newGame;
            return;
        }
        using Table = FireRedContinueSymbols;
        // The continue table gives a single title task, so for these games title has to judge
        // readiness from the task's data rather than from its address.
        boot = Table::bootCallbacks(profile.sha1);
        titleInit = Table::titleInit;
        title = Table::title;
        titleTasks = { Table::titleTask };
        readyTitleTask = Table::titleTask;
        menuInit = Table::menuInitializationCallbacks(profile.sha1);
        menu = Table::menuCallback(profile.sha1);
        menuTasks = Table::menuTasks();
        checkSave = Table::checkSaveTask;
        input = Table::menuInput;
        execute = Table::executeSelection;
    }
};

GameFreshIntroDriver::GameFreshIntroDriver(
    std::string_view romSHA1, std::uint64_t cartridgeGeneration, std::uint64_t frameSequence)
    : profile(freshProfile(romSHA1))
    , generation(cartridgeGeneration)
    , first(frameSequence)
    , expected(frameSequence)
{
}

GameFreshIntroAction GameFreshIntroDriver::next(const prylcore::MemorySnapshot& memory,
    std::uint64_t callGeneration, std::string_view romSHA1, std::uint64_t frameSequence)
{
    try {
        return step(memory, callGeneration, romSHA1, frameSequence);
    } catch (...) {
        ended = true;
        throw;
    }
}

GameFreshIntroAction GameFreshIntroDriver::step(const prylcore::MemorySnapshot& memory,
    std::uint64_t callGeneration, std::string_view romSHA1, std::uint64_t frameSequence)
{
    require(!ended && callGeneration == generation && romSHA1 == profile.sha1, FreshCase::wrongIdentity);
    // A repeated or skipped frame is refused, because the flags assume that the previous script
    // ran to its end.
    require(frameSequence == expected, FreshCase::staleBoundary);
    require(frameSequence >= first && frameSequence - first < maximumFrames, FreshCase::deadline);
    FreshReads reads(memory);
    const MainScreen screen(reads, profile);
    const Symbols symbols(profile);
    const std::uint32_t callback = screen.callback2;
    if (callback == 0) {
        require(frameSequence - first < freshPowerOnFrames && !sawMenu, FreshCase::unknownState);
        return answer(reads, frameSequence, { {}, 1 });
    }
    // Boot scenes take no key, so this waits the full 30 frames a script may last.
    if (symbols.boot.contains(callback)) {
        require(!sawMenu, FreshCase::unknownState);
        return answer(reads, frameSequence, { {}, 30 });
    }
    if (callback == symbols.title || callback == symbols.titleInit)
        return answer(reads, frameSequence, title(screen, symbols, frameSequence));
    if (callback == symbols.leavingTitle) {
        require(started, FreshCase::unknownState);
        return answer(reads, frameSequence, { {}, 1 });
    }
    // The FireRed family shows the new game by its main callback; games with intro symbols show it
    // by a task, which menu looks for.
    if (!symbols.intro && callback == fireRedNewGameCallback) {
        require(reads.half(profile.autoSave.saveFileStatus) == 0, FreshCase::invalidSave);
        return end();
    }
    if (symbols.menuInit.contains(callback) || callback == symbols.menu) {
        // Once this is set, a zero callback, a boot scene or the title screen is an unknown state.
        sawMenu = true;
        require(reads.half(profile.autoSave.saveFileStatus) == 0, FreshCase::invalidSave);
        if (callback != symbols.menu)
            return answer(reads, frameSequence, { {}, 1 });
        return menu(reads, screen, symbols, frameSequence);
    }
    throw FireRedContinueError(FreshCase::unknownState);
}

GameFreshIntroDriver::Decision GameFreshIntroDriver::title(
    const MainScreen& screen, const Symbols& symbols, std::uint64_t frameSequence)
{
    require(!sawMenu, FreshCase::unknownState);
    if (screen.callback2 == symbols.titleInit)
        return { {}, 8 };
    const auto task = screen.onlyTaskOf(symbols.titleTasks);
    require(task.has_value(), FreshCase::unknownState);
    bool ready = screen.functionAt(*task) == symbols.readyTitleTask;
    // With the continue table, word 0 of the title task must be 3 before word 1 is looked at, and
    // word 1 equal to 1 means Start can be pressed.
    if (!symbols.intro) {
        if (screen.data(*task, 0) != 3)
            return { {}, 8 };
        ready = screen.data(*task, 1) == 1;
    }
    if (!ready || screen.fading || !released)
        return { {}, 8 };
    return press(FreshKeys::start, started, titleAt, frameSequence);
}

GameFreshIntroAction GameFreshIntroDriver::menu(
    FreshReads& reads, const MainScreen& screen, const Symbols& symbols, std::uint64_t frameSequence)
{
    if (symbols.newGame && !screen.tasksOf({ *symbols.newGame }).empty())
        return end();
    const auto tasks = screen.tasksOf(symbols.menuTasks);
    // Redux may show the menu callback before a menu task exists. Waiting is accepted there until
    // the selection is made; it goes straight to scripted, so released keeps its value.
    if (tasks.empty()) {
        require(!selected && profile.sha1 == GameProfile::redux().sha1, FreshCase::invalidMenu);
        return scripted(reads, frameSequence, { prylcore::KeyScriptStep(FreshKeys {}, 1) });
    }
    require(tasks.size() == 1, FreshCase::invalidMenu);
    const std::size_t task = tasks.front();
    const std::uint32_t function = screen.functionAt(task);
    // The save check task may hold other values in its first two words; in the other menu tasks
    // both must be zero before the drive goes on.
    require(function == symbols.checkSave || (screen.data(task, 0) == 0 && screen.data(task, 1) == 0),
        FreshCase::invalidMenu);
    if (function == symbols.input && !screen.fading && released) {
        return answer(reads, frameSequence, press(FreshKeys::a, selected, selectionAt, frameSequence));
    }
    // The selection is already being carried out although no A was sent from here. Recording it
    // keeps a later input task from getting a second A.
    if (function == symbols.execute && !selected) {
        require(!symbols.intro, FreshCase::invalidMenu);
        selected = true;
        selectionAt = frameSequence;
    }
    return answer(reads, frameSequence, { {}, 1 });
}

GameFreshIntroDriver::Decision GameFreshIntroDriver::press(
    FreshKeys key, bool& flag, std::uint64_t& time, std::uint64_t frameSequence)
{
    // flag and time are the caller's pair for one prompt, so the key goes out once. With a press
    // at frame 1000 the two-frame script leads to 1002, single-frame waits follow, and a prompt
    // still there at 1031 raises promptDidNotAdvance.
    if (flag) {
        require(frameSequence - time < freshPressPatience, FreshCase::promptDidNotAdvance);
        return { {}, 1 };
    }
    flag = true;
    time = frameSequence;
    return { key, 1 };
}

GameFreshIntroAction GameFreshIntroDriver::answer(
    FreshReads& reads, std::uint64_t frameSequence, Decision decision)
{
    // The first answer drops whatever was decided and plays one frame without keys, so no press
    // can come before a released frame.
    if (!released) {
        decision = { {}, 1 };
        released = true;
    }
    std::vector<prylcore::KeyScriptStep> steps;
    if (decision.key.isEmpty()) {
        steps.emplace_back(FreshKeys {}, decision.frames);
    } else {
        // Both halfwords must be zero before a press. Being read through reads, they are also
        // available to the expectations collected afterwards in scripted.
        require(reads.half(profile.main.base + 40) == 0 && reads.half(profile.main.base + 44) == 0,
            FreshCase::unknownState);
        steps.emplace_back(decision.key, 1);
        steps.emplace_back(FreshKeys {}, 1);
    }
    return scripted(reads, frameSequence, std::move(steps));
}

GameFreshIntroAction GameFreshIntroDriver::scripted(
    FreshReads& reads, std::uint64_t frameSequence, std::vector<prylcore::KeyScriptStep> steps)
{
    prylcore::KeyScript script(std::move(steps), freshScriptMaximum);
    const std::uint64_t total = script.totalFrames();
    // Checked before the addition below, which would otherwise wrap to a small frame number.
    require(frameSequence <= std::numeric_limits<std::uint64_t>::max() - total, FreshCase::deadline);
    // Collected after the step's last read, so that the guard can cover what the decision was
    // based on.
    auto expectations = reads.expectations();
    expected = frameSequence + total;
    return FireRedContinueInput { frameSequence, std::move(expectations), std::move(script) };
}

GameFreshIntroAction GameFreshIntroDriver::end()
{
    // A further call to next now fails with wrongIdentity.
    ended = true;
    return GameFreshIntroBegun {};
}

} // namespace prylfeatures
