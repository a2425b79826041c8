#pragma once

#include <exception>

namespace quorhost {

// The failure of a nuzlocke run's session as the player model's hooks meet it: `notConnected` when the
// character's run has no owner to check or record a save.
class NuzlockeSessionError : public std::exception {
public:
    enum class Case { notConnected };

    explicit NuzlockeSessionError(Case errorCase)
        : m_case(errorCase)
    {
    }
    Case errorCase() const { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const NuzlockeSessionError& other) const { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace quorhost
