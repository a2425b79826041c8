/*
 * Checks which data a migration obedience policy can be built from, and which policies a session
 * refuses. PolicyFields starts out valid and builds the policy in make(), so a case changes one
 * field and a refusal can be traced to it. The session tests take the generation from the loaded
 * cartridge's identity, attempt a call and then read the status back to see that nothing was
 * installed.
 */
#include "ControlSessionFixture.hpp"

#include <functional>

namespace {

using namespace prylruntime;
using namespace sessiontest;
using Binding = MigrationObedienceError::Case;

const std::string kantoRadical = "964f951a0fdaf209e4ea1344883ef0d557bb3a80";

CanonicalTrainerIdentity migrationTrainer()
{
    return CanonicalTrainerIdentity(
        Bytes { 0xBB, 0xCC, 0xFF, 0, 0, 0, 0, 0 }, 0, Bytes { 0x0D, 0xF0, 0xAD, 0x0B });
}

// Entry `index` of a list: distinct for distinct indices.
Bytes entryList(std::size_t count)
{
    Bytes entries;
    // Bytes 0 and 1 hold the index, low byte first, and the others their own position: index 258
    // gives 02 01 02 03 and so on. One index byte would repeat after 256 entries, too few for the
    // lists of 756 and 757.
    for (std::size_t index = 0; index < count; ++index)
        for (std::size_t byte = 0; byte < MigrationObediencePolicy::entryBytes; ++byte)
            entries.push_back(static_cast<std::uint8_t>(byte < 2 ? index >> (8 * byte) : byte));
    return entries;
}

// The defaults have to stay valid together, as the unchanged first case expects; otherwise the
// refusals below would prove nothing about the field they change.
struct PolicyFields {
    std::uint64_t generation = 3;
    std::string romID = kantoRadical;
    Bytes scope = Bytes(32, 0x5C);
    Bytes provenance = Bytes(32, 0x9A);
    std::uint64_t revision = 2;
    Bytes entries = entryList(2);

    // The constructor does the checking, so invalid fields throw here, before a session is
    // involved.
    MigrationObediencePolicy make() const
    {
        return MigrationObediencePolicy(
            generation, romID, scope, provenance, revision, migrationTrainer(), entries);
    }
};

TEST(MigrationObediencePolicies, acceptOnlyWellBoundData)
{
    struct Case {
        const char* name;
        std::function<void(PolicyFields&)> change;
        bool valid;
    };
    const Case cases[] = {
        { "as given", [](PolicyFields&) {}, true },
        { "no entries", [](PolicyFields& fields) { fields.entries.clear(); }, true },
        { "756 entries", [](PolicyFields& fields) { fields.entries = entryList(756); }, true },
        { "757 entries", [](PolicyFields& fields) { fields.entries = entryList(757); }, false },
        { "12 bytes of entries", [](PolicyFields& fields) { fields.entries.resize(12); }, false },
        { "an entry twice, apart",
            [](PolicyFields& fields) {
                // Copies entry 0 over entry 2, bytes 16 to 23, and leaves entry 1 between them, so
                // comparing neighbours alone would miss the duplicate.
                fields.entries = entryList(3);
                std::copy_n(fields.entries.begin(), 8, fields.entries.begin() + 16);
            },
            false },
        { "generation 0", [](PolicyFields& fields) { fields.generation = 0; }, false },
        { "revision 0", [](PolicyFields& fields) { fields.revision = 0; }, false },
        { "a retail cartridge",
            [](PolicyFields& fields) { fields.romID = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"; }, false },
        { "the hoenn-inclement cartridge",
            [](PolicyFields& fields) { fields.romID = "207ed266cf2ebd209da0c0076eeda9c828d880f1"; }, true },
        { "a zero scope", [](PolicyFields& fields) { fields.scope = Bytes(32, 0); }, false },
        { "a 31-byte scope", [](PolicyFields& fields) { fields.scope.resize(31); }, false },
        { "a zero provenance", [](PolicyFields& fields) { fields.provenance = Bytes(32, 0); }, false },
        { "a 33-byte provenance", [](PolicyFields& fields) { fields.provenance.resize(33, 1); }, false },
    };
    for (const auto& policy : cases) {
        SCOPED_TRACE(policy.name);
        // Fresh fields for each case, so that changes do not add up.
        PolicyFields fields;
        policy.change(fields);
        const auto refusal = errorOf<MigrationObedienceError>([&] { fields.make(); });
        // The same invalidBinding is expected whichever field is wrong. An exception of another
        // type is not caught by errorOf and fails the test.
        EXPECT_EQ(refusal,
            policy.valid ? std::nullopt : std::optional(MigrationObedienceError(Binding::invalidBinding)));
    }
}

using SessionMigrationObedience = ControlSessionTest;

TEST_F(SessionMigrationObedience, statusWithoutPolicyReportsTheSessionsCartridge)
{
    // Without a policy the status still carries the generation and SHA-1 of the loaded cartridge;
    // the rest is zero or false.
    EXPECT_EQ(run(session->migrationObedienceStatus()),
        (MigrationObedienceStatus { identity.generation, identity.romSHA1, 0, 0, 0, 0, false }));
    run(session->unload());
    const auto unloaded = errorOf<EmulatorError>([&] { run(session->migrationObedienceStatus()); });
    // Has to end the test when empty, because the next line dereferences it.
    ASSERT_TRUE(unloaded);
    EXPECT_EQ(unloaded->errorCase(), EmulatorError::Case::native)
        << "the native layer refuses the empty handle";
}

TEST_F(SessionMigrationObedience, policiesOfAnotherLoadOrNotInstalledAreRefused)
{
    PolicyFields fields;
    // The generation now fits the current load while romID keeps its default, so the first policy
    // is wrong in its cartridge alone.
    fields.generation = identity.generation;
    const auto otherCartridge = fields.make();
    // Keeps the other cartridge's romID and moves the generation past the current load as well.
    fields.generation = identity.generation + 1;
    const auto otherLoad = fields.make();
    const std::pair<const char*, std::function<void()>> refusals[] = {
        { "apply for another cartridge", [&] { run(session->applyMigrationObedience(otherCartridge)); } },
        { "apply for another load", [&] { run(session->applyMigrationObedience(otherLoad)); } },
        { "retire what is not installed", [&] { run(session->retireMigrationObedience(otherCartridge)); } },
    };
    for (const auto& [name, attempt] : refusals) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf<MigrationObedienceError>(attempt), MigrationObedienceError(Binding::ownerChanged));
        // A policy with revision 0 cannot be built, so 0 here can only mean that none is
        // installed.
        EXPECT_EQ(run(session->migrationObedienceStatus()).revision, 0u) << "nothing installed";
    }
}

} // namespace
