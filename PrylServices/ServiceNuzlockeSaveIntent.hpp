#pragma once

#include "PrylTrade/ledger/ServiceSaveAction.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylservices {

// The upload of a nuzlocke run's native save, kept in the owner's recovery store before it is sent, so
// that after a crash the same upload, operation id included, can be sent again and its receipt checked.
class ServiceNuzlockeSaveIntent {
public:
    static constexpr const char* kind = "nuzlocke-native-recovery";

    // Throws ServiceSaveError::invalidRequest for malformed ids, an image of the wrong size, or a base of
    // another account, player or cartridge, at the largest revision, under this operation, or whose
    // counter is not one below `counter`; the receipt reader's own error for a base it refuses.
    ServiceNuzlockeSaveIntent(std::string account, std::string player, std::string rom, std::string operation,
        std::uint32_t counter, std::vector<std::uint8_t> image,
        std::optional<pryltrade::ServiceSaveReceipt> base);

    const std::string& account() const { return m_account; }
    const std::string& player() const { return m_player; }
    const std::string& rom() const { return m_rom; }
    const std::string& operation() const { return m_operation; }
    const std::vector<std::uint8_t>& image() const { return m_image; }
    const std::optional<pryltrade::ServiceSaveReceipt>& base() const { return m_base; }
    std::string digest() const;

    std::vector<std::uint8_t> persistenceData() const;
    // Only the exact bytes persistenceData() writes.
    static ServiceNuzlockeSaveIntent restore(std::span<const std::uint8_t> data);

    // An upload within `session` after a base, an enrolment without one; anything else is invalidRequest.
    pryltrade::ServiceSaveAction action(const std::optional<std::string>& session) const;
    // ServiceSaveError::invalidResponse unless the receipt accepts exactly this upload.
    void validate(const pryltrade::ServiceSaveReceipt& receipt) const;

    bool operator==(const ServiceNuzlockeSaveIntent&) const = default;

private:
    std::string m_account;
    std::string m_player;
    std::string m_rom;
    std::string m_operation;
    std::uint32_t m_counter;
    std::vector<std::uint8_t> m_image;
    std::optional<pryltrade::ServiceSaveReceipt> m_base;
};

} // namespace prylservices
