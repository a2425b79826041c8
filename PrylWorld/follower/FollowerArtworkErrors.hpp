#pragma once

#include <exception>
#include <string_view>

namespace prylworld {

// A follower pack that cannot be read or written. Carries no text: the importer maps the case.
class FollowerPackError : public std::exception {
public:
    enum class Case { invalidPack, excessiveSize, duplicateAppearance };

    explicit FollowerPackError(Case errorCase)
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const FollowerPackError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// A SoulSilver image whose follower artwork cannot be read.
class SoulSilverImportError : public std::exception {
public:
    enum class Case { unsupportedROM, invalidROM, invalidArtwork, excessiveSize };

    explicit SoulSilverImportError(Case errorCase)
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override;
    bool operator==(const SoulSilverImportError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace prylworld
