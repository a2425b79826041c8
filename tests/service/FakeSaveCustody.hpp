#pragma once

#include "tests/service/FakeAbortIndex.hpp"
#include "tests/service/FakeDevices.hpp"
#include "tests/service/FakeLedgerState.hpp"
#include "tests/service/FakeSaveCampaign.hpp"

#include <QByteArray>
#include <QHttpServerRequest>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The save service's side of the fake: custody of every character's cartridge saves, numbered by revision
// and answered with receipts, behind save sessions, with operation ids that make every change happen once
// and aborts that settle an upload whose outcome a device lost. It derives each answer from what it holds.
// Main thread only.
namespace fakeservice {

class FakeSaveCustody {
public:
    static constexpr std::size_t imageBytes = 131072;
    // A device asks after its upload's operation until it has learned its outcome, which it does before it
    // uploads again, and a session begun elsewhere closes its own: only the operations of a campaign's newest
    // revisions can still be asked after. These many are kept, for a device that comes back late; the one
    // made before them is let go of as each revision is accepted, so the operations kept never grow with
    // the campaign.
    static constexpr std::size_t askedRevisions = 16;
    // The same holds of an abort: the upload it aborted named the campaign's head as it was, and once the
    // campaign saved this many times more, no device asks after it and it could never land.

    // Keeps its own campaigns in `custody`, and answers also for the saves `ledger` holds.
    FakeSaveCustody(const FakeDevices& devices, FakeSaveCustodyState& custody, FakeLedgerState& ledger)
        : devices_(devices)
        , ledger_(ledger)
        , cartridges_(custody.cartridges)
        , operations_(custody.operations)
        , aborts_(custody.aborts)
    {
    }
    // The custody's own campaigns, operations and aborts as one JSON document, and the same put back (as a
    // store of an earlier layout kept them, in its document of the device services).
    nlohmann::json state() const;
    void restore(const nlohmann::json& state);
    // The reply to one "/v2/save" request (path prefix already matched).
    FakeReply handle(const QHttpServerRequest& request);
    // The next `count` requests are applied as usual, then their connection is dropped without a reply.
    void dropRepliesAfterApplying(int count) { dropAfterApplying_ = count; }
    // Told once of every revision the custody accepts (enrolled, replaced or uploaded), with its player, its
    // cartridge, its save counter and its image.
    std::function<void(const std::string& player, std::int64_t revision, const std::string& rom,
        std::uint32_t counter, const QByteArray& image)>
        onAccepted;

    // The newest revision the service holds of the player's cartridge, if enrolled.
    std::optional<std::int64_t> headRevision(const std::string& player, const std::string& rom) const;
    // The image of that revision; none when not enrolled or the service was never given it.
    std::optional<QByteArray> headImage(const std::string& player, const std::string& rom) const;
    // The receipt of that revision; none when not enrolled.
    std::optional<nlohmann::json> headReceipt(const std::string& player, const std::string& rom) const;

    // The game's save counter of an image as the service reads it: the save index of the newer slot, taken
    // from the footer of each slot's first sector that carries the save signature; 0 when neither does.
    static std::uint32_t saveCounter(const QByteArray& image);
    // The lineage of an image as the service reads it: the trainer ID's four bytes, in memory order, of
    // the trainer section in the newer slot; none when the image holds no such section.
    static std::optional<std::string> lineage(const QByteArray& image);
    // The party of an image of the cartridge `rom` as the service reads it: the six records of the team
    // section in the newer slot, where that game keeps them, each as base64 or null past the party's count;
    // none when the image holds no party.
    static std::optional<nlohmann::json> party(const std::string& rom, const QByteArray& image);

    // Lets go of every operation and abort no device can still ask after (as an earlier build kept them
    // all): those of each campaign's revisions older than the newest few, and the aborts of a campaign no
    // longer played. An abort an earlier build kept without its revision is dated at the campaign's head.
    void letGoOfSettledOperations();

