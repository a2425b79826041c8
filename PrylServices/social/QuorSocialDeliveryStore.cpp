/*
 * Maps an exchange to one file path and reads or writes the sealed record there. Both read() and
 * write() get the path from file(), which checks the exchange id before it becomes part of a name.
 * write() calls read() first, so what is already on disk decides whether the new bytes are stored,
 * skipped or refused.
 */
#include "PrylServices/social/QuorSocialDeliveryStore.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylServices/social/ServiceSocialExchangeWire.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace prylservices::social {
namespace {

using ErrorCase = ServiceSocialExchangeError::Case;

constexpr std::string_view temporaryPrefix = ".delivery-";
constexpr mode_t privateFolderMode = 0700;

} // namespace

std::filesystem::path QuorSocialDeliveryStore::file(
    const std::string& profile, const std::string& origin, const std::string& exchange) const
{
    if (!ServiceSocialExchangeCodec::hex(exchange, 32))
        throw ServiceSocialExchangeError(ErrorCase::invalidRequest);
    // Hashing origin and profile yields 64 hexadecimal digits whatever characters they hold; with
    // the dash, the 32-digit id and the suffix, a name is 102 characters long.
    return directory_ / (platform::sha256Hex(origin + "\n" + profile) + "-" + exchange + ".json");
}

std::optional<std::vector<std::uint8_t>> QuorSocialDeliveryStore::read(
    const std::string& profile, const std::string& origin, const std::string& exchange) const
{
    const std::filesystem::path path = file(profile, origin, exchange);
    switch (platform::pathType(path)) {
    case platform::PathType::missing:
        return std::nullopt;
    case platform::PathType::regularFile:
        break;
    case platform::PathType::symbolicLink:
        // exists() follows the link: false means its target is gone, while a link that leads
        // somewhere falls through to the error.
        if (!std::filesystem::exists(path))
            return std::nullopt;
        [[fallthrough]];
    default:
        throw ServiceSocialExchangeError(ErrorCase::invalidResponse);
    }
    auto opened = platform::ReadOnlyFile::open(path);
    if (!opened)
        return std::nullopt;
    // Checked before the read, so the size of an oversized file is never used for a buffer.
    if (opened->size() > ServiceSocialExchangeCodec::maximumBytes)
        throw ServiceSocialExchangeError(ErrorCase::invalidResponse);
    auto bytes = opened->read(static_cast<std::size_t>(opened->size()));
    if (!bytes || !opened->atEnd())
        throw platform::DurableFileError(platform::DurableFileError::Case::readFile);
    return bytes;
}

void QuorSocialDeliveryStore::write(std::span<const std::uint8_t> record, const std::string& profile,
    const std::string& origin, const std::string& exchange) const
{
    const std::filesystem::path path = file(profile, origin, exchange);
    switch (platform::pathType(directory_)) {
    case platform::PathType::missing:
        // Every folder made here is private: the records hold the player's save.
        platform::ensureFolder(directory_, privateFolderMode);
        break;
    case platform::PathType::folder:
        break;
    default:
        throw ServiceSocialExchangeError(ErrorCase::invalidRequest);
    }
    // Writing the same bytes again succeeds without touching the file; errors thrown by read()
    // leave write() unchanged.
    if (const auto stored = read(profile, origin, exchange)) {
        if (std::equal(stored->begin(), stored->end(), record.begin(), record.end()))
            return;
        throw ServiceSocialExchangeError(ErrorCase::invalidRequest);
    }
    if (record.size() > ServiceSocialExchangeCodec::maximumBytes)
        throw ServiceSocialExchangeError(ErrorCase::invalidRequest);
    platform::replaceFile(path, record, temporaryPrefix);
}

} // namespace prylservices::social
