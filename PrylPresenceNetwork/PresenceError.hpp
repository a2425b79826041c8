/*
 * Carries one failure case as an exception whose text is looked up from that case on demand.
 */
#pragma once

#include <exception>

namespace prylpresence {

// Failures of the presence client.
class PresenceError : public std::exception {
public:
    enum class Case { invalidConfiguration, unsupportedROM, invalidMessage, inactive, invalidClock };
    // These aliases let callers write PresenceError::invalidMessage without naming the nested
    // enum.
    static constexpr Case invalidConfiguration = Case::invalidConfiguration;
    static constexpr Case unsupportedROM = Case::unsupportedROM;
    static constexpr Case invalidMessage = Case::invalidMessage;
    static constexpr Case inactive = Case::inactive;
    static constexpr Case invalidClock = Case::invalidClock;

    // Not explicit, so a bare Case converts to an error where one is expected.
    PresenceError(Case errorCase)
        : case_(errorCase)
    {
    }

    Case errorCase() const { return case_; }
    const char* what() const noexcept override { return message(case_); }
    // The case is the whole identity of an error.
    bool operator==(const PresenceError& other) const { return case_ == other.case_; }

    static const char* message(Case errorCase);

private:
    Case case_;
};

} // namespace prylpresence
