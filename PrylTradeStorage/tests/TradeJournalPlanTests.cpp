/*
 * Tests the rules that tie a delivery plan to its baseline, debt and scope, and the conversions of
 * plans and debts from planner objects and through JSON. The rule tests start from fixtures that
 * agree with one another, change one aspect and look at the verdict. The fixtures repeat the same
 * records, slot, trade ID and ROM values, so a change to one of them has to be matched in the
 * others. Evolution and mail cases build on the same plan and replace the received record in both
 * the plan and its postimage.
 */
#include "PrylTrade/TradeDeliveryError.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalPlan.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

namespace {

using pryltradestorage::TradeJournalDebt;
using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalPlan;
using PlanBytes = std::vector<std::uint8_t>;

// Counted from zero: the slot covers bytes 100 to 199 of a party, where the baseline holds record
// 0x22, the one the debt says was given.
constexpr std::size_t planSlot = 1;

// Record `seed` of a test party: 100 bytes that differ from every other seed's in every byte.
PlanBytes planRecord(std::uint8_t seed)
{
    return PlanBytes(100, seed);
}

PlanBytes partyOf(std::initializer_list<std::uint8_t> seeds)
{
    // Room for six records of 100 bytes. Three seeds fill bytes 0 to 299, and the slots after them
    // stay zero.
    PlanBytes party(600, 0);
    std::size_t slot = 0;
    for (const std::uint8_t seed : seeds) {
        const PlanBytes record = planRecord(seed);
        std::copy(record.begin(), record.end(), party.begin() + static_cast<std::ptrdiff_t>(slot++ * 100));
    }
    return party;
}

// Overwrites the two ranges in which a received record may differ from the incoming one: the
// nickname at bytes 8 to 17 and the trainer name at 20 to 26. Bytes 18 and 19 between them are
// left alone because they must match.
PlanBytes namedDifferently(PlanBytes record)
{
    for (std::size_t i = 8; i <= 17; ++i)
        record[i] = 0x80;
    for (std::size_t i = 20; i <= 26; ++i)
        record[i] = 0xff;
    return record;
}

pryltradestorage::TradeJournalBaseline planBaseline()
{
    // The digest is a fixed text and is not computed from the party. `evolvingPlan` copies it into
    // the authorization, so the two agree whatever the text is.
    pryltradestorage::TradeJournalBaseline baseline;
    baseline.rawImageDigest = std::string(64, '3');
    baseline.party = { partyOf({ 0x11, 0x22, 0x33 }), 3 };
    return baseline;
}

TradeJournalDebt planDebt()
{
    // The trade ID of 32 'f' is the same as the plan's, and the given record 0x22 is the one in
    // the baseline's slot 1. Changing either here alone makes the valid plan fail.
    return { std::string(32, 'e'), std::string(32, 'f'), planRecord(0x44), planRecord(0x22), 9,
        std::nullopt };
}

TradeJournalPlan validPlan()
{
    // The received record is the debt's incoming 0x44 with both names changed, so even the plain
    // valid case relies on names being left out of the comparison.
    const PlanBytes received = namedDifferently(planRecord(0x44));
    PlanBytes post = partyOf({ 0x11, 0x22, 0x33 });
    // The postimage is the preimage with only this slot replaced; a change in another slot, or in
    // the count, is refused.
    std::copy(received.begin(), received.end(), post.begin() + planSlot * 100);
    const auto scope = journaltests::sampleScope();
    return { { partyOf({ 0x11, 0x22, 0x33 }), 3 }, { post, 3 }, received, planSlot,
        "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", 7, scope.romSHA1, scope.lineage, std::string(32, 'f'),
        std::nullopt };
}

std::vector<pryltrade::TradeEvolutionSavePatch> patches(std::size_t count)
{
    // Identical patches are enough here, since the rows differ only in how many there are: five
    // are accepted with an evolution, four and six are not.
    return std::vector<pryltrade::TradeEvolutionSavePatch>(
        count, pryltrade::TradeEvolutionSavePatch(1, 16, { 1 }, { 2 }, std::nullopt));
}

// The plan and debt of an authorised evolution of the incoming record.
std::pair<TradeJournalPlan, TradeJournalDebt> evolvingPlan()
{
    TradeJournalPlan plan = validPlan();
    TradeJournalDebt debt = planDebt();
    // Record 0x55 differs from the incoming 0x44 in every byte, not just in the names. It is
    // accepted because the authorization below names it as the received record.
    plan.received = planRecord(0x55);
    // The slot in the postimage has to follow the received record, or the plan would contradict
    // itself before any evolution rule mattered.
    std::copy(plan.received.begin(), plan.received.end(), plan.postimage.bytes.begin() + planSlot * 100);
    plan.evolutionSavePatches = patches(5);
    pryltrade::ServiceTradeEvolutionAuthorization evolution;
    evolution.received = plan.received;
    // The authorization is bound to the incoming record by digest, and to the baseline and the ROM
    // by the two values set after it. The rows for another incoming, baseline or ROM each break
    // one of these ties.
    evolution.incomingDigest = pryltradestorage::JournalCodec::digest(debt.incoming);
    evolution.baselineDigest = planBaseline().rawImageDigest;
    evolution.romSHA1 = journaltests::sampleScope().romSHA1;
    debt.evolution = evolution;
    return { plan, debt };
}

struct PlanCase {
    const char* name;
    // Edits the plan and debt in place. They are built anew for each row, so no row sees another's
    // changes.
    std::function<void(TradeJournalPlan&, TradeJournalDebt&)> change;
    bool valid;
};

class PlanRules : public testing::TestWithParam<PlanCase> { };

TEST_P(PlanRules, AcceptOnlyAPlanThatFitsTheBaselineAndTheDebt)
{
    TradeJournalPlan plan = validPlan();
    TradeJournalDebt debt = planDebt();
    GetParam().change(plan, debt);
    // The baseline and the scope are not handed to `change`, so a row can only move the plan or
    // the debt away from them.
    const auto check = [&] { plan.validate(planBaseline(), debt, journaltests::sampleScope()); };
    if (GetParam().valid) {
        EXPECT_NO_THROW(check());
        return;
    }
    EXPECT_EQ(journaltests::journalErrorOf(check).errorCase(), TradeJournalError::Case::invalidInput);
}

// Flips the same bit in the received record and in its copy in the postimage, so those two still
// agree and only the comparison with the debt's incoming record is tested. Offset 18 changes bytes
// 18 and 118 from 0x44 to 0x45, which is refused; offset 8 turns 0x80 into 0x81 within the
// nickname, which is accepted.
void flipReceivedByte(TradeJournalPlan& plan, std::size_t offset)
{
    plan.received[offset] ^= 0x01;
    plan.postimage.bytes[planSlot * 100 + offset] ^= 0x01;
}

// The party counts three records, so slot 3 is refused although its bytes lie inside the 600-byte
// image.
INSTANTIATE_TEST_SUITE_P(Table, PlanRules,
    testing::Values(PlanCase { "valid", [](auto&, auto&) {}, true },
        PlanCase { "otherRom", [](auto& p, auto&) { p.romSHA1 = std::string(40, 'c'); }, false },
        PlanCase { "otherLineage", [](auto& p, auto&) { p.lineage = "89abcdef"; }, false },
        PlanCase { "otherTrade", [](auto& p, auto&) { p.tradeID = std::string(32, '0'); }, false },
        PlanCase { "generationZero", [](auto& p, auto&) { p.nativeGeneration = 0; }, false },
        PlanCase { "preimageNotTheBaselines",
            [](auto& p, auto&) {
                // Byte 599 is the last of the unused sixth slot. Changing it in both images keeps
                // them consistent with each other, which leaves the difference from the baseline
                // as the only fault.
                p.preimage.bytes[599] = 1;
                p.postimage.bytes[599] = 1;
            },
            false },
        PlanCase { "countNotTheBaselines",
            [](auto& p, auto&) {
                // Both counts move from 3 to 4 together, so this row tests the baseline's count,
                // while the row where only the postimage grows tests the two images against each
                // other.
                p.preimage.countByte = 4;
                p.postimage.countByte = 4;
            },
            false },
        PlanCase { "postimageCountGrows", [](auto& p, auto&) { p.postimage.countByte = 4; }, false },
        PlanCase { "slotAtTheCount", [](auto& p, auto&) { p.slot = 3; }, false },
        PlanCase { "negativeSlot", [](auto& p, auto&) { p.slot = -1; }, false },
        PlanCase { "givenNotInTheSlot", [](auto&, auto& d) { d.gave = planRecord(0x33); }, false },
        PlanCase { "postimageChangedElsewhere", [](auto& p, auto&) { p.postimage.bytes[0] ^= 1; }, false },
        PlanCase { "receivedShort", [](auto& p, auto&) { p.received.pop_back(); }, false },
        PlanCase { "receivedDiffersInTheNickname", [](auto& p, auto&) { flipReceivedByte(p, 8); }, true },
        PlanCase {
            "receivedDiffersAtTheNicknamesEnd", [](auto& p, auto&) { flipReceivedByte(p, 17); }, true },
        PlanCase { "receivedDiffersInTheTrainerName", [](auto& p, auto&) { flipReceivedByte(p, 26); }, true },
        PlanCase { "receivedDiffersAtByte18", [](auto& p, auto&) { flipReceivedByte(p, 18); }, false },
        PlanCase { "receivedDiffersAtByte19", [](auto& p, auto&) { flipReceivedByte(p, 19); }, false },
        PlanCase { "receivedDiffersAtByte27", [](auto& p, auto&) { flipReceivedByte(p, 27); }, false },
        PlanCase { "emptyPatchesWithoutEvolution",
            [](auto& p, auto&) {
                // An empty list is not the same as no list: without an evolution the optional
                // itself must be unset.
                p.evolutionSavePatches = std::vector<pryltrade::TradeEvolutionSavePatch> {};
            },
            false },
        PlanCase {
            "evolutionWithFivePatches", [](auto& p, auto& d) { std::tie(p, d) = evolvingPlan(); }, true },
        PlanCase { "evolutionWithFourPatches",
            [](auto& p, auto& d) {
                // What `evolvingPlan` returns is valid, as the row with five patches shows, so the
                // line after this is the row's only fault.
                std::tie(p, d) = evolvingPlan();
                p.evolutionSavePatches = patches(4);
            },
            false },
        PlanCase { "evolutionWithSixPatches",
            [](auto& p, auto& d) {
                std::tie(p, d) = evolvingPlan();
                p.evolutionSavePatches = patches(6);
            },
            false },
        PlanCase { "evolutionWithoutPatches",
            [](auto& p, auto& d) {
                std::tie(p, d) = evolvingPlan();
                // The debt still carries its authorization, so leaving out the patches is refused
                // just as a wrong number of them is.
                p.evolutionSavePatches.reset();
            },
            false },
        PlanCase { "evolutionOfAnotherIncoming",
            [](auto& p, auto& d) {
                std::tie(p, d) = evolvingPlan();
                d.evolution->incomingDigest = pryltradestorage::JournalCodec::digest(planRecord(0x66));
            },
            false },
        PlanCase { "evolutionOfAnotherBaseline",
            [](auto& p, auto& d) {
                std::tie(p, d) = evolvingPlan();
                d.evolution->baselineDigest = std::string(64, '4');
            },
            false },
        PlanCase { "evolutionOfAnotherRom",
            [](auto& p, auto& d) {
                std::tie(p, d) = evolvingPlan();
                d.evolution->romSHA1 = std::string(40, 'c');
            },
            false },
        PlanCase { "evolutionReceivingAnotherRecord",
            [](auto& p, auto& d) {
                std::tie(p, d) = evolvingPlan();
                // The plan and its postimage keep 0x55 while the authorization now names 0x66.
                d.evolution->received = planRecord(0x66);
            },
            false }),
    [](const testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

// A committed trade delivers a Pokémon holding mail with the mail detached: that record fits the debt, the
// record as it came or with only its mail byte cleared does not.
TEST(TradeJournalPlan, AcceptsTheIncomingRecordHoldingMailOnlyWithItDetached)
{
    const auto incoming = pryltrade::fixtures::encryptedMon({ .heldItem = 121, .mail = 0 });
    const auto detachedBytes = incoming.mailDetached().bytes();
    auto mailByteCleared = incoming.bytes();
    // Only this byte changes. As this record is refused and the detached one accepted, detaching
    // mail must alter more than byte 85.
    mailByteCleared[85] = 0xFF;
    const struct {
        const char* name;
        pryltrade::PartyMon::Bytes received;
        bool valid;
    } cases[] { { "detached", detachedBytes, true }, { "as it came", incoming.bytes(), false },
        { "mail byte cleared", mailByteCleared, false } };
    for (const auto& candidate : cases) {
        SCOPED_TRACE(candidate.name);
        TradeJournalPlan plan = validPlan();
        TradeJournalDebt debt = planDebt();
        // The debt holds the record as it came, mail included, in all three cases; only the
        // received side varies.
        debt.incoming.assign(incoming.bytes().begin(), incoming.bytes().end());
        // Both names are overwritten in every case, so the verdicts rest on the other bytes, and
        // the accepted one shows that names may also differ once mail is detached.
        plan.received = namedDifferently({ candidate.received.begin(), candidate.received.end() });
        std::copy(plan.received.begin(), plan.received.end(), plan.postimage.bytes.begin() + planSlot * 100);
        const auto check = [&] { plan.validate(planBaseline(), debt, journaltests::sampleScope()); };
        if (candidate.valid)
            EXPECT_NO_THROW(check());
        else
            EXPECT_EQ(journaltests::journalErrorOf(check).errorCase(), TradeJournalError::Case::invalidInput);
    }
}

TEST(TradeJournalPlan, PartyImageErrorsPassThroughUnchanged)
{
    TradeJournalPlan plan = validPlan();
    // Leaves 599 bytes. A malformed image is reported as a `TradeDeliveryError` and not turned
    // into the journal's `invalidInput`.
    plan.preimage.bytes.pop_back();
    EXPECT_THROW(
        {
            try {
                plan.validate(planBaseline(), planDebt(), journaltests::sampleScope());
            } catch (const pryltrade::TradeDeliveryError& error) {
                EXPECT_EQ(error.errorCase(), pryltrade::TradeDeliveryError::Case::invalidPartySize);
                // Thrown again so that the surrounding `EXPECT_THROW` sees it; the handler only
                // adds the check of the error case.
                throw;
            }
        },
        pryltrade::TradeDeliveryError);
    plan = validPlan();
    // One more than the six records an image has room for.
    plan.postimage.countByte = 7;
    try {
        plan.validate(planBaseline(), planDebt(), journaltests::sampleScope());
        ADD_FAILURE() << "accepted";
    } catch (const pryltrade::TradeDeliveryError& error) {
        EXPECT_EQ(error.errorCase(), pryltrade::TradeDeliveryError::Case::invalidPartyCount);
    }
}

pryltrade::TradeDeliveryPlan plannerResult(pryltrade::TradeDeliveryPlan::Disposition::Kind kind)
{
    const auto scope = journaltests::sampleScope();
    // The same party serves as preimage and postimage, and its slot 2 already holds the received
    // record 0x33, so one result suits both a replacement and a record already present.
    const pryltrade::TradePartyImage party(partyOf({ 0x11, 0x22, 0x33 }), 3);
    prylcore::Uuid token {};
    // Only the first and last bytes are set, so the expected text
    // "AB000000-0000-0000-0000-000000000001" shows the byte order, the grouping and the upper
    // case.
    token[0] = 0xab;
    token[15] = 0x01;
    return { std::string(32, 'f'), pryltrade::TradeDeliveryIdentity(scope.romSHA1, scope.lineage, token, 7),
        party, party, { kind, 2 }, pryltrade::PartyMon(planRecord(0x33)), {} };
}

TEST(TradeJournalPlan, ConvertsAPlannerResultButNotAnAppend)
{
    using Kind = pryltrade::TradeDeliveryPlan::Disposition::Kind;
    const TradeJournalPlan plan = TradeJournalPlan::of(plannerResult(Kind::replace));
    EXPECT_EQ(plan.slot, 2);
    EXPECT_EQ(plan.cartridgeToken, "AB000000-0000-0000-0000-000000000001");
    EXPECT_EQ(plan.nativeGeneration, 7u);
    EXPECT_EQ(plan.received, planRecord(0x33));
    EXPECT_FALSE(plan.evolutionSavePatches);
    const nlohmann::json json = pryltradestorage::toJson(plan);
    // Without patches the key is left out altogether, and reading such JSON has to give an equal
    // plan.
    EXPECT_FALSE(json.contains("evolutionSavePatches"));
    EXPECT_EQ(pryltradestorage::planFromJson(json), plan);
    // A record already present keeps its slot just as a replacement does. An append is the one
    // kind tested here that does not convert.
    EXPECT_EQ(TradeJournalPlan::of(plannerResult(Kind::alreadyPresent)).slot, 2);
    EXPECT_EQ(
        journaltests::journalErrorOf([] { TradeJournalPlan::of(plannerResult(Kind::append)); }).errorCase(),
        TradeJournalError::Case::invalidInput);

    // The round trip above had no patches, so this one covers how the patches themselves are
    // written and read.
    auto withPatches = plannerResult(Kind::replace);
    withPatches.evolutionSavePatches = patches(5);
    const TradeJournalPlan patched = TradeJournalPlan::of(withPatches);
    EXPECT_EQ(pryltradestorage::planFromJson(pryltradestorage::toJson(patched)), patched);
}

TEST(TradeJournalDebt, KeepsTheRecordsBytesAndChecksIdsAndLengths)
{
    const pryltrade::PartyMon incoming(planRecord(0x44));
    const pryltrade::PartyMon gave(planRecord(0x22));
    const TradeJournalDebt debt
        = TradeJournalDebt::make(std::string(32, 'e'), std::string(32, 'f'), incoming, gave, 0, std::nullopt);
    // Built field by field from raw bytes, so equality shows that `make` stored both records
    // unchanged and did not mix up incoming and given.
    const TradeJournalDebt expected { std::string(32, 'e'), std::string(32, 'f'), planRecord(0x44),
        planRecord(0x22), 0, std::nullopt };
    EXPECT_EQ(debt, expected);
    EXPECT_EQ(pryltradestorage::debtFromJson(pryltradestorage::toJson(debt)), debt);
    EXPECT_FALSE(pryltradestorage::toJson(debt).contains("evolution"));
    auto [plan, evolving] = evolvingPlan();
    EXPECT_EQ(pryltradestorage::debtFromJson(pryltradestorage::toJson(evolving)), evolving);

    // Each entry breaks one rule: IDs are 32 lower-case characters, and records are exactly 100
    // bytes, so 101 and 99 both fail.
    const std::vector<std::function<void(TradeJournalDebt&)>> breaks {
        [](auto& d) { d.requestID = std::string(32, 'E'); },
        [](auto& d) { d.requestID = std::string(31, 'e'); },
        [](auto& d) { d.tradeID = std::string(33, 'f'); },
        [](auto& d) { d.incoming.push_back(0); },
        [](auto& d) { d.gave.pop_back(); },
    };
    for (const auto& change : breaks) {
        // A new copy for each entry, so that one break cannot hide whether the next is detected.
        TradeJournalDebt broken = debt;
        change(broken);
        EXPECT_EQ(journaltests::journalErrorOf([&] { broken.validate(); }).errorCase(),
            TradeJournalError::Case::invalidInput);
    }
}

} // namespace
