#pragma once

#include "PrylCore/CaseError.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/GameAcknowledgedSave.hpp"
#include "PrylFeatures/savedrivers/GameTradeObservation.hpp"
#include "PrylFeatures/trade/GameTradeROMs.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

struct FireRedLiveSaveErrorCases {
    enum class Case {
        invalidBaseline,
        wrongIdentity,
        unreservedObservation,
        staleObservation,
        invalidPointers,
        differentSave,
        recordingQuestLog,
        changedParty,
        changedStorage,
        invalidMovement,
        invalidClock,
        changedSaveStatistic,
        invalidWalking,
        changedDaycare,
        protectedStateChanged,
    };
    static const char* text(Case errorCase) noexcept;
};
// Why the live game is not proven to be the baseline save.
using FireRedLiveSaveError = prylcore::CaseError<FireRedLiveSaveErrorCases>;

// A save as the game keeps it in memory: block 2, block 1 and the PC storage, cut from the section payloads.
struct FireRedLiveSaveBaseline {
    // Throws FireRedLiveSaveError.invalidBaseline.
    FireRedLiveSaveBaseline(std::string romSHA1, std::string imageDigest, std::uint32_t saveCounter,
        std::string lineage, const std::vector<std::vector<std::uint8_t>>& sectionPayloads,
        std::optional<std::vector<std::uint8_t>> liquidCrystalExtraData);

    static std::optional<std::array<std::size_t, 14>> sectionLengths(std::string_view romSHA1);
    static bool emeraldLayout(std::string_view romSHA1);

    std::string romSHA1;
    std::string imageDigest;
    std::uint32_t saveCounter;
    std::string lineage;
    std::vector<std::uint8_t> block2;
    std::vector<std::uint8_t> block1;
    std::vector<std::uint8_t> storage;
    std::optional<std::vector<std::uint8_t>> liquidCrystalExtraData;

    bool operator==(const FireRedLiveSaveBaseline&) const = default;
};

// The proof that a live game is the baseline save, with the digest of its whole work RAM.
struct FireRedLiveSaveValidation {
    pryltrade::TradeDeliveryIdentity identity;
    std::uint64_t frameSequence = 0;
    std::string baselineDigest;
    std::uint32_t saveCounter = 0;
    pryltrade::TradePartyImage party;
    std::string liveRAMDigest;

    bool operator==(const FireRedLiveSaveValidation&) const = default;
};

// Proves that the running game is the baseline save apart from what walking without saving changes.
struct FireRedLiveSaveValidator {
    // Throws FireRedLiveSaveError, and passes on the errors of memory reads and of the party records.
    static FireRedLiveSaveValidation validate(const FireRedLiveSaveBaseline& baseline,
        const prylcore::MemorySnapshot& memory, const GameTradeObservation& observation,
        const pryltrade::TradeDeliveryIdentity& identity, std::uint64_t generation, std::string_view romSHA1,
        std::uint64_t frameSequence, const std::optional<GameAcknowledgedSave>& acknowledgedSave);
};

struct EmeraldLiveSaveValidator {
    static FireRedLiveSaveValidation validate(const FireRedLiveSaveBaseline& baseline,
        const prylcore::MemorySnapshot& memory, const GameTradeObservation& observation,
        const pryltrade::TradeDeliveryIdentity& identity, std::uint64_t frameSequence,
        const std::optional<GameAcknowledgedSave>& acknowledgedSave);
};

// The reduced proof for the hacks: save file, counter and party (live, observed and saved) agree.
struct ReplacementLiveSaveValidator {
    // Throws FireRedLiveSaveError (differentSave, changedParty) and the party image's and reads' errors.
    static FireRedLiveSaveValidation validate(const FireRedLiveSaveBaseline& baseline,
        const prylcore::MemorySnapshot& memory, const GameProfile& profile,
        const GameTradeObservation& observation, const pryltrade::TradeDeliveryIdentity& identity,
        std::uint64_t frameSequence, const std::optional<GameAcknowledgedSave>& acknowledgedSave);
};

} // namespace prylfeatures
