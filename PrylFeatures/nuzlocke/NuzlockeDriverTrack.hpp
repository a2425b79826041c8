#pragma once

#include "PrylFeatures/nuzlocke/NuzlockeNativeDecision.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeNativeTranslation.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace prylfeatures {

class NuzlockeSessionCoordinator;

// What both nuzlocke drivers keep of the native events of one running game session, and the steps they
// share around recording: the guards an event passes first, the translation, and the decision with the
// encounter tracking that follows a processed event. Nothing here changes before an event is processed to
// the end, so a refused or failed event leaves the track as it was.
class NuzlockeDriverTrack {
public:
    using Rules = NuzlockeNativeTranslation::Rules;

    // Marks an operation that passed its guards as running until it returns.
    class Busy {
    public:
        explicit Busy(NuzlockeDriverTrack& track);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        bool& m_busy;
    };

    // NuzlockeError `invalidBinding` for generation 0 or an owner token that is not an identifier.
    NuzlockeDriverTrack(
        Rules rules, NuzlockeSpeciesRules species, std::uint64_t generation, std::string ownerToken);

    const NuzlockeSpeciesRules& species() const { return m_species; }
    const std::string& ownerToken() const { return m_ownerToken; }

    // Ends, as interrupted, the rules encounter an earlier game session left open, recorded at
    // `saveRevision` and not sent; once, before the first event. With `refusePendingCapture`, a pending
    // capture fails with NuzlockeRecoveryError `unavailable` and the track stays unprepared.
    QCoro::Task<> prepareColdOwner(
        NuzlockeSessionCoordinator& coordinator, std::int64_t saveRevision, bool refusePendingCapture);

    // The guards every event passes before anything is read or written: its own validation, the
    // authorization's form and kind, a prepared and idle driver, this session's generation, cartridge and
    // native layer, and the order of sequences. Gives the last decision back when `event` repeats the last
    // event exactly; none when the event is the next one to process.
    std::optional<NuzlockeNativeDecision> admit(
        const prylcore::NuzlockeNativeEvent& event, const std::optional<std::string>& authorization) const;

    // The rule event `event` stands for in `state`; see NuzlockeNativeTranslation.
    std::optional<NuzlockeEvent> translate(const prylcore::NuzlockeNativeEvent& event,
        const NuzlockeRunState& state, const NuzlockeBinding& binding,
        const prylcore::NuzlockeNativeCheckpoint* checkpoint,
        const std::optional<std::string>& authorization) const;

    // The decision for `event` after `rule` was recorded, with `after` the run state that followed; moves
    // the encounter tracking on and remembers the event and its decision. NuzlockeError `invalidEvent` for
    // a wild start whose rule is no encounter start, changing nothing.
    NuzlockeNativeDecision finish(const prylcore::NuzlockeNativeEvent& event,
        const std::optional<NuzlockeEvent>& rule, const NuzlockeRunState& after);

private:
    Rules m_rules;
    NuzlockeSpeciesRules m_species;
    std::uint64_t m_generation;
    std::string m_ownerToken;
    std::optional<std::uint64_t> m_nativeGeneration;
    std::optional<prylcore::NuzlockeNativeEvent> m_lastEvent;
    std::optional<NuzlockeNativeDecision> m_lastDecision;
    NuzlockeBattleTracking m_battle;
    bool m_prepared = false;
    bool m_busy = false;
};

// The rule is a start the service authorised, which the drivers send at once.
bool isAuthorizedStart(const std::optional<NuzlockeEvent>& rule);

// The sequence a rule event recorded after `state` takes; NuzlockeError `sequenceConflict` past the last.
std::int64_t nextRulesSequence(const NuzlockeRunState& state);

} // namespace prylfeatures
