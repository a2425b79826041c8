#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/CaseError.hpp"
#include "PrylCore/FrameSnapshot.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/GameTradeObservation.hpp"
#include "PrylFeatures/trade/GameTradeErrors.hpp"
#include "PrylFeatures/trade/GameTradeEvolutionSession.hpp"
#include "PrylFeatures/trade/GameTradeROMs.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <QCoro/QCoroTask>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace prylfeatures {

class GameTextReader;

// Stands between a trade and the running game of one player: fed the memory of every emulated frame, it
// answers with the party as it lies in RAM, how long the game has stood idle in the overworld, the level
// up to which a received Pokémon obeys and the RAM guards any later write must find unchanged. It only
// reads; the one change it builds, a delivery, is a guarded transaction the emulator session applies.
// A value, used by one owner at a time.
class GameTradeSession {
public:
    using NameBytes = std::vector<std::uint8_t>;

    // One idle reading of a frame.
    struct IdleMemory {
        std::uint32_t gameFrame = 0;
        pryltrade::TradePartyImage party;
        // Bit k is set when badge k + 1 is owned.
        std::uint8_t badges = 0;
        std::vector<prylcore::RAMExpectation> guards;
        std::uint32_t block1 = 0;
        std::uint32_t block2 = 0;
        // Map group and map number.
        std::array<std::uint8_t, 2> map {};
    };

    static constexpr int requiredStableFrames = GameTradeObservation::deliveryStableFrames;

    static const std::string& supportedROM() { return GameTradeROMs::supportedROM(); }
    static const std::set<std::string, std::less<>>& supportedROMs()
    {
        return GameTradeROMs::supportedROMs();
    }
    static const std::set<std::string, std::less<>>& replacementROMs()
    {
        return GameTradeROMs::replacementROMs();
    }
    static bool supports(std::string_view romSHA1) { return GameTradeROMs::supports(romSHA1); }
    static bool hasNativeAdapter(std::string_view romSHA1)
    {
        return GameTradeROMs::hasNativeAdapter(romSHA1);
    }
    static bool negotiatesEvolution(std::string_view romSHA1)
    {
        return GameTradeROMs::negotiatesEvolution(romSHA1);
    }

    // A session for a supported cartridge image with the trade feature, its names read off the caller's
    // thread; none for any other image.
    static QCoro::Task<std::optional<GameTradeSession>> prepare(prylcore::CartridgeImage rom);
    // The synchronous work of `prepare`.
    static std::optional<GameTradeSession> make(const prylcore::CartridgeImage& rom);

    GameTradeSession(GameProfile profile, std::map<int, NameBytes> speciesNames,
        std::map<int, std::string> moveNames = {}, std::map<int, std::string> itemNames = {},
        std::optional<GameTradeEvolutionSession> evolutionSession = std::nullopt);

    // Name tables read from a cartridge image. None of them fails: a table that does not fit the image
    // gives no names, and a bad entry is skipped.
    static std::map<int, NameBytes> names(std::span<const std::uint8_t> romData, const GameProfile& profile);
    static std::map<int, std::string> tableNames(
        std::span<const std::uint8_t> romData, const GameProfile::NameTable& table);
    static std::map<int, std::string> liquidCrystalItemNames(std::span<const std::uint8_t> romData);
    // Move names, then item names.
    static std::pair<std::map<int, std::string>, std::map<int, std::string>> displayNames(
        const GameTextReader& reader, const GameProfile& profile,
        std::optional<std::span<const std::uint8_t>> romData);
    // 10 name bytes as readable text, or none.
    static std::optional<std::string> receivedNameForDisplay(std::span<const std::uint8_t> nameBytes);

    // Species ids 1 to `speciesLimit() - 1` may be traded.
    int speciesLimit() const;
    std::optional<NameBytes> speciesNameBytes(int species) const;
    std::optional<std::string> moveNameForDisplay(int move) const;
    std::optional<std::string> itemNameForDisplay(int item) const;

    // The idle state of one frame. Throws GameTradeError (notStable), the snapshot's read errors, the
    // guards' CommandValidationError and TradeDeliveryError for an impossible party count.
    static IdleMemory readIdleMemory(const prylcore::MemorySnapshot& memory,
        const pryltrade::TradeDeliveryIdentity& identity, const GameProfile& profile);
    // 100 with badge 8, 70 with badge 6, 50 with badge 4, 30 with badge 2, else 10.
    static int receivingObedienceCap(std::uint8_t badgeFlags);

