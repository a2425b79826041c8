/*
 * Builds matching test data for trade baselines: a save image, the receipt that describes it, and
 * the account and session that go with them. BaselineInputs derives the receipt from the save's
 * own bytes, and its methods then turn the inputs into a plain baseline, a completed save or a
 * controlled baseline. A test that replaces one input has to renew those derived from it, or the
 * set no longer agrees.
 */
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"

#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <algorithm>

namespace prylsavecoordinator::fixtures {

namespace {

constexpr std::uint32_t trainerID = 0x0a0b0c0d;
constexpr std::uint64_t sessionNumber = 4;

} // namespace

const prylruntime::GameSaveProfile& fireRed()
{
    return prylruntime::GameSaveProfile::fireRed10();
}

pryltrade::PartyMon monster(std::uint16_t species)
{
    pryltrade::fixtures::MonFields fields;
    // The personality follows from the species, so calling this twice for one species describes
    // the same individual: species 2 gets 0x51000002.
    fields.species = species;
    // Each species its own individual: a trade never brings a party a second record of one it holds.
    fields.personality = 0x51000000u + species;
    return pryltrade::fixtures::encryptedMon(fields);
}

std::map<int, std::vector<std::uint8_t>> speciesNames()
{
    std::map<int, std::vector<std::uint8_t>> names;
    // Names are read back from the fixture records, so they match what a record of that species
    // carries. A species above 30 has no entry.
    for (std::uint16_t species = 1; species <= 30; ++species) {
        const auto name = monster(species).nickname();
        names[species] = { name.begin(), name.end() };
    }
    return names;
}

std::optional<std::map<int, std::vector<std::uint8_t>>> serviceNames(const std::string& romSHA1)
{
    // Another cartridge gets no table at all, which a caller can tell apart from an empty one.
    return romSHA1 == fireRed().romSHA1() ? std::optional(speciesNames()) : std::nullopt;
}

std::vector<std::uint8_t> partySave(std::uint8_t count, std::uint32_t saveCounter, std::uint16_t firstSpecies)
{
    // Six slots of 100 bytes, so count must not exceed 6. With count 2 and firstSpecies 1, species
    // 1 fills bytes 0 to 99 and species 2 bytes 100 to 199; the other slots stay zero.
    std::vector<std::uint8_t> party(600, 0);
    for (std::size_t slot = 0; slot < count; ++slot) {
        auto record = monster(static_cast<std::uint16_t>(firstSpecies + slot));
        std::copy(record.bytes().begin(), record.bytes().end(), party.begin() + 100 * slot);
    }
    return savefixtures::gameSave(
        fireRed(), saveCounter, trainerID, 0, [&](testsupport::Gen3SaveImage& image) {
            // The count takes four bytes at 52, so the records begin right behind it at 56.
            image.setPayload(0, 1, 52, std::vector<std::uint8_t> { count, 0, 0, 0 });
            image.setPayload(0, 1, 56, party);
        });
}

// The selection reads cartridgeToken, which works because the header declares the token before the
// selection and members are initialised in that order.
BaselineInputs::BaselineInputs()
    : selection { SaveReconciliationSelection::tokenOf(cartridgeToken), fireRed().romSHA1(), sessionNumber }
{
    // Lineage and digest are computed from the save itself, and baselineCounter is the counter
    // partySave wrote by default, so the receipt truly describes these bytes.
    auto identity = prylruntime::GameSaveProfile::savedIdentity(fireRed().romSHA1(), save);
    head = pryltrade::ServiceSaveReceipt { { "account-1", "player-1", fireRed().romSHA1(),
                                               std::string(32, 'b'), identity.lineage },
        5, identity.imageDigest, baselineCounter, std::string(32, '5'),
        pryltrade::ServiceSavePurpose::onlineCheckpoint, std::nullopt, 4, std::string(64, 'c') };
    session = ReconciledSaveSession { selection, account, head, "session-1", {} };
}

BaselineInputs livePresence(BaselineInputs inputs)
{
    // The session must be set, as it is dereferenced here. The inputs were passed by value, so the
    // caller's own stay without a presence.
    const auto& rom = inputs.selection.romSHA1;
    inputs.session->presence = prylservices::ServicePresenceContext { rom, inputs.selection.generation, 2,
        prylservices::PresenceContext {
            9, rom, inputs.account.playerID, inputs.account.credentialRevision } };
    return inputs;
}

TradeRequestBaseline BaselineInputs::make() const
{
    return TradeRequestBaseline::make(head, save, storageDigest, selection, account, session);
}

ControlledSaveCompletion BaselineInputs::completion() const
{
    // The proof and the battery commit repeat one image, generation and frame 400, so that they
    // describe the same save. The two empty values at the end are the delivery plan and the RAM
    // receipt, which a save without a delivery does not have.
    prylruntime::BatterySaveImage image(fireRed().romSHA1(), save, std::nullopt);
    prylruntime::CompletedGameSave proof;
    proof.image = fireRed().validate(save);
    proof.sessionGeneration = selection.generation;
    proof.frameSequence = 400;
    prylruntime::CompletedBatterySave completed { image, selection.generation, 400, std::nullopt };
    return ControlledSaveCompletion { pryltrade::TradeDeliveryIdentity(fireRed().romSHA1(),
                                          head.scope.lineage, cartridgeToken, selection.generation),
        proof, ControlledBatteryCommit { completed, { image, false }, prylcore::Uuid { 7 } }, make().party(),
        std::nullopt, std::nullopt };
}

TradeRequestBaseline BaselineInputs::controlled() const
{
    return TradeRequestBaseline::make(*session, completion());
}

} // namespace prylsavecoordinator::fixtures
