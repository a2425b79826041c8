#pragma once

#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The durable ferry of the service fake, "/v2/ferry": a signed-in account registers a character's saved
// source (its identity, then its PC) under the character's region revision, quotes a journey for one of its
// characters between the three original regions (from the registered source when there is one), begins it
// under an operation id, asks its status by that id or by its transfer, and cancels it. A begin or cancel
// sent again with the same bytes is answered from the journey as it stands and changes nothing; the same
// operation with other bytes is refused. The context of a journey names its begin and intent; a first visit
// stages the destination's new game, whose image is given back as the initialization, and whose first
// candidate is that game with the PC of the save departed from, the party it left with moved into it. A
// character whose save of the destination's cartridge the save custody holds returns to it instead: the
// quote names that save as the target and the candidate the service makes of it, the target with the
// traveller's party and PC, which the journey keeps and hands out. The PC storage is carried into the
// destination's own cut of it into sections; the quote refuses a journey that could not carry every Pokémon
// (one of a species the destination's game has not, or a party the PC has no room for on a first visit).
// The registered PC tells how many of its slots the save it names holds. The arrival completes the journey,
// whose image can be downloaded. It reads only canonical bodies and keeps its state in the fake's store.
// Main thread only.
namespace fakeservice {

class FakeFerry {
public:
    struct Answer {
        int status = 200;
        std::string body;
        // The change was made but its reply is to be lost.
        bool dropped = false;
    };

    // The slots of a PC's boxes.
    static constexpr std::int64_t pcCapacity = 420;

    explicit FakeFerry(FakeServiceState& state)
        : state_(state)
    {
    }

    // The answer to `body` from the login session `caller` (none when the bearer named none).
    Answer handle(const std::string& body, const FakeServiceState::Session* caller);

    // Called with each arrival's receipt and image as the journey arrives, for the save custody to hold.
    void onArrival(std::function<void(const nlohmann::json& receipt, const QByteArray& image)> arrived)
    {
        arrived_ = std::move(arrived);
    }

    // Asked for the newest save image the save custody holds of a character's cartridge, which a journey
    // hands out as its source and makes a return's candidate of; none when it holds none.
    void onSourceImage(
        std::function<std::optional<QByteArray>(const std::string& player, const std::string& rom)> image)
    {
        sourceImage_ = std::move(image);
    }

    // Asked for the receipt of that save; none when the custody holds none. A character whose save of the
    // destination's cartridge the custody holds returns there.
    void onSaveHead(
        std::function<std::optional<nlohmann::json>(const std::string& player, const std::string& rom)> head)
    {
        saveHead_ = std::move(head);
    }

    // The replies to the next `count` requests are lost after the requests are applied.
    void dropReplies(int count) { drops_ = count; }
    // The next request of `action` is refused as by a service briefly unavailable: 503
    // "service_unavailable", and nothing changes.
    void refuseOnce(std::string action) { refusedOnce_.push_back(std::move(action)); }

    // How many journeys the character has begun.
    std::size_t journeys(const std::string& profile) const;

    // The transfer and destination of the character's journey that has begun and neither arrived nor been
    // cancelled; none while it travels nowhere.
    std::optional<std::pair<std::string, std::string>> travelling(const std::string& profile) const;

    // The character's region revision: 1 until a journey moves it on.
    std::int64_t regionRevision(const std::string& character) const;

    nlohmann::json state() const;
    void restore(const nlohmann::json& state);

private:
    using Json = nlohmann::json;
    struct Journey {
        std::string account;
        std::string profile;
        // The canonical begin body, so that a repeat can be told from a reuse of the operation.
        std::string request;
        std::string transfer;
        Json intent;
        bool cancelled = false;
        std::string cancelOperation;
        std::string cancelRequest;
        // The destination's first save as staged, and the body that staged it; null until then.
        Json initialization;
        std::string stageRequest;
        // A return's candidate in base64, made when it was quoted; empty on a first visit.
        std::string candidate;
        // The arrival record once the journey arrived, and the body that completed it.
        Json arrival;
        std::string arriveRequest;
    };

