#pragma once

#include <exception>
#include <string>

namespace prylsavecoordinator {

// Why trade recovery, or one of its checks of what the ledger sent, stopped.
class TradeRecoveryError : public std::exception {
public:
    enum class Case {
        differentCartridge,
        retired,
        busy,
        invalidReply,
        localHistoryRequired,
        recoveryRequired,
        presenceChanged,
        budgetExceeded,
        requestChanged,
    };

    explicit TradeRecoveryError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    // differentCartridge, naming the ROM SHA-1 of the journal's trade.
    static TradeRecoveryError differentCartridge(std::string romSHA1)
    {
        TradeRecoveryError error(Case::differentCartridge);
        error.m_romSHA1 = std::move(romSHA1);
        return error;
    }

    Case errorCase() const noexcept { return m_case; }
    const std::string& romSHA1() const noexcept { return m_romSHA1; }
    const char* what() const noexcept override { return text(m_case); }
    static const char* text(Case errorCase) noexcept;
    bool operator==(const TradeRecoveryError& other) const noexcept
    {
        return m_case == other.m_case && m_romSHA1 == other.m_romSHA1;
    }

private:
    Case m_case;
    std::string m_romSHA1;
};

} // namespace prylsavecoordinator
