/*
 * Checks which server and player fields make a valid journal scope, and how a scope is encoded.
 * Two tables of cases run through one helper into FerryJournalScope::make: the accepted ones must
 * come back unchanged, and the refused ones must throw an invalid-request FerryError. The last
 * test fixes the encoded bytes of one scope and their digest.
 */
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryJournalScope.hpp"

#include <gtest/gtest.h>

#include <string>

namespace prylferry {
namespace {

// Holds plain pointers and owns nothing, so a name built at run time must live in a string that
// outlasts the loop over the cases.
struct ScopeCase {
    const char* origin;
    const char* pathPrefix;
    const char* account;
    const char* profile;
};

FerryJournalScope makeScope(const ScopeCase& fields)
{
    return FerryJournalScope::make(fields.origin, fields.pathPrefix, fields.account, fields.profile);
}

TEST(FerryJournalScopeTest, AcceptedScopesKeepTheirTextsUnchanged)
{
    // 64 characters is the longest profile accepted; the refused table tries 65, so the two tests
    // hold the limit from both sides.
    const std::string longestName(64, 'p');
    for (const ScopeCase& accepted : {
             ScopeCase { "https://quor.example", "", "a", "c" },
             ScopeCase { "https://quor.example/", "/quor", "acct-1", "red_2" },
             ScopeCase { "https://127.0.0.1:8443", "/quor/v", "A.b", longestName.c_str() },
             ScopeCase { "https://[::1]:443/", "/", "a", "c" },
         }) {
        SCOPED_TRACE(accepted.origin);
        const auto scope = makeScope(accepted);
        // Nothing is normalized: an origin with a trailing slash keeps it, and the explicit port
        // 443 stays in the text.
        EXPECT_EQ(scope.origin, accepted.origin);
        EXPECT_EQ(scope.pathPrefix, accepted.pathPrefix);
        EXPECT_EQ(scope.account, accepted.account);
        EXPECT_EQ(scope.profile, accepted.profile);
    }
}

TEST(FerryJournalScopeTest, EachBrokenFieldIsAnInvalidRequest)
{
    const std::string longName(65, 'p');
    // Each case spoils a single field and leaves the other three acceptable, so a refusal can only
    // come from that field. A lone slash after the host passes in the accepted table, but a path
    // such as "/quor" is refused there and belongs in the prefix.
    for (const ScopeCase& refused : {
             ScopeCase { "http://quor.example", "", "a", "c" },
             ScopeCase { "HTTPS://quor.example", "", "a", "c" },
             ScopeCase { "https://", "", "a", "c" },
             ScopeCase { "https://:443", "", "a", "c" },
             ScopeCase { "https://user@quor.example", "", "a", "c" },
             ScopeCase { "https://user:pw@quor.example", "", "a", "c" },
             ScopeCase { "https://quor.example?", "", "a", "c" },
             ScopeCase { "https://quor.example/?x=1", "", "a", "c" },
             ScopeCase { "https://quor.example#top", "", "a", "c" },
             ScopeCase { "https://quor.example/quor", "", "a", "c" },
             ScopeCase { "https://quor.example//", "", "a", "c" },
             ScopeCase { "https://quor example", "", "a", "c" },
             ScopeCase { "https://quor.example:44x", "", "a", "c" },
             ScopeCase { "quor.example", "", "a", "c" },
             ScopeCase { "https://quor.example", "quor", "a", "c" },
             ScopeCase { "https://quor.example", "/quor/../x", "a", "c" },
             ScopeCase { "https://quor.example", "/quor?x", "a", "c" },
             ScopeCase { "https://quor.example", "/quor#x", "a", "c" },
             ScopeCase { "https://quor.example", "", "", "c" },
             ScopeCase { "https://quor.example", "", "a b", "c" },
             ScopeCase { "https://quor.example", "", "a/b", "c" },
             ScopeCase { "https://quor.example", "", "a", "" },
             ScopeCase { "https://quor.example", "", "a", longName.c_str() },
             ScopeCase { "https://quor.example", "", "a", "r\xc3\xa9" },
         }) {
        // Many cases share an origin, so the trace prints all four fields to tell them apart.
        SCOPED_TRACE(std::string(refused.origin) + " | " + refused.pathPrefix + " | " + refused.account
            + " | " + refused.profile);
        try {
            makeScope(refused);
            // This failure is not fatal, so the remaining cases still run. An exception of another
            // type is not caught here and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const FerryError& error) {
            EXPECT_EQ(error.errorCase(), FerryError::Case::invalidRequest);
        }
    }
}

TEST(FerryJournalScopeTest, TheCanonicalEncodingSortsKeysAndLeavesSlashesAlone)
{
    const auto scope = FerryJournalScope::make("https://quor.example/", "/quor", "acct-1", "red_2");
    const auto bytes = FerryCodec::encode(scope);
    // The keys come out in alphabetical order, not in the order make() takes them: "pathPrefix"
    // precedes "profile" because a sorts before r. Slashes appear as they are, without a
    // backslash.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
        R"({"account":"acct-1","origin":"https://quor.example/","pathPrefix":"/quor","profile":"red_2"})");
    // The digest covers exactly these bytes, so a change in key order, spacing or escaping would
    // alter it as well.
    EXPECT_EQ(FerryCodec::digest(bytes), "c6acec743c2c968dd21ea648b02d806c0014a6f972b0e11e2f4a92f2ebfeddc4");
}

} // namespace
} // namespace prylferry
