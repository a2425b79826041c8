/*
 * Checks the values a manifest request is built from, the exact bytes it encodes to, and the
 * numbering of policy revisions. A save binding feeds both the request and the policy sequence,
 * and each uses just part of it: the request leaves out account, profile and counter, while the
 * sequence's scope leaves out the fields that change from save to save. Bad input is expected to
 * throw on construction, so the refused cases are wrapped in lambdas and run inside failure().
 */
#include "PrylRegionalPolicy/tests/RegionalFixtures.hpp"
#include "PrylRegionalPolicy/tests/RegionalManifestFixtures.hpp"

#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalPolicySequence.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace prylregionalpolicy {
namespace {

using namespace fixtures;

TEST(RegionalSaveBindingTest, RefusesEveryMalformedField)
{
    const std::string rom(RegionalGeography::kantoROM);
    const std::string campaign = hex('c', 32);
    const std::string digest = hex('d', 64);
    // Each entry spoils one field and keeps the others valid, so a refusal points at that field.
    // Lengths are tried on both sides where it matters: a campaign of 31 and of 33 digits, when 32
    // is right. Hex digits must be lowercase.
    const std::vector<std::function<RegionalSaveBinding()>> refused {
        [&] { return RegionalSaveBinding(account, profile, rom, campaign, "0badf00d", 0, digest, 1); },
        [&] { return RegionalSaveBinding(account, profile, rom, hex('c', 31), "0badf00d", 1, digest, 1); },
        [&] { return RegionalSaveBinding(account, profile, rom, hex('c', 33), "0badf00d", 1, digest, 1); },
        [&] { return RegionalSaveBinding(account, profile, rom, campaign, "0badf00", 1, digest, 1); },
        [&] { return RegionalSaveBinding(account, profile, rom, campaign, "0BADF00D", 1, digest, 1); },
        [&] { return RegionalSaveBinding(account, profile, rom, hex('C', 32), "0badf00d", 1, digest, 1); },
        [&] { return RegionalSaveBinding(account, profile, rom, campaign, "0badf00d", 1, hex('D', 64), 1); },
        [&] { return RegionalSaveBinding(account, profile, rom, campaign, "0badf00d", 1, hex('d', 63), 1); },
        [&] {
            // One character over the limit; an account of 64 characters is accepted at the end of
            // this test.
            return RegionalSaveBinding(
                std::string(65, 'a'), profile, rom, campaign, "0badf00d", 1, digest, 1);
        },
        [&] { return RegionalSaveBinding("an account", profile, rom, campaign, "0badf00d", 1, digest, 1); },
        [&] { return RegionalSaveBinding(account, "", rom, campaign, "0badf00d", 1, digest, 1); },
        [&] {
            return RegionalSaveBinding(account, profile, "964f951a0fdaf209e4ea1344883ef0d557bb3a80", campaign,
                "0badf00d", 1, digest, 1);
        },
    };
    for (std::size_t index = 0; index < refused.size(); ++index) {
        // The entries have no names, so a failure is reported by its index in the list.
        SCOPED_TRACE(index);
        EXPECT_EQ(failure(refused[index]), invalidManifest);
    }
    // Unlike the revision, the counter may be 0, and it may take the whole 32-bit range.
    EXPECT_EQ(save(rom, 1, 0).counter(), 0u);
    EXPECT_EQ(save(rom, 1, std::numeric_limits<std::uint32_t>::max()).counter(), 4'294'967'295u);
    EXPECT_EQ(RegionalSaveBinding(std::string(64, 'a'), "A.b_c-9", rom, campaign, "0badf00d", 1, digest, 1)
                  .profile(),
        "A.b_c-9");
}

// The body is compared as exact text, because a change in key order or spacing would change its
// bytes. Keys are in alphabetical order without spaces, and numbers are unquoted.
TEST(RegionalManifestRequestTest, EncodesTheCanonicalBodyWithoutAccountCharacterOrCounter)
{
    const std::string campaign = hex('c', 32);
    const std::string digest = hex('d', 64);
    EXPECT_EQ(text(request(save(RegionalGeography::kantoROM, 3, 41)).encoded()),
        R"({"action":"manifest","campaign":")" + campaign + R"(","digest":")" + digest
            + R"(","lineage":"0badf00d","nonce":")" + nonce
            + R"(","region_revision":2,"revision":3,"rom":"41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"})");
    // The policy adds one key, which sorts between digest and lineage. Without a policy the key is
    // left out rather than sent as null.
    EXPECT_EQ(text(geographyRequest().encoded()),
        R"({"action":"manifest","campaign":")" + campaign + R"(","digest":")" + digest
            + R"(","geography_policy":"lc-cross-region-mt-silver-v1","lineage":"0badf00d","nonce":")" + nonce
            + R"(","region_revision":2,"revision":3,"rom":"7acf9d4c14b570a375402cb4dd2619f910a8a45b"})");
    // The two saves differ in the counter alone, so equal bytes show that it stays out of the
    // body.
    EXPECT_EQ(request(save(RegionalGeography::kantoROM, 3, 1)).encoded(),
        request(save(RegionalGeography::kantoROM, 3, 2)).encoded());
}

