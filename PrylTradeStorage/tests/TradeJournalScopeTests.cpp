/*
 * Checks which identity fields make a valid journal scope and how a scope becomes a storage key.
 * Two tables feed one altered field at a time into an otherwise valid scope: origins are either
 * rewritten to one canonical spelling or refused, and the other fields are accepted or refused as
 * given. Further tests cover a scope read back from JSON, which is checked by validate rather than
 * by make, and the exact encoding whose digest names the scope's directory. Short tests at the end
 * pin the digest of empty input, the comparison of I/O errors and the legacy boundary's recovery
 * rule.
 */
#include "PrylTradeStorage/tests/JournalTestFixtures.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalLegacyBoundary.hpp"

#include <gtest/gtest.h>

namespace {

using pryltradestorage::TradeJournalError;
using pryltradestorage::TradeJournalScope;
namespace JournalCodec = pryltradestorage::JournalCodec;

// A set of field values that make accepts as it stands. A test changes one of them and calls make,
// so a refusal can only come from that change.
struct ScopeFields {
    std::string accountID = "account-1";
    std::string origin = "https://trade.example.net";
    std::string pathPrefix = "/api/v3";
    std::string playerID = "player_1.x";
    std::string romSHA1 = std::string(40, 'f');
    std::string campaignID = std::string(32, '0');
    std::string lineage = "0123abcd";

