/*
 * Checks how a ledger trade mutation becomes its canonical body and its stored form, and which
 * inputs are refused on the way. Valid mutations are encoded, compared with the expected member
 * names, stored and restored. Invalid ones can still be built, but must throw once their body is
 * asked for. A third table edits the stored text of a valid cancel and expects restore to refuse
 * the result. The tables hold builders rather than finished mutations, so each test makes its own
 * value from the shared fixtures. Two single tests cover an abort's link to its original and the
 * record a debt expects.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

namespace lf = pryltrade::ledgerfixtures;
using pryltrade::ServiceLedgerTradeError;
using pryltrade::ServiceLedgerTradeKind;
using Mutation = pryltrade::ServiceLedgerTradeMutation;

// One choice fills the optional second part and the other leaves it empty, so a single body has to
// encode both forms.
pryltrade::ServiceTradeEvolutionSelection twoChoices()
{
    return pryltrade::ServiceTradeEvolutionSelection::make({ pryltrade::TradeEvolutionMoveChoice(93, 1),
        pryltrade::TradeEvolutionMoveChoice(100, std::nullopt) });
}

// Sets the optional parts of a reserve together. The preparation and the choices add preparation,
// evolution_policy and move_choices to the plain reserve's body names; the translation adds no
// name there.
Mutation reserveWithEverything()
{
    auto quote = lf::quote();
    quote.preparationID = std::string(32, '7');
    quote.translation
        = pryltrade::ServiceLedgerTradeTranslation::make("kanto", "kanto-radical", { "Names are kept." });
    return Mutation::Reserve { quote, lf::operationID('1'), twoChoices() };
}

// The policy on the request and the selection belong together: the same accept without the policy
// is refused in acceptEvolutionWithoutPolicy. The selection is empty but present, which still puts
// evolution_policy and move_choices in the body.
Mutation acceptWithEvolution()
{
    auto request = lf::request();
    request.evolutionPolicy = std::string(pryltrade::ServiceTradeEvolutionAuthorization::policy);
    return Mutation::Accept { request, lf::operationID('2'), pryltrade::ServiceTradeEvolutionSelection {} };
}

// An image must be exactly 131072 bytes, as the refusal rows for 131071 and 131073 show. The fill
// byte 0xfb is chosen to matter: its Base64 contains slashes, which the abort test relies on.
Mutation deliverMutation()
{
    return Mutation::Deliver { lf::debt(), std::vector<std::uint8_t>(131072, 0xfb), lf::operationID('4') };
}

// The operation identifier has to differ from the receipt's transaction identifier;
// collectOwnTransaction makes the two equal and is refused.
Mutation collectMutation()
{
    return Mutation::Collect { lf::debt(), lf::deliveryReceipt(), lf::operationID('5') };
}

struct MutationCase {
    const char* name;
    // Called inside the running test, so an exception while building fails that row alone.
    std::function<Mutation()> make;
    ServiceLedgerTradeKind kind;
    // Must be listed in ascending order, because it is compared as a sequence with the sorted
    // result of keysOf.
    std::vector<std::string> bodyKeys;
};

class MutationPersistence : public testing::TestWithParam<MutationCase> { };

// nlohmann::json keeps object members sorted by name, so the result is in ascending order whatever
// order the text had. It therefore proves which members exist, not how the encoded bytes arrange
// them.
std::vector<std::string> keysOf(const nlohmann::json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// Takes each row from mutation to body, to stored bytes and back. The body checks tie action,
// operation and player to the mutation's own accessors, so a member holding the wrong value fails
// even when the names are right.
TEST_P(MutationPersistence, BodyHasTheKindsMembersAndTheStoredFormRestoresExactly)
{
    const Mutation mutation = GetParam().make();
    EXPECT_EQ(mutation.kind(), GetParam().kind);
    const auto body = mutation.canonicalBody();
    const nlohmann::json bodyObject = pryltrade::ServiceLedgerTradeJSON::object(body, 180224);
    EXPECT_EQ(keysOf(bodyObject), GetParam().bodyKeys);
    EXPECT_EQ(bodyObject.at("action"), std::string(pryltrade::rawValue(GetParam().kind)));
    EXPECT_EQ(bodyObject.at("operation"), mutation.operationID());
    EXPECT_EQ(bodyObject.at("player"), mutation.scope().playerID);

    const auto stored = mutation.persistenceData();
    const Mutation restored = Mutation::restore(stored);
    EXPECT_EQ(restored, mutation);
    // Storing the restored mutation must give the same bytes again, which catches a loss that
    // comparing the two objects might not show.
    EXPECT_EQ(restored.persistenceData(), stored);
    const std::string storedText(stored.begin(), stored.end());
    // The body sits in the stored text byte for byte, as a nested object and not as an escaped
    // string, with the context after it. Any change of spacing or member order between the two
    // encodings fails here.
    EXPECT_TRUE(
        storedText.starts_with("{\"body\":" + std::string(body.begin(), body.end()) + ",\"context\":"));
}

// The names of a reserve that has neither a preparation nor an evolution selection, sorted to
// match keysOf.
const std::vector<std::string> plainReserveKeys { "account", "action", "campaign", "digest", "lineage",
    "operation", "peer", "peer_campaign", "peer_digest", "peer_lineage", "peer_revision", "peer_slot",
    "player", "revision", "rom", "slot" };

// Each row's name becomes part of the gtest name, so it must be unique within the table and use
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, MutationPersistence,
    testing::Values(
        MutationCase { "plainReserve",
            [] {
                return Mutation(Mutation::Reserve { lf::quote(), lf::operationID('1'), std::nullopt });
            },
            ServiceLedgerTradeKind::reserve, plainReserveKeys },
        MutationCase { "reserveWithEverything", reserveWithEverything, ServiceLedgerTradeKind::reserve,
            { "account", "action", "campaign", "digest", "evolution_policy", "lineage", "move_choices",
                "operation", "peer", "peer_campaign", "peer_digest", "peer_lineage", "peer_revision",
                "peer_slot", "player", "preparation", "revision", "rom", "slot" } },
        MutationCase { "plainAccept",
            [] {
                // No selection at all leaves evolution_policy and move_choices out of the body,
                // whereas the empty selection in the next row brings both in.
                return Mutation(Mutation::Accept { lf::request(), lf::operationID('2'), std::nullopt });
            },
            ServiceLedgerTradeKind::accept,
            { "account", "action", "campaign", "lineage", "operation", "player", "request", "rom" } },
        MutationCase { "acceptWithNoChoices", acceptWithEvolution, ServiceLedgerTradeKind::accept,
            { "account", "action", "campaign", "evolution_policy", "lineage", "move_choices", "operation",
                "player", "request", "rom" } },
        MutationCase { "cancelByRequester",
            [] {
                // Either side of a request may cancel it. This row and the next pass different
                // scopes but expect the same member names.
                return Mutation(
                    Mutation::Cancel { lf::request(), lf::request().from.scope, lf::operationID('3') });
            },
            ServiceLedgerTradeKind::cancel,
            { "account", "action", "campaign", "lineage", "operation", "player", "request", "rom" } },
        MutationCase { "cancelByRecipient",
            [] {
                return Mutation(
                    Mutation::Cancel { lf::request(), lf::request().to.scope, lf::operationID('3') });
            },
            ServiceLedgerTradeKind::cancel,
            { "account", "action", "campaign", "lineage", "operation", "player", "request", "rom" } },
        MutationCase { "deliver", deliverMutation, ServiceLedgerTradeKind::deliver,
            { "account", "action", "campaign", "digest", "image", "lineage", "operation", "player",
                "revision", "rom", "trade" } },
        MutationCase { "collect", collectMutation, ServiceLedgerTradeKind::collect,
            { "account", "action", "campaign", "lineage", "operation", "player", "receipt_operation", "rom",
                "trade" } },
        MutationCase { "abortOfDeliver",
            [] { return Mutation::abort(deliverMutation(), lf::operationID('6')); },
            ServiceLedgerTradeKind::abort,
            { "account", "action", "campaign", "intent_digest", "lineage", "operation", "player", "rom",
                "target_operation" } },
        MutationCase { "abortOfReserve",
            [] { return Mutation::abort(reserveWithEverything(), lf::operationID('6')); },
            ServiceLedgerTradeKind::abort,
            { "account", "action", "campaign", "intent_digest", "lineage", "operation", "player", "rom",
                "target_operation" } }),
    [](const testing::TestParamInfo<MutationCase>& info) { return info.param.name; });

// An abort does not carry the mutation it stops. It takes over that mutation's scope and points to
// it by identifier and digest, here deliver operation 4 stopped by abort operation 6.
TEST(ServiceLedgerTradeMutation, AbortNamesItsOriginalByIdAndBodyDigest)
{
    const Mutation original = deliverMutation();
    const Mutation abort = Mutation::abort(original, lf::operationID('6'));
    EXPECT_EQ(abort.operationID(), lf::operationID('6'));
    EXPECT_EQ(abort.scope(), original.scope());
    const auto body = abort.canonicalBody();
    const nlohmann::json object = pryltrade::ServiceLedgerTradeJSON::object(body, 180224);
    EXPECT_EQ(object.at("target_operation"), original.operationID());
    // The digest is taken over the canonical body, not the stored form, so any change to how a
    // body is encoded also changes the digest that an abort sends.
    EXPECT_EQ(object.at("intent_digest"), platform::sha256Hex(original.canonicalBody()));
    // The image's Base64 keeps its slashes unescaped.
    const auto deliverBody = original.canonicalBody();
    const std::string deliverText(deliverBody.begin(), deliverBody.end());
    // Three 0xfb bytes encode as "+/v7", so slashes are certain to occur. Without this check the
    // next one could pass on a text that has none.
    EXPECT_NE(deliverText.find("+/"), std::string::npos);
    EXPECT_EQ(deliverText.find("\\/"), std::string::npos);
}

struct BodyRefusalCase {
    const char* name;
    std::function<Mutation()> make;
};

class MutationBodyRefusal : public testing::TestWithParam<BodyRefusalCase> { };

// The mutation is built outside the try block, so building it must succeed and the refusal has to
// come from encoding.
TEST_P(MutationBodyRefusal, IsAnInvalidRequest)
{
    const Mutation mutation = GetParam().make();
    try {
        mutation.canonicalBody();
        // Records the failure without leaving the test, so the check on the stored form below
        // still runs.
        ADD_FAILURE() << "encoded";
    } catch (const ServiceLedgerTradeError& error) {
        EXPECT_EQ(error, ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidRequest));
    }
    // Storing has to refuse as well, or a mutation without a valid body could be kept and read
    // back later. Only the error's type is checked here.
    EXPECT_THROW(mutation.persistenceData(), ServiceLedgerTradeError);
}

// Derives a row from a valid mutation by altering one alternative of its variant and wrapping it
// again. Case must be named by the caller and must match what base builds, otherwise std::get
// throws std::bad_variant_access when the test runs.
template <typename Case, typename Change>
std::function<Mutation()> changedCase(std::function<Mutation()> base, Change change)
{
    // Captures by copy, because base and change are parameters that are gone by the time the
    // returned function is called.
    return [=] {
        Case value = std::get<Case>(base().value());
        change(value);
        return Mutation(value);
    };
}

// This and plainCancel build mutations that the first table accepts, so a refusal in the rows
// below comes from what the row changes.
const std::function<Mutation()> plainReserve = [] {
    return Mutation(Mutation::Reserve { lf::quote(), lf::operationID('1'), std::nullopt });
};
const std::function<Mutation()> plainCancel = [] {
    return Mutation(Mutation::Cancel { lf::request(), lf::request().from.scope, lf::operationID('3') });
};

// Rows sit just outside a limit where there is one. An operation identifier has 32 characters, so
// 31 and 33 fail, as does one of the right length that ends in an upper-case A.
INSTANTIATE_TEST_SUITE_P(Table, MutationBodyRefusal,
    testing::Values(BodyRefusalCase { "upperCaseOperation",
                        changedCase<Mutation::Reserve>(
                            plainReserve, [](auto& r) { r.operationID = std::string(31, '1') + "A"; }) },
        BodyRefusalCase { "shortOperation",
            changedCase<Mutation::Reserve>(
                plainReserve, [](auto& r) { r.operationID = std::string(31, '1'); }) },
        BodyRefusalCase { "longOperation",
            changedCase<Mutation::Reserve>(
                plainReserve, [](auto& r) { r.operationID = std::string(33, '1'); }) },
        BodyRefusalCase { "reserveSlotSix",
            changedCase<Mutation::Reserve>(plainReserve, [](auto& r) { r.quote.slot = 6; }) },
        BodyRefusalCase { "reserveWithoutPeerPair",
            changedCase<Mutation::Reserve>(
                plainReserve, [](auto& r) { r.quote.peer.scope.accountID = "account-a"; }) },
        BodyRefusalCase { "reserveEvolutionOnEmerald",
            changedCase<Mutation::Reserve>(plainReserve,
                [](auto& r) {
                    // Both sides move to the same ROM so that they agree with each other, which
                    // leaves the evolution selection as the reason for refusal. Even an empty
                    // selection counts.
                    r.quote.baseline.scope.romSHA1 = std::string(pryltrade::ServiceLedgerTradeROMs::emerald);
                    r.quote.peer.scope.romSHA1 = std::string(pryltrade::ServiceLedgerTradeROMs::emerald);
                    r.evolution = pryltrade::ServiceTradeEvolutionSelection {};
                }) },
        BodyRefusalCase { "acceptEvolutionWithoutPolicy",
            [] {
                return Mutation(Mutation::Accept {
                    lf::request(), lf::operationID('2'), pryltrade::ServiceTradeEvolutionSelection {} });
            } },
        BodyRefusalCase { "cancelByStranger",
            changedCase<Mutation::Cancel>(plainCancel, [](auto& c) { c.scope.playerID = "player-c"; }) },
        BodyRefusalCase { "requestExpiresZero",
            changedCase<Mutation::Cancel>(plainCancel, [](auto& c) { c.request.expires = 0; }) },
        BodyRefusalCase { "deliverShortImage",
            changedCase<Mutation::Deliver>(deliverMutation, [](auto& d) { d.image.resize(131071); }) },
        BodyRefusalCase { "deliverLongImage",
            changedCase<Mutation::Deliver>(deliverMutation, [](auto& d) { d.image.resize(131073); }) },
        BodyRefusalCase { "deliverAtLargestRevision",
            changedCase<Mutation::Deliver>(deliverMutation,
                [](auto& d) {
                    // The base stays one below the revision, so the pair is still consecutive.
                    // What is refused is the revision itself: at 9223372036854775807 a signed
                    // 64-bit value has no successor.
                    d.debt.baseline.revision = std::numeric_limits<std::int64_t>::max();
                    d.debt.baseline.baseRevision = std::numeric_limits<std::int64_t>::max() - 1;
                }) },
        BodyRefusalCase { "collectOwnTransaction",
            changedCase<Mutation::Collect>(
                collectMutation, [](auto& c) { c.operationID = c.receipt.transactionID; }) },
        BodyRefusalCase { "collectCheckpointReceipt",
            changedCase<Mutation::Collect>(collectMutation,
                [](auto& c) {
                    // Purpose and trade change together, so the receipt is that of a checkpoint
                    // and not a delivery that has lost its trade.
                    c.receipt.purpose = pryltrade::ServiceSavePurpose::onlineCheckpoint;
                    c.receipt.tradeID.reset();
                }) },
        BodyRefusalCase { "collectSkippingRevision",
            changedCase<Mutation::Collect>(collectMutation,
                [](auto& c) {
                    // Going from 7 to 8 is still a single step, so the receipt agrees with itself
                    // and the refusal has to come from comparing it with the debt.
                    c.receipt.revision = 8;
                    c.receipt.baseRevision = 7;
                }) },
        BodyRefusalCase { "abortOfAbort",
            [] {
                // The outer abort has its own identifier, 7, so it cannot be refused for sharing
                // one with its target. That clash is the subject of the next row, where the abort
                // reuses the deliver's 4.
                return Mutation::abort(
                    Mutation::abort(deliverMutation(), lf::operationID('6')), lf::operationID('7'));
            } },
        BodyRefusalCase {
            "abortWithOriginalsId", [] { return Mutation::abort(deliverMutation(), lf::operationID('4')); } },
        BodyRefusalCase { "abortOfBrokenOriginal",
            [] {
                // An original with an empty image has no valid body and so nothing to take a
                // digest of. Building the abort must still succeed; encoding it is what throws.
                auto broken = std::get<Mutation::Deliver>(deliverMutation().value());
                broken.image.clear();
                return Mutation::abort(Mutation(broken), lf::operationID('6'));
            } }),
    [](const testing::TestParamInfo<BodyRefusalCase>& info) { return info.param.name; });

struct StoredFormCase {
    const char* name;
    std::function<std::string(const std::string&)> change;
};

class StoredMutationRefusal : public testing::TestWithParam<StoredFormCase> { };

std::string storedText(const Mutation& mutation)
{
    const auto stored = mutation.persistenceData();
    return { stored.begin(), stored.end() };
}

// Changes the first match only. Since the body comes before the context, a name found in both is
// changed in the body. If the text is absent, the failure is recorded and the input comes back
// unchanged, so a row cannot pass by editing nothing.
std::string replacedOnce(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Every row starts from the stored plain cancel, which restores when left alone, as the
// cancelByRequester row shows.
TEST_P(StoredMutationRefusal, IsAnInvalidRequest)
{
    const std::string changed = GetParam().change(storedText(plainCancel()));
    const std::vector<std::uint8_t> bytes(changed.begin(), changed.end());
    try {
        Mutation::restore(bytes);
        ADD_FAILURE() << "restored " << changed;
    } catch (const ServiceLedgerTradeError& error) {
        EXPECT_EQ(error, ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidRequest));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StoredMutationRefusal,
    testing::Values(StoredFormCase { "thirdMember",
                        [](const std::string& s) { return s.substr(0, s.size() - 1) + ",\"extra\":{}}"; } },
        StoredFormCase { "membersReordered",
            [](const std::string& s) {
                // Keeps both values and swaps only their order. Restoring demands the exact text
                // that storing writes, not just equivalent JSON.
                const nlohmann::json parsed = nlohmann::json::parse(s);
                return "{\"context\":" + parsed.at("context").dump() + ",\"body\":" + parsed.at("body").dump()
                    + "}";
            } },
        StoredFormCase { "spaceInserted",
            [](const std::string& s) { return replacedOnce(s, "{\"body\":", "{\"body\": "); } },
        StoredFormCase { "imageOnCancel",
            [](const std::string& s) {
                // The member goes in where sorted order would put it, between campaign and
                // lineage, so its presence and not its position is what is wrong.
                return replacedOnce(s, "\"lineage\"", "\"image\":\"AAAA\",\"lineage\"");
            } },
        StoredFormCase { "upperCaseOperation",
            [](const std::string& s) {
                // Replaces one digit and keeps the length, so only the upper-case letter can be
                // the cause.
                return replacedOnce(s, "\"operation\":\"3333", "\"operation\":\"A333");
            } },
        StoredFormCase { "otherKind",
            [](const std::string& s) {
                // A plain accept and a cancel have the same body member names, so this change
                // cannot be noticed from the names alone.
                return replacedOnce(s, "\"action\":\"cancel\"", "\"action\":\"accept\"");
            } },
        StoredFormCase { "strangerScope",
            [](const std::string& s) {
                return replacedOnce(s, "\"player\":\"player-a\"", "\"player\":\"player-c\"");
            } },
        StoredFormCase { "truncated", [](const std::string& s) { return s.substr(0, s.size() - 1); } },
        StoredFormCase { "empty", [](const std::string&) { return std::string(); } }),
    [](const testing::TestParamInfo<StoredFormCase>& info) { return info.param.name; });

// Without an evolution, the expected record is the incoming one sanitised with the nickname the
// debt holds.
TEST(ServiceLedgerTradeDebt, ExpectedReceivedIsTheIncomingRecordUnderTheDebtsNickname)
{
    const auto debt = lf::debt();
    EXPECT_EQ(debt.expectedReceived(), debt.incoming.sanitised(debt.nickname));
    EXPECT_EQ(debt.expectedReceived().nickname(),
        (std::array<std::uint8_t, 10> { 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb, 0xbb }));

    auto evolving = debt;
    evolving.evolution = pryltrade::ServiceTradeEvolutionAuthorization {};
    // Once an evolution authorization is present, its received bytes matter: a length of 99 must
    // throw and not fall back to the incoming record.
    evolving.evolution->received.resize(99);
    EXPECT_THROW(evolving.expectedReceived(), ServiceLedgerTradeError);
}

} // namespace
