/*
 * Reduces a delivery plan to journal values and proves that a stored plan fits its baseline, debt
 * and scope. of() converts without validating, and planFromJson() checks only the JSON, so
 * validate() has to run before the plan is relied on. It rebuilds the expected party from the
 * preimage and compares it whole, then checks the received record by one of two routes, depending
 * on whether the debt carries an evolution.
 */
#include "PrylTradeStorage/values/TradeJournalPlan.hpp"

#include "Platform/UuidText.hpp"
#include "PrylTrade/TradeDeliveryPlanner.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <utility>

namespace pryltradestorage {
namespace {

constexpr std::size_t journalRecordSize = pryltrade::PartyMon::size;
// A trade evolution changes the save in exactly this many places.
constexpr std::size_t evolutionPatchCount = 5;

void requirePlan(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

// Dashes go in before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 digits. The digits
// must stay upper case, since planFromJson() refuses any token that isUppercaseUuid() rejects. A
// byte 0xAB becomes "AB", high half first.
std::string uppercaseUuidText(const prylcore::Uuid& uuid)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[uuid[i] >> 4];
        text += digits[uuid[i] & 0xf];
    }
    return text;
}

// Equal outside the nickname (bytes 8 to 17) and the original trainer's name (bytes 20 to 26).
bool sameRecordBesideNames(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Both ranges include their ends. A difference at byte 17 is ignored, while one at byte 18
        // or 19, between the names, makes the records unequal.
        const bool named = (i >= 8 && i <= 17) || (i >= 20 && i <= 26);
        if (!named && a[i] != b[i])
            return false;
    }
    return true;
}

// The bytes a committed plan delivers for `expected` on the cartridge `romSHA1`: a record holding mail
// arrives with it detached.
std::vector<std::uint8_t> committedReceivedBytes(
    std::span<const std::uint8_t> expected, std::string_view romSHA1)
{
    // Checked before the PartyMon is built, so a record of the wrong length is reported as
    // invalidInput by this code.
    requirePlan(expected.size() == journalRecordSize);
    const auto delivered
        = pryltrade::TradeDeliveryPlanner::committedReceived(pryltrade::PartyMon(expected, romSHA1));
    const auto& bytes = delivered.bytes();
    return { bytes.begin(), bytes.end() };
}

} // namespace

TradeJournalPlan TradeJournalPlan::of(const pryltrade::TradeDeliveryPlan& plan)
{
    // A stored plan replaces the record in an occupied slot. validate() relies on that by
    // requiring the same count before and after, which an appended record would break.
    requirePlan(plan.disposition.kind != pryltrade::TradeDeliveryPlan::Disposition::Kind::append);
    std::optional<std::vector<pryltrade::TradeEvolutionSavePatch>> patches;
    // An empty list is stored as no list at all, because validate() tests for the optional's
    // absence when there is no evolution. An engaged but empty vector would be refused there.
    if (!plan.evolutionSavePatches.empty())
        patches = plan.evolutionSavePatches;
    const auto& receivedBytes = plan.received.bytes();
    return { TradeJournalParty::of(plan.preimage), TradeJournalParty::of(plan.postimage),
        { receivedBytes.begin(), receivedBytes.end() }, plan.disposition.slot,
        uppercaseUuidText(plan.identity.cartridgeToken()), plan.identity.nativeGeneration(),
        plan.identity.romSHA1(), plan.identity.lineage(), plan.tradeID, std::move(patches) };
}

