/*
 * Holds the catalogue of derived games and turns a base image plus a shipped patch into an image
 * that matches a recorded digest. Entries are selected by base digest with derived, bundled loads
 * the patch file of one entry, and apply checks base, patch and result in that order. The entries
 * are function-local statics built on first use, so they can use the base digests whatever the
 * order of static initialisation.
 */
#include "PrylRuntime/library/RegionPatch.hpp"

#include "PrylRuntime/library/LiquidCrystalPatch.hpp"
#include "PrylRuntime/library/PatchFormats.hpp"
#include "PrylRuntime/library/RegionPatchDigests.hpp"

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"

namespace prylruntime {
namespace {

constexpr std::size_t size16MiB = 16'777'216;
constexpr std::size_t size32MiB = 33'554'432;

} // namespace

// The text is composed from the members, because the parameters have been moved from by then. This
// relies on m_text being declared after the other three, since members are initialised in
// declaration order.
RegionPatch::Failure::Failure(Case errorCase, std::string title, std::string baseTitle)
    : m_case(errorCase)
    , m_title(std::move(title))
    , m_baseTitle(std::move(baseTitle))
    , m_text(text(m_case, m_title, m_baseTitle))
{
}

RegionPatch::Failure RegionPatch::Failure::source(std::string title, std::string baseTitle)
{
    return Failure(Case::source, std::move(title), std::move(baseTitle));
}

RegionPatch::Failure RegionPatch::Failure::patch(std::string title)
{
    return Failure(Case::patch, std::move(title), {});
}

RegionPatch::Failure RegionPatch::Failure::result(std::string title)
{
    return Failure(Case::result, std::move(title), {});
}

std::string RegionPatch::Failure::text(Case errorCase, const std::string& title, const std::string& baseTitle)
{
    switch (errorCase) {
    case Case::source:
        return "Import " + baseTitle + " to create " + title
            + ". Your existing game files and saves are unchanged.";
    case Case::patch:
        return "The " + title + " patch could not be verified. Reinstall the current Quor app and retry.";
    case Case::result:
        return "The patched game did not match Quor\u2019s supported " + title
            + " version. No game was replaced.";
    }
    return {};
}

std::string_view RegionPatch::formatText(Format format)
{
    switch (format) {
    case Format::ips:
        return "ips";
    case Format::ups:
        return "ups";
    case Format::bps:
        return "bps";
    }
    return {};
}

std::optional<RegionPatch::Format> RegionPatch::formatNamed(std::string_view text)
{
    // Searching through formatText keeps both directions in step. The match is exact: "ups" gives
    // Format::ups, while "UPS", ".ups" and empty text give nothing.
    for (Format format : { Format::ips, Format::ups, Format::bps }) {
        if (formatText(format) == text)
            return format;
    }
    return std::nullopt;
}

const std::string& RegionPatch::fireRedSHA1()
{
    static const std::string identity(LiquidCrystalPatch::sourceSHA1);
    return identity;
}

const std::string& RegionPatch::emeraldSHA1()
{
    static const std::string identity = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";
    return identity;
}

const RegionPatch& RegionPatch::liquidCrystal()
{
    static const RegionPatch entry { "Pokemon Liquid Crystal", "FireRed USA 1.0", fireRedSHA1(), size16MiB,
        "7acf9d4c14b570a375402cb4dd2619f910a8a45b", size16MiB, std::string(regionpatchdigests::liquidCrystal),
        "PKMNLC-3.3.00512", Format::ips };
    return entry;
}

const RegionPatch& RegionPatch::radicalRed()
{
    static const RegionPatch entry { "Radical Red 4.1", "FireRed USA 1.0", fireRedSHA1(), size16MiB,
        "964f951a0fdaf209e4ea1344883ef0d557bb3a80", size32MiB, std::string(regionpatchdigests::radicalRed),
        "radical-red-4.1", Format::ups };
    return entry;
}

const RegionPatch& RegionPatch::crystalAdvanceRedux()
{
    static const RegionPatch entry { "Crystal Advance Redux", "FireRed USA 1.0", fireRedSHA1(), size16MiB,
        "891496dd316484c2bc99d63abe64b35a13ba34ce", size32MiB,
        std::string(regionpatchdigests::crystalAdvanceRedux), "crystal-advance-redux", Format::ups };
    return entry;
}

const RegionPatch& RegionPatch::inclementEmerald()
{
    static const RegionPatch entry { "Inclement Emerald (Quor edition)", "Emerald USA", emeraldSHA1(),
        size16MiB, "207ed266cf2ebd209da0c0076eeda9c828d880f1", size32MiB,
        std::string(regionpatchdigests::inclementEmerald), "inclement-emerald-quor", Format::bps };
    return entry;
}

const std::vector<RegionPatch>& RegionPatch::all()
{
    // The vector holds copies of the entries, and its order is the order in which derived returns
    // them.
    static const std::vector<RegionPatch> catalogue { liquidCrystal(), radicalRed(), crystalAdvanceRedux(),
        inclementEmerald() };
    return catalogue;
}

std::vector<RegionPatch> RegionPatch::derived(
    std::string_view identity, const std::vector<RegionPatch>& catalogue)
{
    std::vector<RegionPatch> entries;
    for (const RegionPatch& entry : catalogue) {
        // Digests are compared as text, so an identity in uppercase hex finds nothing. With the
        // default catalogue the FireRed digest gives three entries and the Emerald digest one.
        if (entry.sourceSHA1 == identity)
            entries.push_back(entry);
    }
    return entries;
}

std::vector<std::uint8_t> RegionPatch::bundled(const std::filesystem::path& patchFolder) const
{
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        // Appending the extension keeps dots inside a resource name: "radical-red-4.1" becomes
        // "radical-red-4.1.ups", where replacing the extension would lose the ".1".
        auto file
            = platform::ReadOnlyFile::open(patchFolder / (resource + "." + std::string(formatText(format))));
        if (file)
            bytes = file->read(static_cast<std::size_t>(file->size()));
    } catch (const platform::DurableFileError&) {
        // A patch that cannot be read is as unusable as a missing one: reinstalling restores it.
    }
    // No digest is checked here, so the bytes stay unproven until apply hashes them.
    if (!bytes)
        throw Failure::patch(title);
    return std::move(*bytes);
}

