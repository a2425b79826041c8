#pragma once

#include "tests/service/FakeCartridgeNames.hpp"
#include "tests/service/FakeRegionCargo.hpp"
#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The region ferry of the service fake, "/v2/region-ferry": a signed-in account quotes where one of its
// characters may sail and sends it there under an operation id that makes the journey happen once; the
// journey's status answers by that id. A quote plans each journey from the newest save the save custody
// holds of the character's game: its party, the bag's items that travel and those that stay, its money and
// its PC, and tells whether that save left the character at the region's harbour, the one place a journey
// sails from. A journey carries them into the character's save of the destination's game (on a first visit,
// the new game the device made for it), beside the items that stayed there as the character last left it and
// with the Pokédex its games share, which the custody then holds under the receipt the journey answers with,
// and moves the character's region. Characters sail within their family of regions (the three
// originals, or the three replacements); a nuzlocke character stays where its run began. Main thread only.
namespace fakeservice {

class FakeRegionFerry {
public:
    struct Answer {
        int status = 200;
        std::string body;
        // The journey was made but its reply is to be lost.
        bool dropped = false;
    };

    explicit FakeRegionFerry(FakeServiceState& state)
        : state_(state)
    {
    }

    // The answer to `body` sent with the login session's bearer token (none when there was none).
    Answer handle(const std::string& body, const std::optional<std::string>& bearer);

    // The replies to the next `count` journeys are lost after the journeys are made.
    void dropReplies(int count) { drops_ = count; }

    // Asked for the newest save image, and its receipt, the save custody holds of a character's cartridge;
    // none when it holds none.
    void onSaveImage(
        std::function<std::optional<QByteArray>(const std::string& player, const std::string& rom)> image)
    {
        saveImage_ = std::move(image);
    }
    void onSaveHead(
        std::function<std::optional<nlohmann::json>(const std::string& player, const std::string& rom)> head)
    {
        saveHead_ = std::move(head);
    }
    // Called with each journey's save of the destination and its receipt, for the save custody to hold.
    void onArrival(std::function<void(const nlohmann::json& receipt, const QByteArray& image)> arrived)
    {
        arrived_ = std::move(arrived);
    }
    // The games whose names of species and items the plans use; without them Pokémon and items go by their
    // numbers.
    void knowCartridges(std::shared_ptr<FakeCartridgeNames> names) { names_ = std::move(names); }

    nlohmann::json state() const;
    void restore(const nlohmann::json& state);

private:
    using Json = nlohmann::json;
    struct Journey {
        std::string profile;
        // The canonical text of the travel request, so a repeat can be told from a reuse.
        std::string request;
        Json arrival;
    };
    using Items = std::vector<RegionFerryHoldings::Item>;
    // A journey's plan, and why it may not sail when it may not.
    struct Planned {
        Json plan;
        std::optional<std::string> refusal;
        Items carried;
        // The items of the travelling pockets that stay in the region left.
        Items staying;
    };

    Json dispatch(const Json& body, const std::string& account, bool& travelled);
    Json quote(FakeServiceState::Character& character);
    Json travel(FakeServiceState::Character& character, const Json& body, bool& travelled);
    Json status(const FakeServiceState::Character& character, const Json& body) const;

    // The receipt of the character's newest save of the region's game; none when the custody holds none.
    std::optional<Json> headOf(const FakeServiceState::Character& character, const std::string& region) const;
    // What a journey of the character from its save `source` to `destination` would carry.
    Planned plan(const FakeServiceState::Character& character, const QByteArray& source,
        const std::string& destination) const;
    // A plan's rows of the party `holdings` holds; `refusal` says why the journey may not sail when one of
    // its Pokémon, or of its PC's, cannot live in the game `arriving`, that of the region titled `there`.
    Json partyRows(const RegionFerryHoldings& holdings, const RegionFerryGame& leaving,
        const RegionFerryGame& arriving, const std::string& there, std::optional<std::string>& refusal) const;
    // A plan's lines of the bag: the items that travel, which `planned` carries, and those that stay, which
    // it keeps as staying when their pocket travels. The destination's pockets hold first what stayed there
    // (`waiting`), the carried items beside them.
    Json bagLines(const RegionFerryHoldings& holdings, const RegionFerryGame& leaving,
        const RegionFerryGame& arriving, const std::string& there, const Items& waiting,
        Planned& planned) const;
    // The items of the travelling pockets that stayed in the region when the character last left it.
    const Items& stayedIn(const FakeServiceState::Character& character, const std::string& region) const;
    std::string speciesName(const std::string& rom, std::int64_t species) const;
    std::string itemName(const std::string& rom, int item) const;

    FakeServiceState& state_;
    std::map<std::string, std::int64_t> regionRevisions_;
    // By operation id.
    std::map<std::string, Journey> journeys_;
    // By character and region: the items of the travelling pockets that stayed there as it left, which the
    // region's save holds for it beside what the next arrival there carries.
    std::map<std::string, std::map<std::string, Items>> stayed_;
    int drops_ = 0;
    std::function<std::optional<QByteArray>(const std::string& player, const std::string& rom)> saveImage_;
    std::function<std::optional<nlohmann::json>(const std::string& player, const std::string& rom)> saveHead_;
    std::function<void(const nlohmann::json& receipt, const QByteArray& image)> arrived_;
    std::shared_ptr<FakeCartridgeNames> names_;
};

} // namespace fakeservice
