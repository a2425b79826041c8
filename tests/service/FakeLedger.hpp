#pragma once

#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"
#include "tests/service/FakeLedgerIndex.hpp"
#include "tests/service/FakeServiceState.hpp"

#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The trade ledger of the service fake, "/v3/trade": preparations, quotes, requests that reserve the two
// saves, committed trades with their deliveries and collections, each remembering the mutations applied to it
// by their operation ids, so that a mutation sent again is answered as the first time and changes nothing,
// and the aborts of mutations that never arrived. It reads only canonical
// bodies and answers from its own state. The saves it trades stand in for the save service's: tests
// enrol them, checkpoint them and open their sessions through the methods below. Main thread only.
namespace fakeservice {

class FakeLedger {
public:
    struct Answer {
        using Headers = std::vector<std::pair<std::string, std::string>>;

        int status = 200;
        Headers headers;
        std::string body;

        // A JSON `body` with `status`, and `extra` headers after the content type.
        static Answer json(int status, std::string body, Headers extra = {})
        {
            Headers headers { { "Content-Type", "application/json" } };
            headers.insert(headers.end(), extra.begin(), extra.end());
            return { status, std::move(headers), std::move(body) };
        }
        static Answer badRequest() { return json(400, R"({"error":"bad_request"})"); }
        // The bearer names no device: its credential is rejected.
        static Answer unauthorized()
        {
            return json(401, R"({"error":"unauthorized"})", { { "X-Tellurim-Auth", "rejected" } });
        }
        // The body names another player.
        static Answer forbidden() { return json(403, R"({"error":"forbidden"})"); }
    };

    explicit FakeLedger(FakeLedgerState& state)
        : state_(state)
    {
    }

    // The answer to `body` from the device credential `caller` (none when the bearer named no device), with
    // the save-session header when one was sent.
    Answer handle(const std::string& body, const FakeServiceState::Device* caller,
        const std::optional<std::string>& session);

    // A first save of `scope`'s player holding `party` (up to six records) at revision 1.
    pryltrade::ServiceSaveReceipt enrol(
        const pryltrade::ServiceSaveScope& scope, const std::vector<pryltrade::PartyMon>& party);
    // The player's next online checkpoint of the same party, as a readiness upload makes it.
    pryltrade::ServiceSaveReceipt checkpoint(const std::string& player);
    // The same, of a save image whose digest and game save counter are the given ones.
    pryltrade::ServiceSaveReceipt checkpoint(
        const std::string& player, std::string digest, std::uint32_t counter);
    // The player's current save; a player without one is refused as the ledger refuses it.
    pryltrade::ServiceSaveReceipt current(const std::string& player) const;
    std::optional<pryltrade::PartyMon> record(const std::string& player, std::size_t slot) const;
    // How many trades the ledger has committed.
    std::size_t committedTrades() const { return state_.trades.size(); }
    // How many saves of the player's history a social exchange delivered.
    std::size_t socialDeliveries(const std::string& player) const;
    // The save service holds `image` as the player's save of `digest`: a recovery of a trade on that save
    // answers with it. A delivered save is held from its deliver.
    void holdImage(const std::string& player, const std::string& digest, std::span<const std::uint8_t> image);
    // Opens a save session of the player, which the actions that change its save must name.
    std::string openSession(const std::string& player);

    // Takes each operation an earlier build kept as a record of its own into the request or trade it changed,
    // dates the aborts it kept without the revision they were made at, and lets go of every abort no device
    // can still ask after (FakeSaveCustody::askedRevisions).
    void letGoOfSettledOperations();

    // Everything the ledger holds, and the same put back: a test replays one story from one start.
    FakeLedgerState held() const { return state_; }
    void restore(FakeLedgerState state) { state_ = std::move(state); }

    // The species names of a game's cartridge (FakeCartridgeNames), by which each request names the Pokémon
    // its sides receive and the social exchange the Pokémon it lists and moves; none for a cartridge the
    // service holds no image of.
    using CartridgeNames
        = std::function<std::optional<std::map<int, std::vector<std::uint8_t>>>(const std::string& romSHA1)>;
    void setCartridgeNames(CartridgeNames names) { cartridgeNames_ = std::move(names); }
    // The species names of the cartridge `romSHA1`; none for a cartridge the service holds no image of.
    std::optional<std::map<int, std::vector<std::uint8_t>>> cartridgeNames(const std::string& romSHA1) const
    {
        return cartridgeNames_ ? cartridgeNames_(romSHA1) : std::nullopt;
    }