std::vector<std::uint8_t> RegionPatch::apply(
    std::span<const std::uint8_t> base, std::span<const std::uint8_t> patch) const
{
    // The whole entry is compared, so a copy of the Liquid Crystal entry with any field changed
    // takes the general path below. For the unchanged entry the checks below are skipped, and
    // LiquidCrystalPatch::Failure passes through untranslated.
    if (*this == liquidCrystal())
        return LiquidCrystalPatch::apply(base, patch);
    // The size is compared first, so an image of the wrong length is refused without being hashed.
    // When base and patch are both wrong, the base is the one reported.
    if (base.size() != sourceBytes || platform::sha1Hex(base) != sourceSHA1)
        throw Failure::source(title, baseTitle);
    if (platform::sha256Hex(patch) != patchSHA256)
        throw Failure::patch(title);
    std::vector<std::uint8_t> result;
    try {
        switch (format) {
        case Format::ips:
            result = LiquidCrystalPatch::applyIPS(base, patch);
            break;
        case Format::ups:
            result = PatchFormats::applyUPS(base, patch);
            break;
        case Format::bps:
            result = PatchFormats::applyBPS(base, patch);
            break;
        }
    } catch (const LiquidCrystalPatch::Failure&) {
        throw Failure::patch(title);
    } catch (const PatchFormats::Malformed&) {
        throw Failure::patch(title);
    }
    // An applier that ends without an error must still have produced the exact image. For Radical
    // Red 4.1 that is 33,554,432 bytes with the recorded SHA-1.
    if (result.size() != targetBytes || platform::sha1Hex(result) != targetSHA1)
        throw Failure::result(title);
    return result;
}

} // namespace prylruntime
