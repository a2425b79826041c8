#include "QuorHost/player/chat/UnsentChatLine.hpp"

#include "Platform/JsonReading.hpp"

#include <cstdlib>
#include <span>

// The chat lines kept unsent, read back from disk: any bytes read as a record or as none, and a record read
// is an object of its two keys (or an earlier version's four, of one line) naming a valid character, with one
// to maximumLines lines, that writes back, within the bound the reader keeps, as bytes that read as the same
// record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quorhost::UnsentChat;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<UnsentChat> chat = UnsentChat::decode(bytes);
    if (!chat)
        return 0;
    const nlohmann::json read = platform::parseJson(bytes);
    const bool earlier = read.size() == 4 && read.contains("channel") && read.contains("text")
        && read.contains("nonce") && chat->lines.size() == 1;
    const bool current = read.size() == 2 && read.contains("lines");
    if (!read.is_object() || !read.contains("character") || !(earlier || current)
        || !UnsentChat::validID(chat->character) || chat->lines.empty()
        || chat->lines.size() > UnsentChat::maximumLines)
        std::abort();
    const std::vector<std::uint8_t> written = chat->encoded();
    if (written.size() > UnsentChat::maximumBytes || UnsentChat::decode(written) != chat)
        std::abort();
    return 0;
}
