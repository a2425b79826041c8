/*
 * Builds, checks and stores the save snapshot that a trade starts from. make() and makeCollected()
 * both go through checkedBaseline(), which hashes the image itself and then runs validate(), so
 * what they return has passed the checks. baselineFromJson() only rebuilds the members, so a
 * baseline read back is unproven until its caller runs validate(). The party is held as raw bytes
 * and becomes a party image again inside validate(), which is where its sizes are tested.
 */
#include "PrylTradeStorage/values/TradeJournalBaseline.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <limits>

namespace pryltradestorage {
namespace {

void requireBaseline(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

TradeJournalBaseline checkedBaseline(std::vector<std::uint8_t> saveBytes, std::string storageDigest,
    std::uint32_t saveCounter, const pryltrade::TradePartyImage& party, const pryltrade::PartyMon& offered,
    TradeServerSaveReceipt serverSave, bool allowCollectedHead)
{
    // Hashed before the list below moves saveBytes away. Brace initialisers run left to right, so
    // hashing in the second place would see an emptied vector.
    std::string rawImageDigest = JournalCodec::digest(saveBytes);
    TradeJournalBaseline baseline { std::move(saveBytes), std::move(rawImageDigest), std::move(storageDigest),
        saveCounter, TradeJournalParty::of(party), { offered.bytes().begin(), offered.bytes().end() },
        std::move(serverSave) };
    baseline.validate(allowCollectedHead);
    return baseline;
}

} // namespace

TradeJournalParty TradeJournalParty::of(const pryltrade::TradePartyImage& image)
{
    return { image.bytes(), image.countByte() };
}

pryltrade::TradePartyImage TradeJournalParty::image() const
{
    return pryltrade::TradePartyImage(bytes, countByte);
}

TradeJournalBaseline TradeJournalBaseline::make(std::vector<std::uint8_t> saveBytes,
    std::string storageDigest, std::uint32_t saveCounter, const pryltrade::TradePartyImage& party,
    const pryltrade::PartyMon& offered, TradeServerSaveReceipt serverSave)
{
    return checkedBaseline(std::move(saveBytes), std::move(storageDigest), saveCounter, party, offered,
        std::move(serverSave), false);
}

TradeJournalBaseline TradeJournalBaseline::makeCollected(std::vector<std::uint8_t> collectedSaveBytes,
    std::string storageDigest, const pryltrade::TradePartyImage& party, const pryltrade::PartyMon& offered,
    TradeServerSaveReceipt serverSave)
{
    // Copied out first, because the order in which call arguments are evaluated is unspecified and
    // serverSave is moved in the same call. The counter comparison in validate() therefore holds
    // by construction on this path.
    const std::uint32_t counter = serverSave.saveCounter;
    return checkedBaseline(std::move(collectedSaveBytes), std::move(storageDigest), counter, party, offered,
        std::move(serverSave), true);
}

void TradeJournalBaseline::validate(bool allowCollectedHead) const
{
    const pryltrade::TradePartyImage image = party.image();
    serverSave.validate();
    requireBaseline(saveBytes.size() == saveImageBytes);
    // The digest is recomputed from the bytes, and the next check ties the receipt to the same
    // value, so a receipt for another image fails even when both digests are well formed.
    requireBaseline(JournalCodec::digest(saveBytes) == rawImageDigest);
    requireBaseline(rawImageDigest == serverSave.rawImageDigest);
    // With the flag false a tradeDelivery receipt is refused. With it true such a receipt is
    // permitted but not demanded, so other purposes still pass.
    requireBaseline(serverSave.purpose != TradeServerSavePurpose::tradeDelivery || allowCollectedHead);
    requireBaseline(saveCounter == serverSave.saveCounter);
    // Nothing here can recompute this digest from the baseline's members, so its form is checked
    // and not its value.
    requireBaseline(JournalCodec::hex(storageDigest, 64));
    requireBaseline(offered.size() == pryltrade::PartyMon::size);
    // The offered record stands in exactly one occupied slot.
    std::size_t holding = 0;
    // Counts matching slots instead of stopping at the first. In a party of three where slots 0
    // and 2 both equal the offered record, holding ends at 2 and the baseline is refused, since
    // the bytes alone could not tell which slot is meant.
    for (std::size_t slot = 0; slot < image.countByte(); ++slot)
        holding += std::ranges::equal(image.slot(slot), offered) ? 1 : 0;
    requireBaseline(image.countByte() >= 1 && holding == 1);
}

bool TradeJournalBaseline::hasSameSavedState(const TradeJournalBaseline& other) const
{
    return saveBytes == other.saveBytes && rawImageDigest == other.rawImageDigest
        && storageDigest == other.storageDigest && saveCounter == other.saveCounter && party == other.party
        && serverSave == other.serverSave;
}

nlohmann::json toJson(const TradeJournalParty& party)
{
    return { { "bytes", JournalCodec::base64Json(party.bytes) }, { "countByte", party.countByte } };
}

TradeJournalParty partyFromJson(JournalObjectReader object)
{
    TradeJournalParty party { object.bytes("bytes"), object.integer<std::uint8_t>("countByte") };
    object.end();
    return party;
}

nlohmann::json toJson(const TradeJournalBaseline& baseline)
{
    return { { "offered", JournalCodec::base64Json(baseline.offered) }, { "party", toJson(baseline.party) },
        { "rawImageDigest", baseline.rawImageDigest },
        { "saveBytes", JournalCodec::base64Json(baseline.saveBytes) },
        { "saveCounter", baseline.saveCounter }, { "serverSave", toJson(baseline.serverSave) },
        { "storageDigest", baseline.storageDigest } };
}

// Members are read in ascending key order, the order in which nlohmann::json keeps object keys.
// The struct declares them in another order, hence the locals before the final initialiser.
TradeJournalBaseline baselineFromJson(JournalObjectReader object)
{
    std::vector<std::uint8_t> offered = object.bytes("offered");
    TradeJournalParty party = partyFromJson(object.object("party"));
    std::string rawImageDigest = object.text("rawImageDigest");
    std::vector<std::uint8_t> saveBytes = object.bytes("saveBytes");
    const auto saveCounter = object.integer<std::uint32_t>("saveCounter");
    TradeServerSaveReceipt serverSave = receiptFromJson(object.object("serverSave"));
    std::string storageDigest = object.text("storageDigest");
    object.end();
    return { std::move(saveBytes), std::move(rawImageDigest), std::move(storageDigest), saveCounter,
        std::move(party), std::move(offered), std::move(serverSave) };
}

} // namespace pryltradestorage
