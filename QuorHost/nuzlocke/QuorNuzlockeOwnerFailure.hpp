#pragma once

#include <exception>

namespace quorhost {

// Why the owner of a nuzlocke run refused or stopped an operation.
class QuorNuzlockeOwnerFailure : public std::exception {
public:
    enum class Case {
        // The owner is no longer wanted: its character was left or its operation was stopped.
        retired,
        // The character or cartridge cannot run under the owner's rules now.
        unsupported,
        // The device and the service disagree about the run, or a save is still owed.
        cleanupRequired,
        // The run has ended; only its terminal recovery may follow.
        terminalRecoveryRequired,
    };

    explicit QuorNuzlockeOwnerFailure(Case errorCase)
        : m_case(errorCase)
    {
    }
    Case errorCase() const { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const QuorNuzlockeOwnerFailure& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace quorhost
