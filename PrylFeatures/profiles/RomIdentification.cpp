/*
 * Works out which game a cartridge image is from its header and SHA-1. make() checks the size,
 * reads the header texts and hands the header and hash to classify(), which tries the most exact
 * evidence first: retail hash, known-hack hash, known-hack title, then the game code alone. The
 * resulting classification also decides whether the base game's memory layout may be used for the
 * image. The lookup tables are function-local statics, built on first use and shared by every
 * call.
 */
#include "PrylFeatures/profiles/RomIdentification.hpp"

#include "PrylFeatures/profiles/InclementEmeraldAddresses.hpp"
#include "PrylFeatures/profiles/Overloaded.hpp"
#include "PrylFeatures/profiles/RadicalRedAddresses.hpp"
#include "PrylFeatures/profiles/ReduxAddresses.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace prylfeatures {
namespace {

// The cartridge header format requires this byte at 0xB2; classify() takes its absence to mean the
// image is not a usable GBA cartridge.
constexpr std::uint8_t gbaFixedValue = 0x96;
constexpr std::size_t fixedValueOffset = 0xB2;
constexpr std::size_t versionOffset = 0xBC;

struct HeaderField {
    std::size_t offset;
    std::size_t length;
};

// The three text fields lie back to back, and the maker code ends right before the fixed byte at
// 0xB2.
constexpr HeaderField titleField { 0xA0, 12 };
constexpr HeaderField gameCodeField { 0xAC, 4 };
constexpr HeaderField makerCodeField { 0xB0, 2 };

// The field up to its first zero byte, printable ASCII kept and every other byte shown as "?", trimmed.
std::string headerText(RomIdentification::Header header, HeaderField field)
{
    const auto bytes = header.subspan(field.offset, field.length);
    std::string text;
    for (const auto byte : bytes) {
        if (byte == 0)
            break;
        text.push_back(byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?');
    }
    // The cast matters because isspace is undefined for negative char values.
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::ranges::find_if_not(text, isBlank);
    // The backward search stops at `first`, so a text of nothing but blanks gives an empty string
    // instead of a reversed range.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), isBlank).base();
    return { first, last };
}

std::string uppercased(std::string text)
{
    // Works byte by byte. The cast to unsigned char keeps bytes of non-ASCII letters, such as the
    // "é" in UTF-8, within the range toupper accepts.
    std::ranges::transform(text, text.begin(),
        [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return text;
}

// Game codes of bases that can be recognized without a known hash. "BPGE" maps to fireRed too, so
// LeafGreen and FireRed share one base.
const std::map<std::string, RomIdentification::Base, std::less<>>& baseGameCodes()
{
    using enum RomIdentification::Base;
    static const std::map<std::string, RomIdentification::Base, std::less<>> codes {
        { "BPRE", fireRed },
        { "BPGE", fireRed },
        { "BPEE", emerald },
    };
    return codes;
}

} // namespace

// Returns nullopt only for an image of impossible size; one that is not recognized still gets an
// identification, classified as Unsupported.
std::optional<RomIdentification> RomIdentification::make(const prylcore::CartridgeImage& image)
{
    const std::span<const std::uint8_t> romData = image.bytes();
    // The lower bound also guarantees that first(minimumImageSize) below stays within the image.
    if (romData.size() < minimumImageSize || romData.size() > maximumImageSize)
        return std::nullopt;
    std::array<std::uint8_t, minimumImageSize> header {};
    std::ranges::copy(romData.first(minimumImageSize), header.begin());

    RomIdentification identification;
    identification.m_sha1 = image.sha1();
    identification.m_title = headerText(header, titleField);
    identification.m_gameCode = headerText(header, gameCodeField);
    identification.m_makerCode = headerText(header, makerCodeField);
    identification.m_version = header[versionOffset];
    identification.m_classification = classify(header, identification.m_sha1);
    return identification;
}

RomIdentification::Classification RomIdentification::classify(Header header, std::string_view sha1)
{
    // Tested before the hashes, so an image without the fixed byte is Unsupported even if its hash
    // is listed.
    if (header[fixedValueOffset] != gbaFixedValue)
        return { Classification::Unsupported {} };
    if (const auto retail = retailROMs().find(sha1); retail != retailROMs().end())
        return { Classification::Retail { retail->second } };
    const auto& hacks = knownHacks();
    const auto known = [](const KnownHack& hack) -> Classification {
        return { Classification::KnownHack { hack.name, hack.base, hack.kind } };
    };
    // The whole list is searched by hash before titles are considered, so an exact match on a
    // later entry wins over a title match on an earlier one.
    if (const auto hack
        = std::ranges::find_if(hacks, [&](const KnownHack& hack) { return hack.sha1 == sha1; });
        hack != hacks.end())
        return known(*hack);
    const auto title = uppercased(headerText(header, titleField));
    // Entries without a title are skipped. Both sides are upper-cased, so case does not matter
    // here, unlike for the hash and game code.
    if (const auto hack = std::ranges::find_if(
            hacks, [&](const KnownHack& hack) { return hack.title && uppercased(*hack.title) == title; });
        hack != hacks.end())
        return known(*hack);
    // Reached only when neither hash nor title matched: an image with code "BPRE" and an unlisted
    // hash becomes a LikelyHack on fireRed, while "AXVE" falls through to Unsupported.
    if (const auto base = baseGameCodes().find(headerText(header, gameCodeField));
        base != baseGameCodes().end())
        return { Classification::LikelyHack { base->second } };
    return { Classification::Unsupported {} };
}

const std::map<std::string, RomIdentification::Base, std::less<>>& RomIdentification::retailROMs()
{
    // The keys are lower-case hex and are compared as exact text. Several images share a base, so
    // the base alone does not tell them apart.
    static const std::map<std::string, Base, std::less<>> roms {
        { "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", Base::fireRed },
        { "dd5945db9b930750cb39d00c84da8571feebf417", Base::fireRed },
        { "574fa542ffebb14be69902d1d36f1ec0a4afd71e", Base::fireRed },
        { "7862c67bdecbe21d1d69ce082ce34327e1c6ed5e", Base::fireRed },
        { "f3ae088181bf583e55daf962a92bb46f4f1d07b7", Base::emerald },
    };
    return roms;
}

const std::vector<RomIdentification::KnownHack>& RomIdentification::knownHacks()
{
    // The kind has consequences beyond the description: binaryPatch makes
    // usesBaseGameMemoryLayout() true, decompRebuild makes it false.
    static const std::vector<KnownHack> hacks {
        { "Pokémon Liquid Crystal", Base::fireRed, HackKind::binaryPatch,
            "7acf9d4c14b570a375402cb4dd2619f910a8a45b", std::nullopt },
        { "Pokémon Inclement Emerald", Base::emerald, HackKind::decompRebuild,
            std::string(InclementEmeraldAddresses::sha1), std::nullopt },
        { "Pokémon Crystal Advance Redux", Base::fireRed, HackKind::decompRebuild,
            std::string(ReduxAddresses::sha1), std::nullopt },
        { "Pokémon Radical Red 4.1", Base::fireRed, HackKind::decompRebuild,
            std::string(RadicalRedAddresses::sha1), std::nullopt },
    };
    return hacks;
}

std::string RomIdentification::rawValue(Base base)
{
    switch (base) {
    case Base::fireRed:
        return "FireRed";
    case Base::emerald:
        return "Emerald";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::optional<RomIdentification::Base> RomIdentification::baseFromRawValue(std::string_view rawValue)
{
    // Inverts rawValue() by trying each base, so the spellings live in one place. A new base has
    // to be added to this list as well. The match is exact: "firered" gives nullopt.
    for (const auto base : { Base::fireRed, Base::emerald }) {
        if (RomIdentification::rawValue(base) == rawValue)
            return base;
    }
    return std::nullopt;
}

std::string RomIdentification::printed(HackKind kind)
{
    switch (kind) {
    case HackKind::binaryPatch:
        return "binaryPatch";
    case HackKind::decompRebuild:
        return "decompRebuild";
    }
    return {};
}

std::string RomIdentification::Classification::description() const
{
    // std::visit needs the same return type from every lambda, hence the explicit std::string for
    // the unsupported case.
    return std::visit(Overloaded {
                          [](const Retail& retail) { return "retail " + rawValue(retail.base); },
                          [](const KnownHack& hack) {
                              return "known hack \"" + hack.name + "\" on " + rawValue(hack.base) + " ("
                                  + printed(hack.kind) + ")";
                          },
                          [](const LikelyHack& hack) { return "unverified hack on " + rawValue(hack.base); },
                          [](const Unsupported&) { return std::string("unsupported"); },
                      },
        value);
}

bool RomIdentification::Classification::usesBaseGameMemoryLayout() const
{
    // A binary patch counts as keeping the base game's addresses, while a rebuild does not. A
    // LikelyHack is known only by its game code, which says nothing about its layout, so it gets
    // false.
    return std::visit(Overloaded {
                          [](const Retail&) { return true; },
                          [](const KnownHack& hack) { return hack.kind == HackKind::binaryPatch; },
                          [](const LikelyHack&) { return false; },
                          [](const Unsupported&) { return false; },
                      },
        value);
}

bool RomIdentification::usesBaseGameMemoryLayout() const
{
    return m_classification.usesBaseGameMemoryLayout();
}

std::string RomIdentification::description() const
{
    // Gives, for example, BPRE v0 "POKEMON FIRE" [41cb23d8] retail FireRed; only the first eight
    // hash digits are shown.
    return m_gameCode + " v" + std::to_string(m_version) + " \"" + m_title + "\" [" + m_sha1.substr(0, 8)
        + "] " + m_classification.description();
}

} // namespace prylfeatures
