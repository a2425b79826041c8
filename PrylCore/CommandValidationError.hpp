/*
 * Declares one exception type for all the reasons a command is refused: a case, plus the details
 * some cases carry. Errors are made through the named factories, since the constructor is private,
 * so a case always comes with its own details. Callers switch on errorCase() and then read the
 * accessors that belong to it.
 */
#pragma once

#include <cstdint>
#include <exception>

namespace prylcore {

// Why a key set, key script or RAM write can't be built. Callers map it to their own errors or texts.
class CommandValidationError : public std::exception {
public:
    // Adding a case takes a factory here and a text in what().
    enum class Case {
        writeOutsideRAM,
        unsupportedKeys,
        frameLimitExceeded,
        emptyWrite,
        zeroFrameDuration,
        emptyKeyScript,
        invalidFrameLimit,
        totalFrameCountOverflow,
    };

    static CommandValidationError writeOutsideRAM(std::uint32_t address, std::int64_t byteCount);
    static CommandValidationError unsupportedKeys(std::uint16_t rawKeys);
    static CommandValidationError frameLimitExceeded(std::uint32_t maximum);
    // Cases without details need only the constructor, so their factories are defined in place.
    static CommandValidationError emptyWrite() { return CommandValidationError(Case::emptyWrite); }
    static CommandValidationError zeroFrameDuration()
    {
        return CommandValidationError(Case::zeroFrameDuration);
    }
    static CommandValidationError emptyKeyScript() { return CommandValidationError(Case::emptyKeyScript); }
    static CommandValidationError invalidFrameLimit()
    {
        return CommandValidationError(Case::invalidFrameLimit);
    }
    static CommandValidationError totalFrameCountOverflow()
    {
        return CommandValidationError(Case::totalFrameCountOverflow);
    }

    // Tells which accessors below mean anything; the others return zero.
    Case errorCase() const noexcept { return m_case; }
    // writeOutsideRAM: the span asked for.
    std::uint32_t address() const noexcept { return m_address; }
    std::int64_t byteCount() const noexcept { return m_byteCount; }
    // unsupportedKeys: the raw keys given.
    std::uint16_t rawKeys() const noexcept { return m_rawKeys; }
    // frameLimitExceeded: the limit given.
    std::uint32_t maximum() const noexcept { return m_maximum; }

    const char* what() const noexcept override;
    // Compares the details as well as the case.
    bool operator==(const CommandValidationError& other) const noexcept;

private:
    // Leaves every detail at its zero default for the factory to fill in.
    explicit CommandValidationError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case m_case;
    std::uint32_t m_address = 0;
    std::int64_t m_byteCount = 0;
    std::uint16_t m_rawKeys = 0;
    std::uint32_t m_maximum = 0;
};

} // namespace prylcore
