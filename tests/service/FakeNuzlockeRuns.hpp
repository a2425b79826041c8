#pragma once

#include "tests/service/FakeNuzlockeRunState.hpp"
#include "tests/service/FakeRecords.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The nuzlocke service's rule runs, one per character, each with at most one open rules session: each "event"
// request is applied with the device's own run rules, so an event the device's journal would refuse is
// refused here too. A run is kept as the requests it applied, records of the service's state
// (FakeNuzlockeRun), and rebuilt from them as it is read back. Main thread only.
namespace fakeservice {

class FakeNuzlockeRuns {
public:
    explicit FakeNuzlockeRuns(FakeRecords<std::string, FakeNuzlockeRun>& runs)
        : runs_(runs)
    {
    }

    // Answers one "state", "open_session", "close_session" or "event" request of `player`'s run with the
    // run's snapshot, naming the player and echoing the request's operation; an operation the run applied
    // before is answered as the run stands, without applying it again. 409 "nuzlocke_refused" for an event of
    // another session than the open one, out of sequence or against the rules, an open or close that expects
    // another sequence or save revision, a resume of a session that is not open, or a close of another
    // session or during an encounter; 400 "bad_request" for a body of the wrong shape.
    nlohmann::json answer(const std::string& player, const nlohmann::json& body);
    // How many events the character's run applied.
    std::size_t applied(const std::string& player) const;
    // How many Pokémon of the character's run died; none without a run.
    std::optional<std::int64_t> deaths(const std::string& player) const;
    // Why the character's run ended, as its card names it: its party defeated in battle ("party_defeated") or
    // fainted from poison in the field ("party_fainted_from_poison"); none while it goes on or without a run.
    std::optional<std::string> endReason(const std::string& player) const;
    // The character's run as a "state" request answers it; none without a run.
    std::optional<nlohmann::json> runState(const std::string& player) const;
    // Whether the character's ended run still waits: for a save that holds its end, or for its last rules
    // session to be closed. None while its run goes on, or when it has none.
    std::optional<bool> endedRunPending(const std::string& player) const;
    // The save service accepted a save of the character's run at `revision` whose party and boxes hold
    // `caughtLines`.
    void acceptSave(
        const std::string& player, std::int64_t revision, const std::set<std::int64_t>& caughtLines);
    // The save service accepted a save of `player` at `revision` whose Pokémon are of `caughtLines`: a run
    // the character has moves to it.
    void savedAt(const std::string& player, std::int64_t revision, const std::set<std::int64_t>& caughtLines);

    // The requests the character's run applied, oldest first; none without a run.
    std::vector<nlohmann::json> requests(const std::string& player) const;
    // The run of `player` that applied `requests`, oldest first.
    static FakeNuzlockeRun replayed(const std::string& player, std::vector<nlohmann::json> requests);
    // Takes in the runs a store of an earlier layout kept in a document: by player, the requests applied.
    void adopt(const nlohmann::json& earlier);

private:
    using Standing = FakeNuzlockeRun::Standing;

    static void apply(Standing& run, const std::string& player, const nlohmann::json& body);
    static void applyEvent(Standing& run, const std::string& player, const nlohmann::json& body);
    static nlohmann::json snapshot(const Standing& run);
    // The run of `player`, read without marking it; none without a run.
    const Standing* standingOf(const std::string& player) const;

    FakeRecords<std::string, FakeNuzlockeRun>& runs_;
};

} // namespace fakeservice