    Json dispatch(const Json& body, const std::string& text, const std::string& account);
    Json registerIdentity(const FakeServiceState::Character& character, const Json& body);
    Json registerPC(const FakeServiceState::Character& character, const Json& body);
    // The registration's save head, checked against the character's cartridge and region revision.
    const Json& registrable(const FakeServiceState::Character& character, const Json& body);
    Json quote(const FakeServiceState::Character& character, const Json& body);
    Json begin(const FakeServiceState::Character& character, const Json& body, const std::string& text);
    Json status(const std::string& profile, const Json& body) const;
    Json cancel(const std::string& profile, const Json& body, const std::string& text);
    // What the service knows of a journey: its intent, its begin and the digests the arrival checks; a first
    // visit has no candidate yet.
    Json context(const std::string& profile, const Json& body) const;
    // A first visit's new game, saved once: the journey's initialization. The same body again is answered
    // with it; another body is refused.
    Json stage(const std::string& profile, const Json& body, const std::string& text);
    // The journey's end: the character lives on in the destination under the next region revision. A first
    // visit must name the staged initialization and starts a campaign; a return names none and continues
    // the target's.
    Json arrive(FakeServiceState::Character& character, const Json& body, const std::string& text);
    // The journey of `profile` whose transfer the body names.
    const Journey& journeyOf(const std::string& profile, const Json& body) const;
    // The staged first save of a first visit, by the initialization's operation and digest.
    Json initialization(const std::string& profile, const Json& body) const;
    // The save the traveller arrives in on a first visit, for the staged initialization; refused when the
    // party cannot move into its PC.
    Json firstCandidate(const std::string& profile, const Json& body);
    // An image the journey holds, by kind and digest: its source, the save custody's save it departed from,
    // a return's candidate, or its arrival.
    Json download(const std::string& profile, const Json& body) const;
    // The pending journey of `profile` whose transfer the body names; refuses one that ended.
    Journey& pendingJourney(const std::string& profile, const Json& body, const char* ended);
    // The digest under which the service knows the traveller of `profile` with the source head `head`: of the
    // name, gender and trainer ID its save holds, once the save custody holds that save.
    std::string identityDigest(const std::string& profile, const Json& head) const;
    // Refuses a journey of `profile` from the save `source` to the cartridge `rom` that could not carry the
    // traveller's Pokémon, before it departs: one the destination's game cannot hold, or, on a first visit,
    // a party the PC has no room for. A save the custody does not hold carries nothing.
    void requireCarried(
        const std::string& profile, const Json& source, const std::string& rom, bool firstVisit) const;
    // The image the save custody holds of the save `head` names; none when its newest is another.
    std::optional<std::vector<std::uint8_t>> heldSave(const std::string& profile, const Json& head) const;
    // A return of `profile` to the cartridge `rom` from the source `source`: the target's head and the
    // candidate, when the custody holds the character's save of that cartridge; none for a first visit.
    // Refuses a return whose candidate cannot be made.
    std::optional<std::pair<Json, std::vector<std::uint8_t>>> returnTo(
        const std::string& profile, const std::string& rom, const Json& source) const;

    // A return's candidate as the journey keeps it.
    static std::vector<std::uint8_t> candidateOf(const Journey& journey);
    static Json journeyResult(const std::string& operation, const Journey& journey, bool progress);
    const std::pair<const std::string, Journey>* find(
        const std::string& profile, const std::string& key, const std::string& id) const;

    FakeServiceState& state_;
    // By begin operation.
    std::map<std::string, Journey> journeys_;
    // The intent of each character's last quote, and the candidate in base64 when it quoted a return.
    std::map<std::string, Json> quotes_;
    std::map<std::string, std::string> quotedCandidates_;
    // Each character's save campaign and region revision.
    std::map<std::string, std::string> campaigns_;
    std::map<std::string, std::int64_t> regionRevisions_;
    // Each character's registered source: the identity's save head, and the PC's head and revision.
    std::map<std::string, Json> identities_;
    std::map<std::string, Json> pcs_;
    int drops_ = 0;
    std::vector<std::string> refusedOnce_;
    std::function<void(const nlohmann::json& receipt, const QByteArray& image)> arrived_;
    std::function<std::optional<QByteArray>(const std::string& player, const std::string& rom)> sourceImage_;
    std::function<std::optional<nlohmann::json>(const std::string& player, const std::string& rom)> saveHead_;
};

} // namespace fakeservice