    // One frame of the running game, not under a reservation. Never throws: every refusal empties the
    // session and answers none.
    std::optional<GameTradeObservation> observe(const std::optional<prylcore::NativeMemoryCapture>& capture,
        const std::optional<pryltrade::TradeDeliveryIdentity>& identity, bool isRunning);
    // The latest observation read again from memory taken under the caller's input reservation: answered
    // only when nothing but the game's frame counter differs. Never throws.
    std::optional<GameTradeObservation> revalidateReserved(const prylcore::MemorySnapshot& memory,
        std::uint64_t generation, std::string_view romSHA1, const pryltrade::TradeDeliveryIdentity& identity);
    // Forgets the latest observation; frames not newer than the newest accepted one stay refused.
    void reset();

    // Whether a trade preparation may start on this memory; never throws.
    bool canBeginPreparation(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, const pryltrade::TradeDeliveryIdentity& identity) const;
    // The first visible reason why it may not, or none.
    std::optional<GameTradePreparationBlock> preparationBlockReason(const prylcore::MemorySnapshot& memory,
        std::uint64_t generation, std::string_view romSHA1,
        const pryltrade::TradeDeliveryIdentity& identity) const;

    // Whether this game may receive `species` by trade: a classic game never takes Mew or Deoxys so.
    bool receivesByTrade(std::int64_t species) const;
    // Refuses, as `transaction` does whatever the game's present state, a record this game would not take
    // as a delivered trade: without a name for its species here, named other than its species, with a
    // trainer name, unsafe among `speciesCount` species, or of a species it does not receive by trade.
    // Throws GameTradeError (unavailableSpeciesName, unsafeIncoming).
    void requireDeliverable(const pryltrade::PartyMon& received, std::int64_t speciesCount) const;

    // The guarded write of a planned delivery over the latest re-validated observation. Throws
    // GameTradeError, the RAM values' validation errors, the snapshot's read errors and
    // TradeEvolutionError of a patch that cannot be rebased. Leaves the session unchanged.
    prylcore::GuardedRAMTransaction transaction(const pryltrade::TradeDeliveryPlan& plan,
        const pryltrade::TradeDeliveryIdentity& identity, prylcore::Uuid id) const;

    const std::string& romSHA1() const { return m_romSHA1; }
    const GameProfile& profile() const { return m_profile; }
    const std::optional<GameTradeEvolutionSession>& evolutionSession() const { return m_evolutionSession; }
    const std::map<int, NameBytes>& speciesNames() const { return m_speciesNames; }
    const std::map<int, std::string>& moveNames() const { return m_moveNames; }
    const std::map<int, std::string>& itemNames() const { return m_itemNames; }
    const std::optional<GameTradeObservation>& latest() const { return m_latest; }

private:
    std::optional<GameTradeObservation> observeFrame(
        const std::optional<prylcore::NativeMemoryCapture>& capture,
        const std::optional<pryltrade::TradeDeliveryIdentity>& identity, bool isRunning, bool reserved);
    std::optional<GameTradeObservation> refuse();
    int stableCount(const prylcore::NativeMemoryCapture& capture,
        const pryltrade::TradeDeliveryIdentity& identity, const IdleMemory& idle) const;
    bool reservedReadingMatches(
        const pryltrade::TradeDeliveryIdentity& identity, const IdleMemory& idle) const;
    int obedienceCap(std::uint8_t badges) const;
    bool sameIdentity(std::uint64_t generation, std::string_view romSHA1,
        const pryltrade::TradeDeliveryIdentity& identity) const;
    std::vector<prylcore::RAMReplacement> evolutionWrites(const pryltrade::TradeDeliveryPlan& plan) const;

    std::string m_romSHA1;
    std::optional<GameTradeEvolutionSession> m_evolutionSession;
    GameProfile m_profile;
    std::map<int, NameBytes> m_speciesNames;
    std::map<int, std::string> m_moveNames;
    std::map<int, std::string> m_itemNames;
    std::optional<GameTradeObservation> m_latest;
    std::optional<pryltrade::TradeDeliveryIdentity> m_highWaterIdentity;
    std::uint64_t m_highWaterSequence = 0;
    std::optional<std::uint32_t> m_lastBlock1;
    std::optional<std::uint32_t> m_lastBlock2;
    std::optional<std::array<std::uint8_t, 2>> m_lastMap;
    std::optional<prylcore::MemorySnapshot> m_lastMemory;
};

} // namespace prylfeatures
