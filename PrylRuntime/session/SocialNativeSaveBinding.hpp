#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace prylruntime {

// A social exchange delivered into a running game, bound to the save it was prepared against: it proves that
// the save the game completes continues exactly that save for the same trainer, and that the delivery request
// about to be persisted carries exactly that completed save. Every refusal is SaveError `unexpectedLineage`
// (a save that does not validate, and a request that is no JSON, keep their own errors). Immutable.
class SocialNativeSaveBinding {
public:
    SocialNativeSaveBinding(std::string profile, std::string exchange, std::string_view rom,
        std::uint64_t generation, std::span<const std::uint8_t> target, std::string_view digest);

    void validate(const CompletedGameSave& completed) const;
    void validateDeliveryRequest(std::string_view request, const CompletedGameSave& proof) const;

    const std::string& profile() const { return m_profile; }
    const std::string& exchange() const { return m_exchange; }
    const ValidatedSaveImage& target() const { return m_target; }
    std::uint64_t generation() const { return m_generation; }

private:
    std::string m_profile;
    std::string m_exchange;
    ValidatedSaveImage m_target;
    std::uint64_t m_generation;
};

} // namespace prylruntime