    // A ferry's arrival: the destination cartridge's campaign of the traveller, under the arrival's `receipt`
    // (a ferry receipt, its scope naming account, player, cartridge, campaign and lineage), starts from the
    // arrival's `image`, which the traveller's game then continues. The save the ledger held of the
    // traveller goes back into the custody's own keeping, the preparations made for it ended: the game he
    // plays now is the one the ledger trades once he acts in its save session.
    void installArrival(const nlohmann::json& receipt, const QByteArray& image);
    // The player's save of the cartridge `rom` from an earlier visit: `image`, enrolled under `account`, its
    // lineage the trainer's of the image.
    void installVisit(const std::string& account, const std::string& player, const std::string& rom,
        const QByteArray& image);

    // The service trades the saves it admitted: the campaign the custody keeps of the player's cartridge
    // `rom` (the one of the region it plays in, when it holds it; else the player's one campaign) becomes
    // the one the trade ledger holds, its party read from its newest image. Nothing changes when the ledger
    // already holds a save of the player or the custody holds none.
    void admitForTrades(const std::string& player, const std::string& rom);

private:
    using Json = nlohmann::json;
    using Device = FakeDevice;
    using Cartridge = FakeCartridge;
    using Operation = FakeCustodyOperation;
    using Abort = FakeCustodyAbort;

    Json dispatch(const Device& device, const Json& body);
    Json campaignStatus(const Device& device, const std::string& rom, const Json& body);
    Json enroll(const Device& device, const std::string& rom, const Json& body);
    Json replaceCampaign(const Device& device, const std::string& rom, const Json& body);
    Json download(const Device& device, const std::string& rom, const Json& body);
    Json begin(const Device& device, const std::string& rom, const Json& body);
    Json end(const Device& device, const std::string& rom, const Json& body);
    Json upload(const Device& device, const std::string& rom, const Json& body);
    Json receipt(const Device& device, const std::string& rom, const Json& body);
    Json operation(const Device& device, const std::string& rom, const Json& body);
    Json abort(const Device& device, const std::string& rom, const Json& body);

    // The campaign under `receipt`, which names its scope, starting from `image`.
    void install(const Json& receipt, const QByteArray& image);
    // The save the ledger holds of the player, if any, back in the custody's own keeping, with its session;
    // the preparations made for it end.
    void releaseFromTrades(const std::string& player);

    // The custody's own campaigns as a read sees them: reading one marks none of them as changed.
    const FakeRecords<std::string, Cartridge>& cartridges() const { return cartridges_; }
    // The newest receipt of the player's cartridge, read without marking a record; none when not enrolled.
    const Json* headOf(const std::string& player, const std::string& rom) const;
    const Json* headOf(const std::string& cartridge) const;
    // The player's campaign of the cartridge: one of the custody's own, else the ledger's save of it.
    std::optional<FakeSaveCampaign> held(const std::string& player, const std::string& rom);
    FakeSaveCampaign enrolled(const Device& device, const std::string& rom);
    // The enrolled campaign whose id and lineage the body names.
    FakeSaveCampaign campaign(const Device& device, const std::string& rom, const Json& body);
    // The operation's receipt when it already happened with the same content; refuses a reuse.
    const Operation* repeated(const std::string& operationID, const std::string& contentDigest);
    Json newRevision(FakeSaveCampaign campaign, const Device& device, const std::string& rom,
        const std::string& operation, const QByteArray& image, const std::string& purpose, const Json& trade);
    // Lets go of the operation and the aborts of the cartridge `key` that its campaign's newest revision
    // settled.
    void letGoOfSettled(const FakeSaveCampaign& campaign, const std::string& key);
    // Whether no device can still ask after `abort`, its campaign's head being `head` (none when no longer
    // played).
    static bool abortSettled(const Abort& abort, const Json* head);
    // The SHA-256 of the upload's canonical body, which identifies it to operation and abort queries.
    static std::string intentDigest(const Device& device, const std::string& rom, const Json& body);

    const FakeDevices& devices_;
    FakeLedgerState& ledger_;
    FakeRecords<std::string, Cartridge>& cartridges_;
    FakeRecords<std::string, Operation>& operations_;
    FakeRecords<std::string, Abort>& aborts_;
    FakeAbortIndex abortIndex_;
    int dropAfterApplying_ = 0;
};

} // namespace fakeservice
