#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylNetwork/SchedulerClock.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace quorhost {

// The first save of a region the character has never visited: the region's cartridge boots in an emulator
// session of its own, without a display, and the managed start-up driver plays the new game's introduction
// under the character's name and makes the game's first save. One intro serves one call; its session is
// stopped when the call ends. Main thread only; the session runs on its own thread.
class QuorRegionFerryIntro {
public:
    static constexpr std::chrono::seconds deadline { 150 };
    static constexpr std::chrono::milliseconds firstFramePoll { 5 };
    static constexpr std::uint8_t gender = 0;
    static constexpr std::size_t saveBytes = 131072;

    QuorRegionFerryIntro();
    // An intro whose session's thread runs `console` in place of the native core, for games modelled
    // without one.
    explicit QuorRegionFerryIntro(prylruntime::EmulatorSession::Console console);
    QuorRegionFerryIntro(const QuorRegionFerryIntro&) = delete;
    QuorRegionFerryIntro& operator=(const QuorRegionFerryIntro&) = delete;

    // The battery save of `rom`'s new game once it has saved for the first time, exactly 131,072 bytes.
    // Throws RegionFerryError.timedOut when the deadline passes or `cancellation` is asked first,
    // invalidRequest when the cartridge is not `romSHA1`, invalidResponse for a save of another size;
    // platform::CancellationError when asked to stop while waiting for the first frame;
    // UnresponsiveGameError when the game stopped responding; otherwise the session's or the driver's error
    // unchanged.
    QCoro::Task<std::vector<std::uint8_t>> fresh(prylcore::CartridgeImage rom, std::string romSHA1,
        std::string username, std::stop_token cancellation = {});

    const std::shared_ptr<prylruntime::EmulatorSession>& session() const { return m_session; }

private:
    QCoro::Task<std::vector<std::uint8_t>> play(prylcore::CartridgeImage rom, std::string romSHA1,
        std::string username, std::stop_token cancellation);
    bool expired(double deadlineSeconds, const std::stop_token& cancellation) const;

    std::shared_ptr<prylruntime::EmulatorSession> m_session;
    std::shared_ptr<prylnetwork::SchedulerClock> m_clock;
};

} // namespace quorhost