TEST(RegionalManifestRequestTest, RefusesNoncesRevisionsAndGeographyPoliciesOutOfForm)
{
    const std::string policy(RegionalGeography::policy);
    const RegionalSaveBinding johto = save(RegionalGeography::johtoROM);
    // The region revision starts at 1, the nonce is 32 lowercase hex digits without hyphens, and
    // the geography policy must be the known one on a cartridge that it applies to.
    const std::vector<std::function<RegionalManifestRequest()>> refused {
        [&] { return RegionalManifestRequest(johto, 0, nonce, std::nullopt); },
        [&] {
            return RegionalManifestRequest(johto, 1, "01234567-89ab-cdef-0123-456789abcdef", std::nullopt);
        },
        [&] { return RegionalManifestRequest(johto, 1, "0123456789ABCDEF0123456789ABCDEF", std::nullopt); },
        [&] { return RegionalManifestRequest(save(RegionalGeography::kantoROM), 1, nonce, policy); },
        [&] {
            return RegionalManifestRequest(
                save("f3ae088181bf583e55daf962a92bb46f4f1d07b7"), 1, nonce, policy);
        },
        [&] { return RegionalManifestRequest(johto, 1, nonce, "lc-cross-region-mt-silver-v2"); },
    };
    for (std::size_t index = 0; index < refused.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(failure(refused[index]), invalidManifest);
    }
    // The policy is optional even for the cartridge that allows it.
    EXPECT_FALSE(RegionalManifestRequest(johto, 1, nonce, std::nullopt).geographyPolicy());
}

TEST(RegionalPolicySequenceTest, ScopeDigestCoversAccountCharacterCartridgeAndRegionRevisionOnly)
{
    const RegionalPolicySequence sequence(7, save(RegionalGeography::kantoROM, 3), 2);
    // SHA-256 of {"account":"account-1","profile":"player-a","region_revision":2,"rom":"41cb…"}.
    const std::string scope = R"({"account":"account-1","profile":"player-a","region_revision":2,"rom":")"
        + std::string(RegionalGeography::kantoROM) + "\"}";
    // The scope is hashed as compact JSON with sorted keys, and the hex digest is then turned into
    // its 32 raw bytes.
    EXPECT_EQ(sequence.scopeDigest(), RegionalDigest::bytes(RegionalDigest::sha256(bytes(scope))));
    EXPECT_EQ(sequence.scopeDigest().size(), 32u);
    EXPECT_EQ(sequence.generation(), 7u);

    // Campaign, revision, digest and counter all differ from the first save, while account,
    // profile and cartridge stay the same, so the scope must too.
    const RegionalSaveBinding otherSave(account, profile, std::string(RegionalGeography::kantoROM),
        hex('1', 32), "0badf00d", 9, hex('d', 64), 5);
    EXPECT_EQ(RegionalPolicySequence(7, otherSave, 2).scopeDigest(), sequence.scopeDigest());
    EXPECT_NE(RegionalPolicySequence(7, otherSave, 3).scopeDigest(), sequence.scopeDigest());
    // Generation and region revision both start at 1, so a zero in either is refused.
    EXPECT_EQ(failure([] { RegionalPolicySequence(0, save(), 2); }), invalidManifest);
    EXPECT_EQ(failure([] { RegionalPolicySequence(1, save(), 0); }), invalidManifest);
}

TEST(RegionalPolicySequenceTest, HandsOutEachRevisionOnceUntilTheLast)
{
    // A new sequence hands out 1 first, so next() raises the value before returning it.
    RegionalPolicySequence sequence(1, save(), 1);
    EXPECT_EQ(sequence.next(), 1u);
    EXPECT_EQ(sequence.next(), 2u);
    EXPECT_EQ(sequence.next(), 3u);

    // Jumps to one below the 64-bit maximum, so the next call returns the last revision there is.
    sequence.value = std::numeric_limits<std::uint64_t>::max() - 1;
    EXPECT_EQ(sequence.next(), std::numeric_limits<std::uint64_t>::max());
    // Two attempts show that a refused call leaves the value at the maximum. Were it to wrap to 0,
    // the second call would hand out revision 1 again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(failure([&] { sequence.next(); }), RegionalManifestError::Case::revisionExhausted);
        EXPECT_EQ(sequence.value, std::numeric_limits<std::uint64_t>::max());
    }
}

} // namespace
} // namespace prylregionalpolicy
