/*
 * Keeps clips in a map beside a running byte total, which store() and clear() must change
 * together. A pointer from find() holds only until its entry is replaced or the cache is cleared.
 */
#include "PrylSpeech/SpeechClipCache.hpp"

#include <utility>

namespace prylspeech {

const std::vector<std::uint8_t>* SpeechClipCache::find(const std::string& key) const
{
    const auto found = m_clips.find(key);
    return found == m_clips.end() ? nullptr : &found->second;
}

void SpeechClipCache::store(const std::string& key, std::vector<std::uint8_t> clip, bool countLimited)
{
    // Tested before insertion: at 200 clips a limited store still adds one, and at 201 the next
    // empties the cache.
    if (countLimited && m_clips.size() > maximumClips)
        clear();
    // The old clip's bytes come off first, so that a replacement is not counted twice.
    if (const auto replaced = m_clips.find(key); replaced != m_clips.end()) {
        m_bytes -= replaced->second.size();
        m_clips.erase(replaced);
    }
    if (m_bytes + clip.size() > maximumBytes)
        clear();
    m_bytes += clip.size();
    m_clips.emplace(key, std::move(clip));
}

void SpeechClipCache::clear()
{
    m_clips.clear();
    m_bytes = 0;
}

} // namespace prylspeech
