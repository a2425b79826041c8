#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

namespace prylruntime {

// Why a guarded change of the running game's RAM was refused or failed.
class RAMTransactionError : public std::exception {
public:
    enum class Case {
        preimageMismatch, // carries the address whose bytes differ
        permitRevoked,
        cartridgeMismatch,
        unreadablePreimage,
        writeFailedAndRestored,
        rollbackUnverified,
    };

    explicit RAMTransactionError(Case errorCase, std::uint32_t address = 0);
    static RAMTransactionError preimageMismatch(std::uint32_t address)
    {
        return RAMTransactionError(Case::preimageMismatch, address);
    }

    Case errorCase() const { return m_case; }
    std::uint32_t address() const { return m_address; }
    const char* what() const noexcept override { return m_text.c_str(); }
    bool operator==(const RAMTransactionError& other) const
    {
        return m_case == other.m_case && m_address == other.m_address;
    }
    static const char* text(Case errorCase);

private:
    Case m_case;
    std::uint32_t m_address;
    std::string m_text;
};

// A capability to change the running game's RAM or watch its saves, valid until its holder revokes it.
// Any thread may call any member; the holder must not revoke from inside the permit's own scope.
class RAMMutationPermit {
public:
    // Ends the permit; waits for a body running under it.
    void revoke();
    // Runs `body` while holding the permit's lock; throws permitRevoked without running it when revoked.
    template <typename Body> auto whileValid(Body body) -> decltype(body())
    {
        std::lock_guard guard(m_lock);
        if (!m_valid)
            throw RAMTransactionError(RAMTransactionError::Case::permitRevoked);
        return body();
    }

private:
    std::mutex m_lock;
    bool m_valid = true;
};

} // namespace prylruntime
