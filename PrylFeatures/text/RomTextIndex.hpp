#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace prylfeatures {

// The texts a cartridge keeps in its ROM, with a word index, so that a line recognised on screen with
// errors can be replaced by the cartridge's own wording. Built once, then matched and grown from any thread:
// `m_lock` guards the entries and is held to publish the build, `m_ready` guards the flag and is taken
// only under `m_lock`.
class RomTextIndex {
public:
    struct Entry {
        // As it will be spoken: decoded game text with line breaks as spaces, or a live name as given.
        std::string text;
        // Lower-cased letters and numbers of the text; no two entries share it.
        std::string normalized;

        bool operator==(const Entry&) const = default;
    };

    RomTextIndex() = default;
    RomTextIndex(const RomTextIndex&) = delete;
    RomTextIndex& operator=(const RomTextIndex&) = delete;

    // Indexes every string of `rom` that reads as game text and makes the index ready. Scans without the
    // lock; a match asked meanwhile answers nothing rather than waiting.
    void build(std::span<const std::uint8_t> rom);
    // The cartridge text that clearly best matches the recognised `text`, or none.
    std::optional<std::string> bestMatch(std::string_view text) const;
    // Adds the names not indexed yet; dropped while the index is not ready.
    void addLiveNames(const std::vector<std::string>& names);

    // The index words of `text`: its runs of letters and digits lower-cased, those longer than two
    // characters or holding a digit, in order.
    static std::vector<std::string> words(std::string_view text);
    // Whether a decoded text reads like game prose or a name rather than bytes that happen to decode.
    static bool looksLikeGameText(std::string_view text);

private:
    struct Contents {
        std::vector<Entry> entries;
        // Characters in each entry's normalized form.
        std::vector<std::int64_t> lengths;
        std::unordered_map<std::string, std::vector<std::int32_t>> wordIndex;
        std::unordered_set<std::string> normalizedForms;

        // Appends the text unless its normalized form is already held; false when it was.
        bool add(std::string text, std::string normalized, std::int64_t length);
    };

    mutable std::mutex m_lock;
    Contents m_contents;
    mutable std::mutex m_ready;
    bool m_readyFlag = false;
};

} // namespace prylfeatures
