/*
 * Checks the authorization that lets a received party record evolve in a trade. One valid
 * authorization is built to agree with a fixed incoming record and save receipt; the refusal cases
 * each change it and expect validation to fail. It is also written to its wire object and read
 * back, where altered keys or values must be refused. The move choices are tested by themselves as
 * well, both as read from JSON and as made for a request.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceTradeEvolution.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using pryltrade::PartyMon;
using pryltrade::ServiceLedgerTradeError;
using pryltrade::ServiceTradeEvolutionAuthorization;
using pryltrade::TradeEvolutionMoveChoice;
namespace ledgercodec = pryltrade::ServiceLedgerTradeCodec;

// The held item is set to none explicitly, since the cases about a consumed or gained item rely on
// the incoming record holding nothing.
pryltrade::fixtures::MonFields kadabraFields()
{
    pryltrade::fixtures::MonFields fields;
    fields.species = 64;
    fields.heldItem = 0;
    return fields;
}

PartyMon evolutionIncoming()
{
    return pryltrade::fixtures::encryptedMon(kadabraFields());
}

// The incoming record evolved to `species` with `heldItem`, its OT name blanked as the trade leaves it.
std::vector<std::uint8_t> evolvedRecord(std::uint16_t species, std::uint16_t heldItem)
{
    // Starts from the same fields as the incoming record, so the two differ only in species, held
    // item and the name bytes overwritten below.
    auto fields = kadabraFields();
    fields.species = species;
    fields.heldItem = heldItem;
    auto bytes = pryltrade::fixtures::encryptedBytes(fields);
    // The end of the range is exclusive, so this covers the seven bytes 20 to 26. It works on the
    // encoded bytes, not on the fields.
    std::fill(bytes.begin() + 20, bytes.begin() + 27, std::uint8_t { 0xff });
    return { bytes.begin(), bytes.end() };
}

// The ROM hash of a's and the digest of c's are the values a valid authorization has to repeat.
// The digest of e's at the end is a different one, so mixing the two up would make the valid case
// fail.
pryltrade::ServiceSaveReceipt evolutionBaseline()
{
    return { { "account-1", "player-1", std::string(40, 'a'), std::string(32, 'b'), "0123abcd" }, 6,
        std::string(64, 'c'), 12, std::string(32, 'd'), pryltrade::ServiceSavePurpose::onlineCheckpoint,
        std::nullopt, 5, std::string(64, 'e') };
}

// Parentheses give ten bytes of 0xbb; braces would give a vector of two bytes, 10 and 0xbb.
const std::vector<std::uint8_t> evolutionNickname(10, 0xbb);

ServiceTradeEvolutionAuthorization validAuthorization()
{
    ServiceTradeEvolutionAuthorization authorization;
    authorization.rulesDigest = std::string(64, '1');
    authorization.romSHA1 = std::string(40, 'a');
    authorization.baselineDigest = std::string(64, 'c');
    // Digests are computed from the records themselves, so they stay right if the fixtures change.
    authorization.incomingDigest = platform::sha256Hex(evolutionIncoming().bytes());
    authorization.fromSpecies = 64;
    authorization.toSpecies = 65;
    authorization.received = evolvedRecord(65, 0);
    authorization.receivedDigest = platform::sha256Hex(authorization.received);
    authorization.dexSpecies = 65;
    // The two forms a choice can take: move 93 goes to slot 2, while move 100 has no slot.
    authorization.choices = { TradeEvolutionMoveChoice(93, 2), TradeEvolutionMoveChoice(100, std::nullopt) };
    return authorization;
}

// Keeps the digest in step with the record, so a case can alter the record without being refused
// merely for a wrong digest. The hash is taken from the member because the parameter has been
// moved from by then.
void setReceived(ServiceTradeEvolutionAuthorization& authorization, std::vector<std::uint8_t> received)
{
    authorization.received = std::move(received);
    authorization.receivedDigest = platform::sha256Hex(authorization.received);
}

struct AuthorizationCase {
    const char* name;
    std::function<void(ServiceTradeEvolutionAuthorization&)> change;
};

class AuthorizationRefusal : public testing::TestWithParam<AuthorizationCase> { };

TEST(ServiceTradeEvolutionAuthorization, ValidOneReadsBackFromItsWireObject)
{
    const ServiceTradeEvolutionAuthorization authorization = validAuthorization();
    EXPECT_NO_THROW(authorization.validate(evolutionIncoming(), evolutionBaseline(), evolutionNickname));
    // The count of 13 keys catches one that is added or dropped on writing even if the reader
    // would tolerate it.
    const nlohmann::json wire = ledgercodec::evolutionJSON(authorization);
    EXPECT_EQ(wire.size(), 13u);
    EXPECT_EQ(ledgercodec::evolution(wire, evolutionIncoming(), evolutionBaseline(), evolutionNickname),
        authorization);
    // A second pair of conversions, which reads the value back without the incoming record, the
    // receipt or the nickname.
    EXPECT_EQ(pryltrade::authorizationFromJson(pryltrade::toJson(authorization)), authorization);
}

// A bad authorization is reported as an invalid response, whichever field is wrong, whereas bad
// choices in a selection count as an invalid request.
TEST_P(AuthorizationRefusal, IsRefusedAsAnInvalidResponse)
{
    ServiceTradeEvolutionAuthorization authorization = validAuthorization();
    GetParam().change(authorization);
    try {
        authorization.validate(evolutionIncoming(), evolutionBaseline(), evolutionNickname);
        ADD_FAILURE() << "accepted";
    } catch (const ServiceLedgerTradeError& error) {
        EXPECT_EQ(error, ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidResponse));
    }
}

// Cases that alter the record go through setReceived, except the one that tests the digest itself.
// The dex number is tried just outside its range, at 0 and 387, and a move at 355, one above the
// highest accepted elsewhere in these tests.
INSTANTIATE_TEST_SUITE_P(Table, AuthorizationRefusal,
    testing::Values(
        AuthorizationCase { "upperCaseRules", [](auto& a) { a.rulesDigest = std::string(64, 'A'); } },
        AuthorizationCase { "otherRom", [](auto& a) { a.romSHA1 = std::string(40, 'f'); } },
        AuthorizationCase { "otherBaseline", [](auto& a) { a.baselineDigest = std::string(64, 'f'); } },
        AuthorizationCase { "otherIncoming", [](auto& a) { a.incomingDigest = std::string(64, 'f'); } },
        AuthorizationCase { "otherFromSpecies", [](auto& a) { a.fromSpecies = 63; } },
        AuthorizationCase { "sameSpecies",
            [](auto& a) {
                // The record is rebuilt for species 64 too, so it still agrees with toSpecies and
                // the refusal cannot come from a mismatch between them.
                a.toSpecies = 64;
                setReceived(a, evolvedRecord(64, 0));
            } },
        AuthorizationCase { "dexZero", [](auto& a) { a.dexSpecies = 0; } },
        AuthorizationCase { "dexBeyond", [](auto& a) { a.dexSpecies = 387; } },
        AuthorizationCase { "consumedItemNotHeld", [](auto& a) { a.consumedItem = 200; } },
        AuthorizationCase {
            "receivedShort", [](auto& a) { setReceived(a, std::vector<std::uint8_t>(99, 0)); } },
        AuthorizationCase { "receivedDigestWrong", [](auto& a) { a.receivedDigest = std::string(64, 'f'); } },
        AuthorizationCase { "receivedOtherSpecies", [](auto& a) { setReceived(a, evolvedRecord(66, 0)); } },
        AuthorizationCase { "receivedGainsItem", [](auto& a) { setReceived(a, evolvedRecord(65, 12)); } },
        AuthorizationCase { "receivedKeepsOtName",
            [](auto& a) {
                auto bytes = evolvedRecord(65, 0);
                // One name byte that is not 0xff is enough for a refusal.
                bytes[20] = 0xd5;
                setReceived(a, bytes);
            } },
        AuthorizationCase {
            "choiceMoveBeyond", [](auto& a) { a.choices = { TradeEvolutionMoveChoice(355, 0) }; } },
        AuthorizationCase { "seventeenChoices",
            [](auto& a) { a.choices.assign(17, TradeEvolutionMoveChoice(1, std::nullopt)); } }),
    [](const testing::TestParamInfo<AuthorizationCase>& info) { return info.param.name; });

TEST(ServiceTradeEvolutionAuthorization, WireObjectRefusesOtherPolicyDeltaAndKeys)
{
    const nlohmann::json wire = ledgercodec::evolutionJSON(validAuthorization());
    // The policy text and the stat delta must match exactly: both 0 and 2 are refused as deltas.
    // The ROM hash has the right digits but in capitals, so letter case matters on the wire as
    // well.
    const std::vector<std::function<void(nlohmann::json&)>> changes {
        [](auto& o) { o["policy"] = "gen3-trade-evolution-v2"; },
        [](auto& o) { o["evolved_stat_delta"] = 0; },
        [](auto& o) { o["evolved_stat_delta"] = 2; },
        [](auto& o) { o["extra"] = 1; },
        [](auto& o) { o.erase("move_choices"); },
        [](auto& o) { o["rom"] = std::string(40, 'A'); },
        [](auto& o) { o["received_digest"] = std::string(63, 'a'); },
    };
    for (const auto& change : changes) {
        // Copied for each change, so every change is applied alone to a valid object.
        nlohmann::json changed = wire;
        change(changed);
        EXPECT_THROW(
            ledgercodec::evolution(changed, evolutionIncoming(), evolutionBaseline(), evolutionNickname),
            ServiceLedgerTradeError)
            << changed.dump();
    }
}

TEST(ServiceLedgerTradeCodec, MoveChoicesReadOnlyTheWireForm)
{
    // Covers the ends of both ranges: moves 1 and 354, slots 0 and 3, and null for no slot. The
    // order of the array is kept.
    const nlohmann::json choices
        = nlohmann::json::parse(R"([{"move":1,"slot":null},{"move":354,"slot":3},{"move":20,"slot":0}])");
    const std::vector<TradeEvolutionMoveChoice> expected { TradeEvolutionMoveChoice(1, std::nullopt),
        TradeEvolutionMoveChoice(354, 3), TradeEvolutionMoveChoice(20, 0) };
    EXPECT_EQ(ledgercodec::moveChoices(&choices), expected);
    EXPECT_EQ(ledgercodec::moveChoicesJSON(expected), choices);
    const nlohmann::json empty = nlohmann::json::array();
    EXPECT_TRUE(ledgercodec::moveChoices(&empty).empty());
    // A null pointer is refused, whereas an empty array is a valid list without choices.
    EXPECT_THROW(ledgercodec::moveChoices(nullptr), ServiceLedgerTradeError);
    for (const char* text :
        { R"([{"move":1,"slot":4}])", R"([{"move":0,"slot":null}])", R"([{"move":355,"slot":0}])",
            R"([{"move":1}])", R"([{"move":1,"slot":null,"x":0}])", R"([1])", R"({})" }) {
        const nlohmann::json value = nlohmann::json::parse(text);
        EXPECT_THROW(ledgercodec::moveChoices(&value), ServiceLedgerTradeError) << text;
    }
    nlohmann::json seventeen = nlohmann::json::array();
    // Every inner pair begins with a string, so the JSON library turns the braces into an object
    // and not into an array of arrays.
    for (int i = 0; i < 17; ++i)
        seventeen.push_back({ { "move", 1 }, { "slot", nullptr } });
    EXPECT_THROW(ledgercodec::moveChoices(&seventeen), ServiceLedgerTradeError);
}

TEST(ServiceTradeEvolutionSelection, RefusesChoicesBeyondTheWireRulesAsARequestFault)
{
    EXPECT_EQ(
        pryltrade::ServiceTradeEvolutionSelection::make({ TradeEvolutionMoveChoice(354, 1) }).choices.size(),
        1u);
    // The first list is too long though its choices are valid; the second has one choice whose
    // move is out of range.
    for (const auto& choices : { std::vector<TradeEvolutionMoveChoice>(17, TradeEvolutionMoveChoice(1, 0)),
             std::vector<TradeEvolutionMoveChoice> { TradeEvolutionMoveChoice(355, std::nullopt) } }) {
        try {
            pryltrade::ServiceTradeEvolutionSelection::make(choices);
            ADD_FAILURE() << "accepted";
        } catch (const ServiceLedgerTradeError& error) {
            EXPECT_EQ(error.errorCase(), ServiceLedgerTradeError::Case::invalidRequest);
        }
    }
}

} // namespace
