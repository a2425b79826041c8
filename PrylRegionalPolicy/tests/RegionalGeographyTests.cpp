/*
 * Checks how RegionalGeography::decode reads the geography member of a manifest against the save
 * the manifest was asked for. The tests build JSON with withGeography() and kantoReceipt(), change
 * members of it, and compare either the decoded values or the case that failure() returns. A
 * malformed or contradictory geography gives invalidManifest, while a well-formed receipt of
 * another cartridge, character or account gives scopeChanged.
 */
#include "PrylRegionalPolicy/tests/RegionalFixtures.hpp"
#include "PrylRegionalPolicy/tests/RegionalManifestFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylregionalpolicy {
namespace {

using namespace fixtures;
using Case = RegionalManifestError::Case;

// A manifest's top level holding only a geography, the member the decoder reads.
nlohmann::json withGeography(bool johto, bool kanto, bool allow, nlohmann::json kantoReceipt)
{
    // `allow` is separate from the two titles so that a caller can build a contradictory
    // geography. A null receipt means that there is none; the member itself stays present.
    return { { "geography",
        { { "policy", RegionalGeography::policy }, { "johto_champion", johto }, { "kanto_champion", kanto },
            { "allow_mt_silver", allow }, { "kanto_receipt", std::move(kantoReceipt) } } } };
}

const RegionalSaveBinding& johtoSave()
{
    // Built at the first call and shared by later ones, so the returned reference stays valid
    // between tests.
    static const RegionalSaveBinding bound = save(RegionalGeography::johtoROM);
    return bound;
}

nlohmann::json kantoReceipt()
{
    // Revision 5 and counter 7 differ from the 3 and 41 of johtoSave(), so mixing up the two
    // bindings would show.
    return receipt(save(RegionalGeography::kantoROM, 5, 7));
}

TEST(RegionalGeographyTest, ReadsTheChampionFlagsAndTheKantoReceipt)
{
    struct Accepted {
        bool johto;
        bool kanto;
        bool receipt;
    };
    // A Kanto title needs a receipt, but a receipt needs no title: { false, false, true } is
    // accepted. Mt. Silver is allowed exactly when both titles are held, hence johto && kanto
    // below.
    for (const Accepted& accepted :
        { Accepted { false, false, false }, Accepted { true, false, false }, Accepted { false, false, true },
            Accepted { false, true, true }, Accepted { true, true, true } }) {
        SCOPED_TRACE(testing::Message() << accepted.johto << accepted.kanto << accepted.receipt);
        const RegionalGeography geography = RegionalGeography::decode(
            withGeography(accepted.johto, accepted.kanto, accepted.johto && accepted.kanto,
                accepted.receipt ? kantoReceipt() : nlohmann::json()),
            johtoSave());
        EXPECT_EQ(geography.johtoChampion(), accepted.johto);
        EXPECT_EQ(geography.kantoChampion(), accepted.kanto);
        EXPECT_EQ(geography.allowMtSilver(), accepted.johto && accepted.kanto);
        EXPECT_EQ(geography.kantoReceipt().has_value(), accepted.receipt);
        if (accepted.receipt)
            EXPECT_EQ(geography.kantoReceipt(), save(RegionalGeography::kantoROM, 5, 7));
    }

    // An enrollment is a save's first revision: revision 1 on base 0, with a null base digest. Its
    // counter here is 2^32 - 1, the largest that fits 32 bits.
    nlohmann::json enrollment = kantoReceipt();
    enrollment["revision"] = 1;
    enrollment["purpose"] = "enrollment";
    enrollment["base_revision"] = 0;
    enrollment["base_digest"] = nullptr;
    enrollment["counter"] = 4'294'967'295u;
    EXPECT_EQ(RegionalGeography::decode(withGeography(false, true, false, enrollment), johtoSave())
                  .kantoReceipt()
                  ->counter(),
        4'294'967'295u);
    // Only the revision changes, so the refusal comes from an enrollment that isn't revision 1.
    enrollment["revision"] = 2;
    EXPECT_EQ(failure([&] {
        RegionalGeography::decode(withGeography(false, true, false, enrollment), johtoSave());
    }),
        invalidManifest);
}

TEST(RegionalGeographyTest, RefusesInconsistentOrForeignGeographies)
{
    struct Refused {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        Case expected;
    };
    // Captures by copy, because the returned change runs after this helper's parameters are gone.
    const auto receiptMember = [](const char* key, nlohmann::json value) {
        return [key, value](nlohmann::json& top) { top["geography"]["kanto_receipt"][key] = value; };
    };
    // Each change breaks a geography that is otherwise accepted. In "receipt history", for
    // example, the receipt has revision 5, so its base must be 4 and 3 is refused; the counter
    // 4,294,967,296 is one above the 32-bit maximum.
    for (const Refused& refused : std::vector<Refused> {
             { "Mt. Silver with one title",
                 [](nlohmann::json& top) { top["geography"]["kanto_champion"] = false; },
                 Case::invalidManifest },
             { "no Mt. Silver with both titles",
                 [](nlohmann::json& top) { top["geography"]["allow_mt_silver"] = false; },
                 Case::invalidManifest },
             { "Kanto title without receipt",
                 [](nlohmann::json& top) { top["geography"]["kanto_receipt"] = nullptr; },
                 Case::invalidManifest },
             { "sixth member", [](nlohmann::json& top) { top["geography"]["extra"] = 1; },
                 Case::invalidManifest },
             { "later policy",
                 [](nlohmann::json& top) { top["geography"]["policy"] = "lc-cross-region-mt-silver-v2"; },
                 Case::invalidManifest },
             { "flag a number", [](nlohmann::json& top) { top["geography"]["johto_champion"] = 1; },
                 Case::invalidManifest },
             { "receipt of Liquid Crystal", receiptMember("rom", RegionalGeography::johtoROM), scopeChanged },
             { "receipt of another character", receiptMember("player", "player.b"), scopeChanged },
             { "receipt of another account", receiptMember("account", "account-2"), scopeChanged },
             { "counter beyond 32 bits", receiptMember("counter", 4'294'967'296), Case::invalidManifest },
             { "counter a text", receiptMember("counter", "7"), Case::invalidManifest },
             { "receipt campaign", receiptMember("campaign", hex('c', 31)), Case::invalidManifest },
             { "receipt revision 0", receiptMember("revision", 0), Case::invalidManifest },
             { "receipt history", receiptMember("base_revision", 3), Case::invalidManifest },
             { "receipt without a member",
                 [](nlohmann::json& top) { top["geography"]["kanto_receipt"].erase("lineage"); },
                 Case::invalidManifest },
         }) {
        SCOPED_TRACE(refused.what);
        nlohmann::json top = withGeography(true, true, true, kantoReceipt());
        refused.change(top);
        EXPECT_EQ(failure([&] { RegionalGeography::decode(top, johtoSave()); }), refused.expected);
    }
    // The same geography decodes under johtoSave(), so the Kanto save alone causes this refusal.
    EXPECT_EQ(failure([&] {
        RegionalGeography::decode(
            withGeography(true, true, true, kantoReceipt()), save(RegionalGeography::kantoROM));
    }),
        invalidManifest);
}

} // namespace
} // namespace prylregionalpolicy
