#pragma once

#include "PrylServices/ServiceCredentialStorage.hpp"

namespace quorhost {

// The credential of a game played without a character: none, ever. The only device credential a keychain
// holds is the legacy character's, whose campaign such a game must not write into and whose token the lobby
// keeps as that character's proof; so the game never reads it, and its saves stay on this computer.
class NoCredentialStorage final : public prylservices::ServiceCredentialStorage {
public:
    QCoro::Task<std::optional<std::vector<std::uint8_t>>> load() override;
    // Nothing may be connected here: throws ServiceCredentialStorageError, and the account stays without one.
    QCoro::Task<> store(std::vector<std::uint8_t> data) override;
    QCoro::Task<> remove() override;
    // Nothing is kept, so nothing is lost as the app quits.
    bool sessionOnly() const override { return false; }
};

} // namespace quorhost
