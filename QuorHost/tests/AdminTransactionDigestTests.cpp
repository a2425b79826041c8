// The digest that binds a private item edit's authorisation to the exact change planned.

#include "QuorHost/player/admin/AdminTransactionDigest.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quorhost {
namespace {

// Ends in 7, so the rom case below, which sets the last character to 8, makes a real change.
const std::string rom = "0123456789abcdef0123456789abcdef01234567";

// The ingredients of one transaction, with defaults that both tests share. A test changes a field
// and then calls transaction(), which builds from the values held at that moment.
struct Parts {
    prylcore::Uuid id {};
    std::uint64_t generation = 7;
    std::string romID = rom;
    std::vector<prylcore::RAMExpectation> expectations { prylcore::RAMExpectation(
        0x02000010, { 0xFF, 0xFF }) };
    std::vector<prylcore::RAMReplacement> writes { prylcore::RAMReplacement(
        0x02000020, { 0x00, 0x01 }, { 0xFB, 0xF0 }) };

    prylcore::GuardedRAMTransaction transaction() const
    {
        return prylcore::GuardedRAMTransaction(id, generation, romID, expectations, writes);
    }
};

// The expected text is written out by hand because the digest depends on each character: keys in
// alphabetical order at both levels, no spaces, and addresses in decimal, so 0x02000010 appears as
// 33554448. The transaction's id has no key in it. The sample bytes encode to text with slashes,
// so leaving those unescaped would give another digest.
TEST(AdminTransactionDigest, IsTheDigestOfTheSortedDocumentWithEverySlashEscaped)
{
    // FF FF, 00 01 and FB F0 in Base64 are "//8=", "AAE=" and "+/A=".
    const std::string document
        = R"({"expectations":[{"address":33554448,"bytes":"\/\/8="}],"generation":7,)"
          R"("rom":"0123456789abcdef0123456789abcdef01234567","schema":"quor.admin.ram.v1",)"
          R"("writes":[{"address":33554464,"expected":"AAE=","replacement":"+\/A="}]})";
    EXPECT_EQ(adminTransactionDigest(Parts().transaction()), platform::sha256Hex(document));
}

TEST(AdminTransactionDigest, NamesEveryPartOfTheChangeButNotTheTransactionsID)
{
    const std::string original = adminTransactionDigest(Parts().transaction());
    Parts renamed;
    renamed.id[0] = 1;
    EXPECT_EQ(adminTransactionDigest(renamed.transaction()), original);

    struct Case {
        const char* name;
        std::function<void(Parts&)> change;
    };
    const std::vector<Case> cases {
        { "generation", [](Parts& parts) { parts.generation = 8; } },
        { "rom", [](Parts& parts) { parts.romID.back() = '8'; } },
        { "expected bytes",
            [](Parts& parts) {
                parts.expectations = { prylcore::RAMExpectation(0x02000010, { 0xFF, 0xFE }) };
            } },
        { "expectation address",
            [](Parts& parts) {
                // Same bytes, one address further on: 0x02000011 instead of 0x02000010.
                parts.expectations = { prylcore::RAMExpectation(0x02000011, { 0xFF, 0xFF }) };
            } },
        { "replacement",
            [](Parts& parts) {
                parts.writes = { prylcore::RAMReplacement(0x02000020, { 0x00, 0x01 }, { 0xFB, 0xF1 }) };
            } },
        { "write's preimage",
            [](Parts& parts) {
                // Only the bytes expected before the write differ, 00 02 for 00 01; address and
                // replacement keep their defaults.
                parts.writes = { prylcore::RAMReplacement(0x02000020, { 0x00, 0x02 }, { 0xFB, 0xF0 }) };
            } },
    };
    for (const Case& changed : cases) {
        SCOPED_TRACE(changed.name);
        // Fresh for each case, so exactly one part differs from the original. With a shared
        // object, an earlier change would hide a part that the digest ignores.
        Parts parts;
        changed.change(parts);
        EXPECT_NE(adminTransactionDigest(parts.transaction()), original);
    }
}

} // namespace
} // namespace quorhost
