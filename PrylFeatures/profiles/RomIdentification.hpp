#pragma once

#include "PrylCore/CartridgeImage.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace prylfeatures {

// What a cartridge image is: a retail base game, a known hack, a likely hack or unsupported. Built once
// per prepared session from the image bytes, on any thread.
class RomIdentification {
public:
    enum class Base { fireRed, emerald };

    // `binaryPatch` keeps the base game's memory layout; `decompRebuild` has its own.
    enum class HackKind { binaryPatch, decompRebuild };

    struct Classification {
        struct Retail {
            Base base;
            bool operator==(const Retail&) const = default;
        };
        struct KnownHack {
            std::string name;
            Base base;
            HackKind kind;
            bool operator==(const KnownHack&) const = default;
        };
        struct LikelyHack {
            Base base;
            bool operator==(const LikelyHack&) const = default;
        };
        struct Unsupported {
            bool operator==(const Unsupported&) const = default;
        };

        std::variant<Retail, KnownHack, LikelyHack, Unsupported> value;

        // True for retail images and binary-patch hacks, which keep the base game's memory layout.
        bool usesBaseGameMemoryLayout() const;
        std::string description() const;
        bool operator==(const Classification&) const = default;
    };

    struct KnownHack {
        std::string name;
        Base base;
        HackKind kind;
        std::optional<std::string> sha1;
        // A header title to match.
        std::optional<std::string> title;
    };

    // Images outside these sizes are not cartridges.
    static constexpr std::size_t minimumImageSize = 192;
    static constexpr std::size_t maximumImageSize = 33'554'432;

    // The identification of a whole image, or nothing when it is shorter than 192 bytes or longer than
    // 32 MiB. An image without a GBA header is `unsupported`. The image's digest is the one taken when it
    // was read: it is not hashed again.
    static std::optional<RomIdentification> make(const prylcore::CartridgeImage& image);

    // The first bytes of an image, which hold its header.
    using Header = std::span<const std::uint8_t, minimumImageSize>;
    // Classifies an image by its header and the SHA-1 of the whole image; the first matching rule wins:
    // not a GBA header, a retail digest, a known hack's digest, a known hack's title, a base game code.
    static Classification classify(Header header, std::string_view sha1);

    static const std::map<std::string, Base, std::less<>>& retailROMs();
    // Searched front to back.
    static const std::vector<KnownHack>& knownHacks();

    static std::string rawValue(Base base);
    static std::optional<Base> baseFromRawValue(std::string_view rawValue);
    static std::string printed(HackKind kind);

    const std::string& title() const { return m_title; }
    const std::string& gameCode() const { return m_gameCode; }
    const std::string& makerCode() const { return m_makerCode; }
    std::uint8_t version() const { return m_version; }
    const std::string& sha1() const { return m_sha1; }
    const Classification& classification() const { return m_classification; }

    // Whether the profile lookup may trust the base game's memory layout for this image.
    bool usesBaseGameMemoryLayout() const;
    std::string description() const;

private:
    RomIdentification() = default;

    std::string m_title;
    std::string m_gameCode;
    std::string m_makerCode;
    std::uint8_t m_version = 0;
    std::string m_sha1;
    Classification m_classification;
};

} // namespace prylfeatures
