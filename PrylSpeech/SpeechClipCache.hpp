#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace prylspeech {

// Fetched clips by voice and text, bounded by count and by bytes: a reply may be as large as 16 MiB, so
// two hundred clips alone could hold gigabytes. Emptied whole when a bound is reached. Main thread only.
class SpeechClipCache {
public:
    static constexpr std::size_t maximumClips = 200;
    static constexpr std::size_t maximumBytes = std::size_t { 32 } << 20;

    // The clip stored under `key`, or null.
    const std::vector<std::uint8_t>* find(const std::string& key) const;
    bool contains(const std::string& key) const { return m_clips.contains(key); }
    // A cache of more than `maximumClips` is emptied first when `countLimited` (a clip fetched for the
    // line to say now; a prefetched one is stored beside it), and any cache that the clip would take past
    // `maximumBytes`.
    void store(const std::string& key, std::vector<std::uint8_t> clip, bool countLimited);
    void clear();

private:
    std::map<std::string, std::vector<std::uint8_t>> m_clips;
    std::size_t m_bytes = 0;
};

} // namespace prylspeech
