#pragma once

#include "PrylRuntime/session/RegionalBattlePolicy.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorhost {

// The short notices over a Liquid Crystal game under its geography policy: each warp the policy blocked and
// each Silver Wing refused for a full Key Items pocket, as the game's own counters report them, shown for
// 8 seconds. The status is polled at most once a second. Main thread only.
class GeographyNotices {
public:
    using Status = prylruntime::LiquidCrystalGeographyStatus;
    using StatusSource = std::function<QCoro::Task<Status>()>;

    static constexpr const char* bagFullText
        = "Make room in your Key Items pocket, then speak to the elder again for the Silver Wing.";
    static constexpr const char* blockedText = "Visit Kanto through Ferry Transport in Olivine.";
    static constexpr double pollInterval = 1;
    static constexpr double shownFor = 8;
    // A transition of this kind counts as blocked but shows nothing.
    static constexpr std::uint8_t silentTransition = 250;

    // `lifecycle` is the player model's game life cycle, `changed` runs whenever the notice changes.
    GeographyNotices(
        StatusSource status, std::function<std::uint64_t()> lifecycle, std::function<void()> changed);

    // For every frame with an autosave sample: clears an expired notice, then polls the status when
    // `eligible` (the geography applies, the game is idle enough to save and takes input) and a poll is due.
    void observe(std::uint64_t sampleGeneration, bool eligible, double now);
    const std::optional<std::string>& notice() const { return m_notice; }
    bool polling() const { return m_polling; }

private:
    QCoro::Task<> poll(std::uint64_t lifecycle, std::uint64_t sampleGeneration, double now);
    void show(std::optional<std::string> notice);

    StatusSource m_status;
    std::function<std::uint64_t()> m_lifecycle;
    std::function<void()> m_changed;
    std::optional<std::string> m_notice;
    std::uint64_t m_generation = 0;
    std::uint64_t m_blockedCount = 0;
    std::uint64_t m_bagFullCount = 0;
    double m_pollAt = 0;
    double m_until = 0;
    bool m_polling = false;
    // Expires with the notices; a poll still waiting checks it before it touches them.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

} // namespace quorhost
