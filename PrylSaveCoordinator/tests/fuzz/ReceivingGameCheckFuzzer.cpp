#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/trade/GameTradeEvolutionSession.hpp"
#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylSaveCoordinator/controlled/ReceivingGameRules.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"
#include "PrylTrade/TradeDeliveryError.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace {

using prylfeatures::GameProfile;
using prylsavecoordinator::ReceivingGameRules;
using prylsavecoordinator::UndeliverableTradeError;
using pryltrade::PartyMon;
using pryltrade::TradeDeliveryPlan;

// A record's decoded fields, as the input holds them; the record is encoded as the game stores it, its
// checksum set, so that mutating a field changes what the record says rather than breaking its checksum.
struct RecordFields {
    static constexpr std::size_t size = 18;

    explicit RecordFields(std::span<const std::uint8_t, size> bytes)
        : bytes(bytes)
    {
    }

    std::uint32_t word(std::size_t at) const
    {
        return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t(bytes[at + 3]) << 24;
    }
    std::uint16_t half(std::size_t at) const
    {
        return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    // With its top bit set, the species field names one of the species a classic game never receives by
    // trade, which a mutated value would seldom hit.
    std::uint16_t species() const
    {
        constexpr std::array<std::uint16_t, 2> eventSpecies { 151, 410 };
        return (bytes[9] & 0x80) != 0 ? eventSpecies[bytes[8] % eventSpecies.size()] : half(8);
    }
    // Which name the record carries: the game's name of its species, or one of the input's names.
    std::size_t nameChoice() const { return bytes[15] & 3; }
    bool blankOTName() const { return (bytes[15] & 4) == 0; }

    // The record, named `nickname` and stored as `storage` holds records, with the byte the fields say
    // damaged after encoding.
    PartyMon encoded(std::span<const std::uint8_t> nickname, PartyMon::Storage storage) const
    {
        pryltrade::fixtures::MonFields fields;
        fields.personality = word(0);
        fields.otId = word(4);
        fields.species = species();
        fields.heldItem = half(10);
        fields.level = bytes[12];
        fields.flags = bytes[13];
        fields.mail = bytes[14];
        auto plain = pryltrade::fixtures::plainRecord(fields);
        std::ranges::copy(nickname, plain.bytes.begin() + 8);
        if (blankOTName())
            std::fill_n(plain.bytes.begin() + 20, 7, 0xFF);
        using prylfeatures::profile::MonCodec;
        const auto codec = storage == PartyMon::Storage::encrypted ? MonCodec { MonCodec::Gen3 {} }
                                                                   : MonCodec { MonCodec::Gen3Plaintext {} };
        return damaged(PartyMon(prylfeatures::MonRecordCodec::encode(codec, plain), storage));
    }
    PartyMon damaged(const PartyMon& mon) const
    {
        auto stored = mon.bytes();
        stored[bytes[16] % PartyMon::size] ^= bytes[17];
        return PartyMon(stored, mon.storage());
    }

    std::span<const std::uint8_t, size> bytes;
};

// The input, laid out as the fuzzer reads it; a shorter input reads as if padded with zero bytes.
struct Input {
    static constexpr std::size_t header = 4;
    static constexpr std::size_t nameBytes = 10;
    static constexpr std::size_t recordsAt = header + 3 * nameBytes;
    static constexpr std::size_t partyAt = recordsAt + 3 * RecordFields::size;
    static constexpr std::size_t slotSize = 1 + RecordFields::size;
    static constexpr std::size_t size = partyAt + pryltrade::TradePartyImage::capacity * slotSize;

    explicit Input(std::span<const std::uint8_t> data)
    {
        std::ranges::copy(data.first(std::min(data.size(), size)), bytes.begin());
    }

    // A classic game of each way of holding records, and a replacement game.
    const GameProfile& profile() const
    {
        const std::array<const GameProfile*, 3> profiles { &GameProfile::fireRed(), &GameProfile::emerald(),
            &GameProfile::radicalRed() };
        return *profiles[bytes[0] % profiles.size()];
    }
    PartyMon::Storage storage() const
    {
        return PartyMon::storageFor(profile().sha1).value_or(PartyMon::Storage::encrypted);
    }
    bool evolves() const { return (bytes[1] & 1) != 0; }
    // Whether the service names the record as the game does, or by the input's name.
    bool serviceNamesAsTheGame() const { return (bytes[1] & 2) != 0; }
    bool namesIncoming() const { return (bytes[1] & 4) == 0; }
    bool namesEvolved() const { return (bytes[1] & 8) == 0; }
    std::uint8_t countByte() const { return bytes[2] % (pryltrade::TradePartyImage::capacity + 1); }
    std::int64_t obedienceCap() const { return 1 + bytes[3] % 100; }
    std::vector<std::uint8_t> name(std::size_t index) const
    {
        const auto at = bytes.begin() + header + index * nameBytes;
        return { at, at + nameBytes };
    }
    // The incoming, the given and the evolved record.
    RecordFields fields(std::size_t index) const
    {
        return RecordFields(
            std::span(bytes).subspan(recordsAt + index * RecordFields::size).first<RecordFields::size>());
    }
    // The game's species names: the incoming species' and the evolved one's, each when the input names it.
    std::map<int, prylfeatures::GameTradeSession::NameBytes> speciesNames() const
    {
        std::map<int, prylfeatures::GameTradeSession::NameBytes> names;
        if (namesIncoming())
            names[fields(0).species()] = name(0);
        if (evolves() && namesEvolved())
            names.insert({ fields(2).species(), name(1) });
        return names;
    }
    PartyMon record(const RecordFields& fields, const prylfeatures::GameTradeSession& game) const
    {
        const auto ownName = game.speciesNameBytes(fields.species());
        const auto nickname = fields.nameChoice() == 0 && ownName ? *ownName : name(fields.nameChoice() % 3);
        return fields.encoded(nickname, storage());
    }
    // Each slot holds a record of its own, the given record, the record the trade delivers, or nothing,
    // with one byte of it changed when the slot says so: a twin of the trade's records, a hole, a slot
    // beyond the count that holds a record.
    pryltrade::TradePartyImage party(
        const prylfeatures::GameTradeSession& game, const PartyMon& given, const PartyMon& delivered) const
    {
        std::array<std::uint8_t, pryltrade::TradePartyImage::partyBytes> image {};
        for (std::size_t slot = 0; slot < pryltrade::TradePartyImage::capacity; ++slot) {
            const auto at = partyAt + slot * slotSize;
            const RecordFields own(std::span(bytes).subspan(at + 1).first<RecordFields::size>());
            const auto kind = bytes[at] % 4;
            const auto mon = kind == 0 ? record(own, game)
                : kind == 1            ? own.damaged(given)
                : kind == 2            ? own.damaged(delivered)
                                       : own.damaged(PartyMon(PartyMon::Bytes {}, storage()));
            std::ranges::copy(mon.bytes(), image.begin() + slot * PartyMon::size);
        }
        return { image, countByte() };
    }

