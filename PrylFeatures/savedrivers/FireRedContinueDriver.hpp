#pragma once

#include "PrylCore/CaseError.hpp"
#include "PrylCore/GBAKeys.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/KeyScript.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/GameTradeObservation.hpp"
#include "PrylFeatures/savedrivers/MainScreen.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

namespace prylfeatures {

struct FireRedContinueErrorCases {
    enum class Case {
        wrongIdentity,
        retired,
        staleBoundary,
        deadline,
        unknownState,
        invalidSave,
        differentSave,
        invalidMenu,
        promptDidNotAdvance,
    };
    static const char* text(Case errorCase) noexcept;
};
// Why the continue driver stopped.
using FireRedContinueError = prylcore::CaseError<FireRedContinueErrorCases>;

// FireRed's title screen, main menu, boot, map-loading and recap functions (bit 0 set).
struct FireRedContinueSymbols {
    static constexpr profile::Address titleInit = 0x08078915;
    static constexpr profile::Address title = 0x08078B9D;
    static constexpr profile::Address titleTask = 0x08078C25;
    static constexpr profile::Address checkSaveTask = 0x0800C4D1;
    static constexpr profile::Address menuInput = 0x0800CA55;
    static constexpr profile::Address executeSelection = 0x0800CA95;
    static const std::set<profile::Address>& menuTasks();
    static const std::set<profile::Address>& bootCallbacks();
    static const std::set<profile::Address>& menuInit();
    static const std::set<profile::Address>& loadingCallbacks();
    static const std::set<profile::Address>& recapCallbacks();

    static profile::Address menuCallback(std::string_view romSHA1);
    static std::set<profile::Address> menuInitializationCallbacks(std::string_view romSHA1);
    static std::set<profile::Address> bootCallbacks(std::string_view romSHA1);
};

// The continue driver's reader: its guards may be empty; too many become unknownState.
class ContinueReads : public RecordingReader {
public:
    using RecordingReader::RecordingReader;
    std::vector<prylcore::RAMExpectation> expectations() const;
};

struct FireRedContinueInput {
    std::uint64_t expectedFrameSequence = 0;
    std::vector<prylcore::RAMExpectation> expectations;
    prylcore::KeyScript script;
    bool operator==(const FireRedContinueInput&) const = default;
};

struct FireRedContinueReady {
    pryltrade::TradeDeliveryIdentity identity;
    std::uint64_t frameSequence = 0;
    std::uint32_t saveCounter = 0;
    std::vector<prylcore::RAMExpectation> expectations;
    bool operator==(const FireRedContinueReady&) const = default;
};

using FireRedContinueAction = std::variant<FireRedContinueInput, FireRedContinueReady>;

// Brings a freshly loaded cartridge from power-on through the title screen, the main menu's Continue
// and (FireRed family) the recap to the idle overworld, proving on the way that the expected save loaded.
struct FireRedContinueDriver {
    static constexpr std::uint64_t maximumFrames = 7200;

    // Throws FireRedContinueError.wrongIdentity for a ROM without scripted-save support, without a
    // profile, or with a profile this driver cannot drive.
    FireRedContinueDriver(pryltrade::TradeDeliveryIdentity identity, std::uint64_t ownerFrameSequence,
        std::uint32_t expectedSaveCounter);

    // Throws FireRedContinueError and the snapshot's read errors; every error retires the driver.
    FireRedContinueAction next(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence,
        const pryltrade::TradeDeliveryIdentity& identity);
    void cancel() { retired = true; }

    pryltrade::TradeDeliveryIdentity identity;
    GameProfile profile;
    std::uint32_t saveCounter = 0;
    std::uint64_t firstSequence = 0;
    std::uint64_t expectedSequence = 0;
    bool released = false;
    bool startedTitle = false;
    bool selectedContinue = false;
    bool skippedRecap = false;
    std::uint64_t titleInputAt = 0;
    std::uint64_t continueInputAt = 0;
    std::uint64_t recapInputAt = 0;
    std::optional<std::uint64_t> recapReloadAt;
    bool sawMenu = false;
    bool retired = false;

private:
    // A decision: hold no key for `frames`, or press `key` once.
    struct Decision {
        prylcore::GBAKeys key;
        std::uint32_t frames = 1;
    };
    using Screen = MainScreen;

    FireRedContinueAction step(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence, const pryltrade::TradeDeliveryIdentity& given);
    FireRedContinueAction nextFireRed(
        ContinueReads& reads, const Screen& screen, std::uint64_t frameSequence);
    FireRedContinueAction nextEmerald(ContinueReads& reads, const Screen& screen, std::uint64_t frameSequence,
        const profile::IntroSymbols& intro);
    std::optional<Decision> powerOn(std::uint64_t frameSequence) const;
    Decision titleStep(const Screen& screen, std::uint64_t frameSequence);
    Decision menuStep(const Screen& screen, std::uint64_t frameSequence);
    FireRedContinueAction overworldStep(
        ContinueReads& reads, const Screen& screen, std::uint64_t frameSequence);
    FireRedContinueAction idleOverworld(ContinueReads& reads, std::uint64_t frameSequence);
    Decision press(prylcore::GBAKeys key, bool& flag, std::uint64_t& time, std::uint64_t frameSequence);
    void loadedSave(ContinueReads& reads, bool allowCounterReset) const;
    FireRedContinueAction scriptInput(ContinueReads& reads, std::uint64_t frameSequence, Decision decision);
};

} // namespace prylfeatures
