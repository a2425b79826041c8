/*
 * Checks which save scopes and purpose texts are accepted. A scope case starts from well-formed
 * fields, changes them and passes the result to the checked factory, which must return the same
 * fields or refuse them as an invalid request. Purposes are read from text and written back, so
 * both directions have to agree.
 */
#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using pryltrade::ServiceSaveError;
using pryltrade::ServiceSaveScope;

struct ServiceScopeCase {
    const char* name;
    std::function<void(ServiceSaveScope&)> change;
    bool valid;
};

class ServiceSaveScopeRules : public testing::TestWithParam<ServiceScopeCase> { };

TEST_P(ServiceSaveScopeRules, AcceptsOnlyWellFormedFields)
{
    // Brace initialisation fills the fields without going through make, so a case can plant a
    // malformed value before build hands it over.
    ServiceSaveScope fields { "account-1", "player_1", std::string(40, 'a'), std::string(32, 'b'),
        "0123abcd" };
    GetParam().change(fields);
    const auto build = [&] {
        return ServiceSaveScope::make(
            fields.accountID, fields.playerID, fields.romSHA1, fields.campaignID, fields.lineage);
    };
    if (GetParam().valid) {
        EXPECT_EQ(build(), fields);
        return;
    }
    // Caught by hand so that the error's case is compared as well as its type.
    try {
        build();
        ADD_FAILURE() << "accepted";
    } catch (const ServiceSaveError& error) {
        EXPECT_EQ(error, ServiceSaveError(ServiceSaveError::Case::invalidRequest));
    }
}

// The length limit is tried on both sides: a player ID of 64 characters passes, one of 65 does
// not. The names end up in test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, ServiceSaveScopeRules,
    testing::Values(ServiceScopeCase { "wellFormed", [](auto&) {}, true },
        ServiceScopeCase { "playerOf64", [](auto& s) { s.playerID = std::string(64, 'p'); }, true },
        ServiceScopeCase { "playerOf65", [](auto& s) { s.playerID = std::string(65, 'p'); }, false },
        ServiceScopeCase { "emptyPlayer", [](auto& s) { s.playerID.clear(); }, false },
        ServiceScopeCase { "playerWithSpace", [](auto& s) { s.playerID = "player 1"; }, false },
        ServiceScopeCase { "playerWithSlash", [](auto& s) { s.playerID = "player/1"; }, false },
        ServiceScopeCase { "accountWithColon", [](auto& s) { s.accountID = "account:1"; }, false },
        ServiceScopeCase { "upperCaseCampaign", [](auto& s) { s.campaignID = std::string(32, 'B'); }, false },
        ServiceScopeCase { "shortRom", [](auto& s) { s.romSHA1 = std::string(39, 'a'); }, false },
        ServiceScopeCase { "longLineage", [](auto& s) { s.lineage = "0123abcde"; }, false }),
    [](const testing::TestParamInfo<ServiceScopeCase>& info) { return info.param.name; });

TEST(ServiceSavePurpose, ReadsExactlyItsFiveTexts)
{
    for (const char* text :
        { "enrollment", "online-checkpoint", "trade-delivery", "ferry-arrival", "social-delivery" })
        EXPECT_EQ(pryltrade::rawValue(pryltrade::serviceSavePurpose(text).value()), text);
    // Matching is exact: a capital, an underscore for a hyphen or a trailing space makes the text
    // unknown.
    for (const char* text : { "Enrollment", "online_checkpoint", "", "trade-delivery " })
        EXPECT_FALSE(pryltrade::serviceSavePurpose(text)) << text;
}

} // namespace
