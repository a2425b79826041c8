#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylServices/ServicePresenceController.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <QUuid>

#include <cstdint>
#include <exception>
#include <string>

namespace pryltradestorage {
struct TradeJournalScope;
}

namespace prylsavecoordinator {

// The cartridge instance a save belongs to: the loaded instance's token, its ROM and the emulator
// session's generation of that load.
struct SaveReconciliationSelection {
    QUuid token;
    std::string romSHA1;
    std::uint64_t generation = 0;

    // The same token as the runtime's cartridge tokens carry it.
    static QUuid tokenOf(const prylcore::Uuid& bytes)
    {
        return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    static prylcore::Uuid bytesOf(const QUuid& token)
    {
        const QByteArray bytes = token.toRfc4122();
        prylcore::Uuid uuid {};
        std::copy(bytes.begin(), bytes.end(), uuid.begin());
        return uuid;
    }

    bool operator==(const SaveReconciliationSelection&) const = default;
};

// The service account a reconciliation runs for. Its account identifier is learned from the replies.
struct SaveReconciliationAccount {
    std::uint64_t credentialRevision = 0;
    std::string playerID;
    std::string origin;
    std::string pathPrefix;

    // Applies the trade journal scope's rules to the player, origin and path prefix and keeps the origin
    // and prefix in the scope's normal form; the scope's invalidInput otherwise.
    static SaveReconciliationAccount make(
        std::uint64_t credentialRevision, std::string playerID, std::string origin, std::string pathPrefix);
    // The trade journal's scope of the account's save `save`; the scope's invalidInput for one it refuses.
    pryltradestorage::TradeJournalScope journalScope(const pryltrade::ServiceSaveScope& save) const;

    bool operator==(const SaveReconciliationAccount&) const = default;
};

// An admitted online save session: the cartridge instance, the account, the service's head, the session
// the service issued and the presence identity connected for it.
struct ReconciledSaveSession {
    SaveReconciliationSelection selection;
    SaveReconciliationAccount account;
    pryltrade::ServiceSaveReceipt head;
    std::string sessionID;
    prylservices::ServicePresenceContext presence;

    bool operator==(const ReconciledSaveSession&) const = default;
};

class SaveReconciliationError : public std::exception {
public:
    enum class Case {
        retired,
        invalidReply,
        unsupportedCartridge,
        recoveryRequired,
        localRecoveryRequired,
        nativeIdentityChanged,
        presenceChanged,
        noCartridge,
    };

    explicit SaveReconciliationError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const SaveReconciliationError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace prylsavecoordinator
