#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylservices::social {

// The sealed delivery request of each social exchange this device delivered, kept so that a delivery
// interrupted by a crash, a lost connection or a restart is sent again byte for byte. One file per origin,
// player and exchange; a record, once written, is never replaced or removed. Failures are
// ServiceSocialExchangeError (invalidRequest, invalidResponse) or the file layer's own DurableFileError.
// No lock and no thread of its own: its one user calls it on the main thread.
class QuorSocialDeliveryStore {
public:
    // Creates nothing.
    explicit QuorSocialDeliveryStore(std::filesystem::path directory)
        : directory_(std::move(directory))
    {
    }

    const std::filesystem::path& directory() const { return directory_; }

    // The stored record, or nothing when there is none (a dangling link counts as none). invalidRequest
    // for an exchange id that is not 32 lowercase hexadecimal digits; invalidResponse for a record that is
    // a link, not a regular file, or larger than a request may be.
    std::optional<std::vector<std::uint8_t>> read(
        const std::string& profile, const std::string& origin, const std::string& exchange) const;

    // Stores `record` durably (mode 0600, in a folder the store makes with mode 0700) unless the same
    // bytes are stored already. invalidRequest for a malformed exchange id, a folder that is a link or no
    // folder, a different record already stored (which stays), or a record larger than a request may be.
    void write(std::span<const std::uint8_t> record, const std::string& profile, const std::string& origin,
        const std::string& exchange) const;

private:
    std::filesystem::path file(
        const std::string& profile, const std::string& origin, const std::string& exchange) const;

    std::filesystem::path directory_;
};

} // namespace prylservices::social
