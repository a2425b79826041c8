#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylruntime {

// One hack game derived on the device from a base game and a shipped patch, with the digests that
// prove base, patch and result.
struct RegionPatch {
    enum class Format { ips, ups, bps };

    // Why a derived game could not be made; `what()` is the user text.
    class Failure : public std::exception {
    public:
        enum class Case { source, patch, result };

        static Failure source(std::string title, std::string baseTitle);
        static Failure patch(std::string title);
        static Failure result(std::string title);

        Case errorCase() const { return m_case; }
        const std::string& title() const { return m_title; }
        const std::string& baseTitle() const { return m_baseTitle; }
        const char* what() const noexcept override { return m_text.c_str(); }
        bool operator==(const Failure& other) const
        {
            return m_case == other.m_case && m_title == other.m_title && m_baseTitle == other.m_baseTitle;
        }
        static std::string text(Case errorCase, const std::string& title, const std::string& baseTitle);

    private:
        Failure(Case errorCase, std::string title, std::string baseTitle);
        Case m_case;
        std::string m_title;
        std::string m_baseTitle;
        std::string m_text;
    };

    std::string title; // also the name of the imported image file
    std::string baseTitle;
    std::string sourceSHA1;
    std::size_t sourceBytes = 0;
    std::string targetSHA1;
    std::size_t targetBytes = 0;
    std::string patchSHA256;
    std::string resource; // the patch file's name without extension
    Format format = Format::ips;

    const std::string& id() const { return targetSHA1; }
    bool operator==(const RegionPatch&) const = default;

    static std::string_view formatText(Format format);
    static std::optional<Format> formatNamed(std::string_view text);

    static const std::string& fireRedSHA1();
    static const std::string& emeraldSHA1();
    static const RegionPatch& liquidCrystal();
    static const RegionPatch& radicalRed();
    static const RegionPatch& crystalAdvanceRedux();
    static const RegionPatch& inclementEmerald();
    static const std::vector<RegionPatch>& all();

    // The entries of `catalogue` whose base is `identity`, in catalogue order.
    static std::vector<RegionPatch> derived(
        std::string_view identity, const std::vector<RegionPatch>& catalogue = all());

    // The patch file's bytes from the folder of shipped patches; Failure::patch when it is absent or
    // cannot be read.
    std::vector<std::uint8_t> bundled(const std::filesystem::path& patchFolder) const;
    // The derived image; fails with Failure, or LiquidCrystalPatch::Failure for the Liquid Crystal entry.
    std::vector<std::uint8_t> apply(
        std::span<const std::uint8_t> base, std::span<const std::uint8_t> patch) const;
};

} // namespace prylruntime