    std::array<std::uint8_t, size> bytes {};
};

// What a call came to: a disposition, or the rule or planner case that refused it.
using Verdict = std::variant<TradeDeliveryPlan::Disposition, UndeliverableTradeError::Rule,
    pryltrade::TradeDeliveryError, pryltrade::PartyMonError>;

template <typename Call> Verdict verdictOf(Call call)
{
    try {
        return call();
    } catch (const UndeliverableTradeError& error) {
        return error.rule();
    } catch (const pryltrade::TradeDeliveryError& error) {
        return error;
    } catch (const pryltrade::PartyMonError& error) {
        return error;
    }
}

void require(bool holds)
{
    if (!holds)
        std::abort();
}

bool refusedByTheGame(const Verdict& verdict)
{
    const auto* rule = std::get_if<UndeliverableTradeError::Rule>(&verdict);
    return rule && std::holds_alternative<UndeliverableTradeError::GameRule>(*rule);
}

// The record a trade of `incoming` delivers, as the party holds it once the trade is made.
PartyMon tradeDelivers(const PartyMon& incoming,
    const std::optional<prylfeatures::GameTradeEvolutionResult>& evolution,
    const std::optional<prylfeatures::GameTradeSession::NameBytes>& ownName)
{
    if (evolution)
        return evolution->calculation.received;
    if (!ownName)
        return incoming;
    return pryltrade::TradeNickname { pryltrade::TradeNickname::SpeciesNameBytes { *ownName } }.applied(
        incoming);
}

} // namespace

// A game's species names, a received, a given and an evolved record, a party that may hold them, and the name
// the service gives the received one: the check before a trade is committed and the committed delivery's plan
// agree. Where the check accepts, the delivery takes the same place with the record the check judged, named
// as the game names the species it arrives as; where a rule of the game refuses, the delivery refuses by the
// same rule, so a committed trade is never refused for a reason the check let through.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input input({ data, size });
    const prylfeatures::GameTradeSession game(input.profile(), input.speciesNames());
    const auto incoming = input.record(input.fields(0), game);
    const auto given = input.record(input.fields(1), game);
    const auto evolvedRecord = input.record(input.fields(2), game);
    const auto ownName = game.speciesNameBytes(static_cast<int>(incoming.species()));
    const auto serviceName = input.serviceNamesAsTheGame() && ownName ? *ownName : input.name(2);
    std::optional<prylfeatures::GameTradeEvolutionResult> evolution;
    if (input.evolves())
        evolution = prylfeatures::GameTradeEvolutionResult { { incoming, evolvedRecord, 0, {}, {} }, {}, 0,
            {}, {} };
    const auto party = input.party(game, given, tradeDelivers(incoming, evolution, ownName));
    const pryltrade::TradeDeliveryIdentity identity(input.profile().sha1, "0a1b2c3d", {}, 1);

    const Verdict checked = verdictOf([&] {
        return ReceivingGameRules::receivable(game, party, incoming, given,
            evolution ? std::optional(evolution->calculation) : std::nullopt,
            std::span<const std::uint8_t>(serviceName));
    });
    std::optional<TradeDeliveryPlan> plan;
    const Verdict delivered = verdictOf([&] {
        plan = ReceivingGameRules::planCommitted(game, "trade-1", identity, party, input.obedienceCap(),
            game.speciesLimit(), incoming, given, serviceName, evolution);
        return plan->disposition;
    });

    if (std::holds_alternative<TradeDeliveryPlan::Disposition>(checked)) {
        require(delivered == checked);
        const auto arriving = evolution ? evolvedRecord : incoming;
        const auto name = game.speciesNameBytes(static_cast<int>(arriving.species()));
        require(name && std::ranges::equal(plan->received.nickname(), *name));
        require(plan->received.species() == arriving.species());
        using Kind = TradeDeliveryPlan::Disposition::Kind;
        const auto& place = plan->disposition;
        const auto slotHolds = [&](const PartyMon& mon) {
            return std::ranges::equal(party.slot(static_cast<std::size_t>(place.slot)), mon.bytes());
        };
        require(place.kind != Kind::append || place.slot == party.countByte());
        require(place.kind != Kind::replace || slotHolds(given));
        require(place.kind != Kind::alreadyPresent || slotHolds(plan->received));
    } else if (refusedByTheGame(checked)) {
        require(delivered == checked);
    }
    return 0;
}