void TradeJournalPlan::validate(
    const TradeJournalBaseline& baseline, const TradeJournalDebt& debt, const TradeJournalScope& scope) const
{
    // Both images are built for their checks alone and then dropped. This comes first because the
    // slot arithmetic below needs a party of full size, and a malformed one leaves with the
    // party's own error instead of invalidInput.
    preimage.image();
    postimage.image();
    requirePlan(romSHA1 == scope.romSHA1);
    requirePlan(lineage == scope.lineage);
    requirePlan(tradeID == debt.tradeID);
    requirePlan(nativeGeneration != 0);
    requirePlan(preimage.bytes == baseline.party.bytes);
    requirePlan(preimage.countByte == baseline.party.countByte);
    requirePlan(postimage.countByte == preimage.countByte);
    requirePlan(slot >= 0 && slot < preimage.countByte);
    requirePlan(received.size() == journalRecordSize);
    // The range checks above keep this inside the party bytes. With 100-byte records slot 2 starts
    // at offset 200 and ends before 300.
    const auto offset = static_cast<std::ptrdiff_t>(slot) * static_cast<std::ptrdiff_t>(journalRecordSize);
    const auto slotStart = preimage.bytes.begin() + offset;
    // The form of std::equal with two end iterators also compares lengths, so a gave record of
    // another size fails instead of being read past its end.
    requirePlan(std::equal(slotStart, slotStart + journalRecordSize, debt.gave.begin(), debt.gave.end()));
    // The preimage with just this slot overwritten must equal the postimage, so a change to any
    // other slot is refused. The copy stays in bounds because the size of received was checked
    // earlier.
    std::vector<std::uint8_t> expectedPostimage = preimage.bytes;
    std::copy(received.begin(), received.end(), expectedPostimage.begin() + offset);
    requirePlan(postimage.bytes == expectedPostimage);
    if (debt.evolution) {
        // With an evolution the service's record decides the outcome, and the names must match
        // too. The digests then bind that authorisation to this incoming record and this save
        // image, so one issued for another trade or an older save does not pass.
        requirePlan(committedReceivedBytes(debt.evolution->received, romSHA1) == received);
        requirePlan(debt.evolution->incomingDigest == JournalCodec::digest(debt.incoming));
        requirePlan(debt.evolution->baselineDigest == baseline.rawImageDigest);
        requirePlan(debt.evolution->romSHA1 == scope.romSHA1);
        // Tests that the list is present before reading its size, as the optional may be empty.
        requirePlan(evolutionSavePatches && evolutionSavePatches->size() == evolutionPatchCount);
        return;
    }
    requirePlan(!evolutionSavePatches);
    // Without an evolution the incoming record itself is the reference, after the same mail
    // handling. Names are exempt, so a received record that differs from it only in the nickname
    // still passes.
    requirePlan(sameRecordBesideNames(received, committedReceivedBytes(debt.incoming, romSHA1)));
}

nlohmann::json toJson(const TradeJournalPlan& plan)
{
    nlohmann::json object { { "preimage", toJson(plan.preimage) }, { "postimage", toJson(plan.postimage) },
        { "received", JournalCodec::base64Json(plan.received) }, { "slot", plan.slot },
        { "cartridgeToken", plan.cartridgeToken }, { "nativeGeneration", plan.nativeGeneration },
        { "romSHA1", plan.romSHA1 }, { "lineage", plan.lineage }, { "tradeID", plan.tradeID } };
    if (plan.evolutionSavePatches)
        object["evolutionSavePatches"] = *plan.evolutionSavePatches;
    return object;
}

TradeJournalPlan planFromJson(JournalObjectReader object)
{
    std::string token = object.text("cartridgeToken");
    if (!platform::isUppercaseUuid(token))
        throw nlohmann::json::other_error::create(501, "cartridgeToken is not a UUID", nullptr);
    std::optional<std::vector<pryltrade::TradeEvolutionSavePatch>> patches;
    if (const std::optional<nlohmann::json> read = object.optionalTree("evolutionSavePatches")) {
        patches = read->get<std::vector<pryltrade::TradeEvolutionSavePatch>>();
        // The patches' reader takes more than their writer writes.
        if (!JournalCodec::sameCanonicalText(*read, nlohmann::json(*patches)))
            throw nlohmann::json::other_error::create(
                501, "evolutionSavePatches are not as written", nullptr);
    }
    std::string lineage = object.text("lineage");
    const auto nativeGeneration = object.integer<std::uint64_t>("nativeGeneration");
    TradeJournalParty postimage = partyFromJson(object.object("postimage"));
    TradeJournalParty preimage = partyFromJson(object.object("preimage"));
    std::vector<std::uint8_t> received = object.bytes("received");
    std::string romSHA1 = object.text("romSHA1");
    const auto slot = object.integer<std::int64_t>("slot");
    std::string tradeID = object.text("tradeID");
    object.end();
    // This list follows the struct's declaration order, not the reading order above. preimage and
    // postimage share a type, so swapping them would compile and exchange the party before the
    // trade with the one after it.
    return { std::move(preimage), std::move(postimage), std::move(received), slot, std::move(token),
        nativeGeneration, std::move(romSHA1), std::move(lineage), std::move(tradeID), std::move(patches) };
}

} // namespace pryltradestorage
