#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

// The nuzlocke service's rule runs, one per character, each with at most one open rules session: each "event"
// request is applied with the device's own run rules, so an event the device's journal would refuse is
// refused here too. A run is kept as the requests it applied and rebuilt from them on restore. Main thread
// only.
namespace fakeservice {

class FakeNuzlockeRuns {
public:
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

    nlohmann::json state() const;
    void restore(const nlohmann::json& state);

private:
    struct Run {
        // The open rules session; empty while none is open.
        std::string session;
        prylfeatures::NuzlockeRunState rules;
        // How the encounter that used an area went, as the run's record of the area tells it.
        struct AreaUse {
            std::string encounter;
            // The encounter's national number.
            std::int64_t species = 0;
            // "active" until the encounter ended, then how it ended ("caught", "fled", …).
            std::string status;
        };
        // The encounter that used each area, and the national number of each dead Pokémon.
        std::map<prylfeatures::NuzlockeArea, AreaUse> areaUses;
        std::map<prylfeatures::NuzlockePokemonID, std::int64_t> deadSpecies;
        // What wiped the party out, once it was.
        std::optional<prylfeatures::NuzlockeCause> wipe;
        std::int64_t saveRevision = 0;
        // A save accepted once the run had ended holds its end: the run is final.
        bool endSaved = false;
        std::set<std::string> operations;
        std::size_t events = 0;
        nlohmann::json requests = nlohmann::json::array();
    };

    static void apply(Run& run, const std::string& player, const nlohmann::json& body);
    static void applyEvent(Run& run, const std::string& player, const nlohmann::json& body);
    static nlohmann::json snapshot(const Run& run);

    std::map<std::string, Run> runs_;
};

} // namespace fakeservice