    // How long a trade request stays open, in seconds (600 unless set); past it the request has expired.
    void setRequestLifetime(std::int64_t seconds) { requestLifetime_ = seconds; }

    // The replies to the next `count` requests are not sent: the connection drops after the change is made.
    void dropReplies(int count) { drops_ = count; }
    // Whether the reply just made is to be dropped.
    bool dropsReply();

private:
    using Json = nlohmann::json;

    Json dispatch(const Json& root, const std::string& action, const FakeServiceState::Device& caller,
        const std::optional<std::string>& session);
    Json mutation(const Json& root, const std::string& kind, const std::string& digest,
        const FakeServiceState::Device& caller);
    Json applied(const Json& root, const std::string& kind, const std::string& operation);
    // The requests a reserve or a cancel changes, else the trades.
    FakeRecords<std::string, Json>& changedBy(const std::string& kind);
    // The request or trade the applied mutation answered with `reply` changed remembers it, as asked by
    // `player` with a body of `digest`; false when the ledger no longer holds that record.
    bool remember(const Json& reply, const Json& player, const Json& digest);
    Json abort(const Json& root, const std::string& operation, const std::string& digest,
        const FakeServiceState::Device& caller);
    // What an operation did: who asked it, the digest of its body and its answer; none for one the ledger
    // holds nothing of.
    struct Done {
        Json player;
        Json digest;
        Json reply;
    };
    std::optional<Done> done(const std::string& operation);
    // Lets go of the aborts of the player no device can still ask after.
    void letGoOfSettledAborts(const std::string& player);
    // Whether no device can still ask after the abort kept as `row`: the step it aborted named the player's
    // save as it was, or a trade the player owes; once that save moved on this many revisions and every
    // trade of the player was collected, or the ledger holds that save no longer, it could never land.
    bool abortSettled(const Json& row);
    // The revision of the player's current save; none when the ledger holds none.
    std::optional<std::int64_t> headRevision(const std::string& player) const;
    Json reserve(const Json& root, const std::string& operation);
    Json accept(const Json& root, const pryltrade::ServiceSaveScope& scope, const std::string& operation);
    Json cancel(const Json& root, const pryltrade::ServiceSaveScope& scope, const std::string& operation);
    Json deliver(const Json& root, const pryltrade::ServiceSaveScope& scope, const std::string& operation);
    Json collect(const Json& root, const pryltrade::ServiceSaveScope& scope, const std::string& operation);
    // The stage's save of a trade side with its image, and a recovery session opened on it.
    Json recover(const Json& root);
    Json beginRecovery(const Json& root, const FakeServiceState::Device& caller);
    // The receipt of the save that the side's stage continues from; refused once collected.
    pryltrade::ServiceSaveReceipt stageReceipt(const Json& owed);
    Json quote(const Json& root);
    Json prepare(const Json& root, const FakeServiceState::Device& caller);
    Json ready(const Json& root);
    Json preparation(const Json& root, const std::string& action, const FakeServiceState::Device& caller);
    Json work(const FakeServiceState::Device& caller);

    Json& save(const std::string& player);
    // The sender's current save, which the body's scope, revision and digest must name.
    pryltrade::ServiceSaveReceipt baseline(const Json& root);
    pryltrade::PartyMon slotRecord(const std::string& player, std::int64_t slot);
    // The trade side whose debt is owed to `scope`'s save.
    Json& side(const std::string& tradeID, const pryltrade::ServiceSaveScope& scope);
    // Open requests past their expiry end as expired: no longer any player's work, no longer to accept.
    void expireRequests();
    bool reserved(const std::string& player);
    // The name `given` is to carry once the game `romSHA1` receives it.
    std::vector<std::uint8_t> receivedName(
        const std::string& romSHA1, const pryltrade::PartyMon& given) const;
    void append(const std::string& player, const pryltrade::ServiceSaveReceipt& receipt);

    FakeLedgerState& state_;
    FakeLedgerIndex index_;
    int drops_ = 0;
    std::int64_t requestLifetime_ = 600;
    CartridgeNames cartridgeNames_;
};

} // namespace fakeservice