    TradeJournalScope make() const
    {
        return TradeJournalScope::make(accountID, origin, pathPrefix, playerID, romSHA1, campaignID, lineage);
    }
};

struct OriginCase {
    std::string given;
    std::string canonical; // empty: refused
};

class ScopeOrigin : public testing::TestWithParam<OriginCase> { };

// Runs both kinds of row: with a canonical text the scope must store exactly that text, otherwise
// make must throw invalidInput.
TEST_P(ScopeOrigin, IsCanonicalisedOrRefused)
{
    ScopeFields fields;
    fields.origin = GetParam().given;
    if (GetParam().canonical.empty()) {
        EXPECT_EQ(journaltests::journalErrorOf([&] { fields.make(); }).errorCase(),
            TradeJournalError::Case::invalidInput);
        return;
    }
    EXPECT_EQ(fields.make().origin, GetParam().canonical);
}

INSTANTIATE_TEST_SUITE_P(Table, ScopeOrigin,
    testing::Values(OriginCase { "HTTPS://Trade.Example.NET:443/", "https://trade.example.net" },
        OriginCase { "https://trade.example.net:8443", "https://trade.example.net:8443" },
        OriginCase { "https://trade.example.net", "https://trade.example.net" },
        OriginCase { "http://trade.example.net", "" }, OriginCase { "https://trade.example.net/api", "" },
        OriginCase { "https://user@trade.example.net", "" },
        OriginCase { "https://user:pw@trade.example.net", "" },
        OriginCase { "https://trade.example.net?", "" }, OriginCase { "https://trade.example.net/?a=1", "" },
        OriginCase { "https://trade.example.net#", "" }, OriginCase { "https://trade.example.net:0", "" },
        OriginCase { "https://trade.example.net:65536", "" },
        OriginCase { "https://trade.example.net:65535", "https://trade.example.net:65535" },
        OriginCase { "https://", "" }, OriginCase { "https:///", "" }, OriginCase { "trade.example.net", "" },
        OriginCase { "https://" + std::string(2041, 'a'), "" },
        OriginCase { "https://" + std::string(2040, 'a'), "https://" + std::string(2040, 'a') }));

// One altered field and the verdict on it. The name becomes part of the test's name, so it must be
// unique in the table and hold only letters, digits or underscores.
struct FieldCase {
    const char* name;
    std::function<void(ScopeFields&)> change;
    bool accepted;
};

class ScopeField : public testing::TestWithParam<FieldCase> { };

TEST_P(ScopeField, IsCheckedByTheInitializer)
{
    ScopeFields fields;
    GetParam().change(fields);
    if (GetParam().accepted) {
        // Also calls validate on the result, so that make and validate cannot disagree about a
        // value at the edge of its range.
        EXPECT_NO_THROW(fields.make().validate());
        return;
    }
    EXPECT_EQ(journaltests::journalErrorOf([&] { fields.make(); }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

// Limits are tested from both sides, such as a path segment of 64 characters against one of 65. In
// prefixOf129 both segments are within the segment limit, so the refusal must come from the total:
// 1 + 64 + 1 + 63 = 129. Upper-case hex is refused for the ROM digest, not lowered as an origin's
// host is.
INSTANTIATE_TEST_SUITE_P(Table, ScopeField,
    testing::Values(FieldCase { "emptyPrefix", [](ScopeFields& f) { f.pathPrefix = ""; }, true },
        FieldCase { "slashOnly", [](ScopeFields& f) { f.pathPrefix = "/"; }, false },
        FieldCase { "noLeadingSlash", [](ScopeFields& f) { f.pathPrefix = "api/v3"; }, false },
        FieldCase { "trailingSlash", [](ScopeFields& f) { f.pathPrefix = "/api/"; }, false },
        FieldCase { "doubleSlash", [](ScopeFields& f) { f.pathPrefix = "/api//v3"; }, false },
        FieldCase { "dotSegment", [](ScopeFields& f) { f.pathPrefix = "/api/."; }, false },
        FieldCase { "dotDotSegment", [](ScopeFields& f) { f.pathPrefix = "/../v3"; }, false },
        FieldCase { "spaceInSegment", [](ScopeFields& f) { f.pathPrefix = "/a pi"; }, false },
        FieldCase { "nonAsciiSegment", [](ScopeFields& f) { f.pathPrefix = "/caf\xC3\xA9"; }, false },
        FieldCase { "segmentOf64", [](ScopeFields& f) { f.pathPrefix = "/" + std::string(64, 's'); }, true },
        FieldCase { "segmentOf65", [](ScopeFields& f) { f.pathPrefix = "/" + std::string(65, 's'); }, false },
        FieldCase { "prefixOf129",
            [](ScopeFields& f) { f.pathPrefix = "/" + std::string(64, 'a') + "/" + std::string(63, 'b'); },
            false },
        FieldCase { "upperRom", [](ScopeFields& f) { f.romSHA1 = std::string(40, 'F'); }, false },
        FieldCase { "rom39", [](ScopeFields& f) { f.romSHA1 = std::string(39, 'f'); }, false },
        FieldCase { "rom41", [](ScopeFields& f) { f.romSHA1 = std::string(41, 'f'); }, false },
        FieldCase { "lineageBeyondF", [](ScopeFields& f) { f.lineage = "0123abcg"; }, false },
        FieldCase { "campaign31", [](ScopeFields& f) { f.campaignID = std::string(31, '0'); }, false },
        FieldCase { "account64", [](ScopeFields& f) { f.accountID = std::string(64, 'a'); }, true },
        FieldCase { "account65", [](ScopeFields& f) { f.accountID = std::string(65, 'a'); }, false },
        FieldCase { "accountEmpty", [](ScopeFields& f) { f.accountID = ""; }, false },
        FieldCase { "accountSpace", [](ScopeFields& f) { f.accountID = "a b"; }, false },
        FieldCase { "accountNonAscii", [](ScopeFields& f) { f.accountID = "\xC3\xA9"; }, false },
        FieldCase { "playerEmpty", [](ScopeFields& f) { f.playerID = ""; }, false }),
    [](const testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

TEST(TradeJournalScope, AScopeReadWithANonCanonicalOriginFailsValidation)
{
    // The origin is altered in the JSON, after make, because make would lower its case. Reading
    // does not repair or refuse it; validate has to.
    nlohmann::json stored = pryltradestorage::toJson(ScopeFields().make());
    stored["origin"] = "https://Trade.example.net";
    const TradeJournalScope read = pryltradestorage::scopeFromJson(stored);
    EXPECT_EQ(journaltests::journalErrorOf([&] { read.validate(); }).errorCase(),
        TradeJournalError::Case::invalidInput);
}

TEST(TradeJournalScope, StorageKeyIsTheDigestOfTheSortedEncodingAndTellsScopesApart)
{
    const TradeJournalScope scope = ScopeFields().make();
    // The keys stand in alphabetical order with no white space. The storage key is a digest of
    // these exact bytes, so another order or spacing would give the same scope another directory.
    const std::string expectedJson = R"({"accountID":"account-1","campaignID":")" + std::string(32, '0')
        + R"(","lineage":"0123abcd","origin":"https://trade.example.net","pathPrefix":"/api/v3",)"
        + R"("playerID":"player_1.x","romSHA1":")" + std::string(40, 'f') + R"("})";
    const auto encoded = JournalCodec::encode(pryltradestorage::toJson(scope));
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), expectedJson);
    EXPECT_EQ(scope.storageKey(), JournalCodec::digest(encoded));
    EXPECT_EQ(scope.directoryName(), "v3-" + scope.storageKey());
    // "v3-" is 3 characters and the digest 64 hex digits, which makes 67.
    EXPECT_EQ(scope.directoryName().size(), 67u);
    EXPECT_EQ(ScopeFields().make().storageKey(), scope.storageKey());

    ScopeFields other;
    // Case counts in the path prefix: "/API/v3" is valid, is kept as given and leads to another
    // key.
    other.pathPrefix = "/API/v3";
    EXPECT_NE(other.make().storageKey(), scope.storageKey());
}

TEST(JournalCodec, DigestOfNothingIsTheEmptySha256)
{
    EXPECT_EQ(JournalCodec::digest({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Two I/O errors are equal only if both the operation text and the code match, so each unequal
// pair here differs in just one of them.
TEST(TradeJournalError, IoErrorsCompareOperationAndCode)
{
    EXPECT_EQ(TradeJournalError::io("lock journal", 5), TradeJournalError::io("lock journal", 5));
    EXPECT_NE(TradeJournalError::io("lock journal", 5), TradeJournalError::io("lock journal", 4));
    EXPECT_NE(TradeJournalError::io("lock journal", 5), TradeJournalError::io("lock journal root", 5));
}

// The boundary holds a list of keys; one key is enough to require recovery.
TEST(TradeJournalLegacyBoundary, RequiresRecoveryOnlyWithKeys)
{
    EXPECT_FALSE(pryltradestorage::TradeJournalLegacyBoundary {}.requiresRecovery());
    EXPECT_TRUE(pryltradestorage::TradeJournalLegacyBoundary { { std::string(64, 'a') } }.requiresRecovery());
}

} // namespace
