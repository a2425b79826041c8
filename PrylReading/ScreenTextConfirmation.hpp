#pragma once

#include "PrylReading/ReadingInterfaces.hpp"
#include "PrylReading/ReadingMemoryDecisions.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylreading {

// What screen text confirmation reads of the reading coordinator that runs it. Main thread only.
class ScreenTextHost {
public:
    virtual ~ScreenTextHost() = default;
    // The last accepted memory frame.
    virtual const std::optional<MemoryReadingFrame>& storedFrame() const = 0;
    virtual const ReadingMemoryDecisions& memoryDecisions() const = 0;
    virtual std::shared_ptr<CartridgeTextCorrecting> corrector() const = 0;
    virtual ReadingSpeechOutput& speech() const = 0;
    // The speech clock, in seconds.
    virtual double now() const = 0;
    // Whether the recognition job `id` may still speak.
    virtual bool isCurrent(std::uint64_t id, bool manual) const = 0;
};

// Turns a recognised reading of the game picture into speech: what is new, less what memory has read or
// was just spoken, replaced by exact text from memory or the cartridge where possible, with a newly
// selected option first. A job that stops being current at any await ends without speaking. Main thread
// only.
class ScreenTextConfirmation {
public:
    explicit ScreenTextConfirmation(ScreenTextHost& host);

    // A reading two recognitions agreed on, or the held candidate of an unchanged picture.
    QCoro::Task<> confirm(std::optional<ScreenReading> reading, std::uint64_t id);
    // The player asked for the screen: everything on it, only corrected. Whether anything was spoken.
    QCoro::Task<bool> readManually(ScreenReading reading, std::uint64_t id);
    // The lines as the cartridge writes them: the whole text when it matches as one, else each line that
    // matches; unmatched lines are left out.
    static QCoro::Task<std::vector<std::string>> corrected(
        std::vector<std::string> lines, std::shared_ptr<CartridgeTextCorrecting> corrector);

    // The reading later ones are compared with.
    const std::optional<ScreenReading>& lastReading() const { return m_lastReading; }
    void forgetLastReading() { m_lastReading.reset(); }
    // For another cartridge.
    void reset();

private:
    // Recognised lines that exact text from memory replaces.
    std::vector<std::string> memoryBlockTexts(
        const MemoryReadingFrame& frame, const ScreenReading& reading, std::vector<std::string>& lines) const;
    std::vector<std::string> withoutRecentSpeech(std::vector<std::string> lines) const;

    ScreenTextHost& m_host;
    std::optional<ScreenReading> m_lastReading;
    // Confirmations that reached cartridge correction.
    int m_liveNameTick = 0;
    // Expires with this object, for jobs resuming after it is gone.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace prylreading
