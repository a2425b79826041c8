/*
 * Keeps one small file per ROM whose whole content is the digest text, with no header or newline.
 * Writing compares with the stored value first and then replaces the file; reading treats content
 * of any other shape as nothing remembered. Both build the path through the same identity check,
 * so a malformed ROM SHA-1 throws before the disk is touched.
 */
#include "PrylSaveCoordinator/AdmittedSaves.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>

namespace prylsavecoordinator {
namespace {

constexpr std::size_t digestLength = 64;

// Lowercase only: a digest with 'A' to 'F' is refused when writing and counts as absent when
// reading.
bool isDigest(const std::string& text)
{
    return text.size() == digestLength
        && std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

AdmittedSaves::AdmittedSaves(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

std::filesystem::path AdmittedSaves::fileOf(const std::string& romSHA1) const
{
    // The name comes from the running cartridge: nothing but its identity may reach the path.
    if (!prylruntime::BatterySaveImage::validROMIdentity(romSHA1))
        throw std::invalid_argument("An admitted save is remembered only for a ROM SHA-1.");
    return m_folder / (romSHA1 + ".digest");
}

void AdmittedSaves::remember(const std::string& romSHA1, const std::string& digest) const
{
    const std::filesystem::path file = fileOf(romSHA1);
    if (!isDigest(digest))
        throw std::invalid_argument("An admitted save is remembered only by a SHA-256 digest.");
    // A damaged file recalls as nothing, which equals no digest, so it is replaced below.
    if (recalled(romSHA1) == digest)
        return;
    platform::ensureFolder(m_folder, 0700);
    platform::replaceFile(
        file, std::span(reinterpret_cast<const std::uint8_t*>(digest.data()), digest.size()), ".admitted-");
}

std::optional<std::string> AdmittedSaves::recalled(const std::string& romSHA1) const
{
    const std::filesystem::path file = fileOf(romSHA1);
    if (platform::pathType(file) != platform::PathType::regularFile)
        return std::nullopt;
    std::optional<platform::ReadOnlyFile> opened = platform::ReadOnlyFile::open(file);
    // The length must match exactly: a digest followed by a newline is 65 bytes and yields
    // nothing.
    if (!opened || opened->size() != digestLength)
        return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> bytes = opened->read(digestLength);
    if (!bytes)
        return std::nullopt;
    std::string digest(bytes->begin(), bytes->end());
    return isDigest(digest) ? std::optional(std::move(digest)) : std::nullopt;
}

} // namespace prylsavecoordinator
