/*
 * Defines the values passed around when a battery save is replaced by one the service has chosen.
 * A context names one save revision, a trade recovery pairs two contexts, and a gate says whether
 * such a recovery is involved. A replacement joins image bytes to a context, and a receipt records
 * the outcome. The classes expose their state through const accessors only, so what a constructor
 * checked stays true until the object is assigned to or moved from.
 */
#pragma once

#include "PrylRuntime/saves/GameSaveProfile.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace prylruntime {

// Why an authoritative restore value or operation was refused.
class AuthoritativeRestoreError : public std::exception {
public:
    enum class Case {
        // Also used for malformed trade identifiers and for a permit whose expected generation is
        // 0.
        invalidContext,
        contextMismatch,
        // Either no profile matches the ROM digest, or the matching profile has another service
        // name.
        unsupportedProfile,
        digestMismatch,
        lineageMismatch,
        counterMismatch,
        ambiguousPayload,
        // The trade recoveries must be equal in full, or absent on both sides.
        recoveryMismatch,
        // Concerns the permit, whereas notCurrent concerns the ticket that uses it.
        revoked,
        inProgress,
        notCurrent,
    };

    explicit AuthoritativeRestoreError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override { return text(m_case); }
    bool operator==(const AuthoritativeRestoreError& other) const noexcept { return m_case == other.m_case; }
    static const char* text(Case errorCase) noexcept;

private:
    Case m_case;
};

// The service's description of one save revision; every field checked at construction.
class AuthoritativeSaveContext {
public:
    // Throws AuthoritativeRestoreError::invalidContext at the first field that breaks its rule.
    AuthoritativeSaveContext(std::string accountID, std::string playerID, std::string campaignID,
        std::uint64_t revision, std::string romSHA1, std::string profileID, std::string rawDigest,
        std::string lineage, std::uint32_t gameSaveCounter);

    const std::string& accountID() const { return m_accountID; }
    const std::string& playerID() const { return m_playerID; }
    const std::string& campaignID() const { return m_campaignID; }
    std::uint64_t revision() const { return m_revision; }
    const std::string& romSHA1() const { return m_romSHA1; }
    const std::string& profileID() const { return m_profileID; }
    const std::string& rawDigest() const { return m_rawDigest; }
    const std::string& lineage() const { return m_lineage; }
    std::uint32_t gameSaveCounter() const { return m_gameSaveCounter; }
    // Compares all nine fields, so two revisions of the same save are different contexts.
    bool operator==(const AuthoritativeSaveContext&) const = default;

private:
    std::string m_accountID;
    std::string m_playerID;
    // Exactly 32 lowercase hex digits.
    std::string m_campaignID;
    // From 1 to the largest signed 64-bit value, so it also fits a signed column or field.
    std::uint64_t m_revision;
    std::string m_romSHA1;
    std::string m_profileID;
    // 64 lowercase hex digits, matched against the digest of the image bytes.
    std::string m_rawDigest;
    // 8 lowercase hex digits, matched against the lineage read from the image.
    std::string m_lineage;
    std::uint32_t m_gameSaveCounter;
};

// "fire-red-1.0", "liquid-crystal", or "emerald" for every other profile.
std::string_view serviceProfileID(const GameSaveProfile& profile);

// Ties one trade to the save context before it and the context selected for it. Both must share
// account, player, campaign, ROM, profile and lineage.
class AuthoritativeTradeRecovery {
public:
    // The stage decides how the contexts relate: equal for committed, one revision apart for
    // deliveredUncollected.
    enum class Stage { committed, deliveredUncollected };

    // Throws invalidContext for malformed identifiers, contextMismatch when the contexts disagree.
    AuthoritativeTradeRecovery(std::string requestID, std::string tradeID, Stage stage,
        AuthoritativeSaveContext baseline, AuthoritativeSaveContext selected);

    const std::string& requestID() const { return m_requestID; }
    const std::string& tradeID() const { return m_tradeID; }
    Stage stage() const { return m_stage; }
    const AuthoritativeSaveContext& baseline() const { return m_baseline; }
    const AuthoritativeSaveContext& selected() const { return m_selected; }
    bool operator==(const AuthoritativeTradeRecovery&) const = default;

private:
    std::string m_requestID;
    std::string m_tradeID;
    Stage m_stage;
    AuthoritativeSaveContext m_baseline;
    // Must equal the context of the replacement or permit that carries this recovery; the baseline
    // is not compared there.
    AuthoritativeSaveContext m_selected;
};

// The condition under which a replacement is allowed: finishing or undoing one trade, or no trade.
class AuthoritativeRecoveryGate {
public:
    static AuthoritativeRecoveryGate noUnresolvedTrade() { return AuthoritativeRecoveryGate(std::nullopt); }
    static AuthoritativeRecoveryGate tradeRecovery(AuthoritativeTradeRecovery recovery)
    {
        return AuthoritativeRecoveryGate(std::move(recovery));
    }
    // The trade recovery, or nothing for noUnresolvedTrade.
    const std::optional<AuthoritativeTradeRecovery>& asTradeRecovery() const { return m_recovery; }
    bool operator==(const AuthoritativeRecoveryGate&) const = default;

private:
    // Private, so a gate is made through one of the two named functions and the call site states
    // which condition it means.
    explicit AuthoritativeRecoveryGate(std::optional<AuthoritativeTradeRecovery> recovery)
        : m_recovery(std::move(recovery))
    {
    }
    std::optional<AuthoritativeTradeRecovery> m_recovery;
};

// The service's image checked against its context.
class AuthoritativeBatteryReplacement {
public:
    // Throws AuthoritativeRestoreError or SaveError.
    AuthoritativeBatteryReplacement(std::span<const std::uint8_t> bytes, AuthoritativeSaveContext context,
        std::optional<AuthoritativeTradeRecovery> tradeRecovery);

    const AuthoritativeSaveContext& context() const { return m_context; }
    const std::optional<AuthoritativeTradeRecovery>& tradeRecovery() const { return m_tradeRecovery; }
    const ValidatedSaveImage& image() const { return m_image; }

private:
    AuthoritativeSaveContext m_context;
    std::optional<AuthoritativeTradeRecovery> m_tradeRecovery;
    // Default-constructed at first and filled as the constructor's last step, so a finished object
    // holds a checked image.
    ValidatedSaveImage m_image;
};

// The proof of a finished restore.
struct AuthoritativeRestoreReceipt {
    // The receipt is a plain aggregate: it checks nothing itself and relies on the code that fills
    // it for agreement between its fields.
    AuthoritativeSaveContext context;
    AuthoritativeRecoveryGate recovery;
    std::uint64_t generation;
    std::string batteryDigest;
    bool operator==(const AuthoritativeRestoreReceipt&) const = default;
};

} // namespace prylruntime
