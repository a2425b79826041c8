#include "QuorHost/player/chat/UnsentChatLine.hpp"

#include "Platform/JsonReading.hpp"

#include <cstdlib>
#include <span>

// The chat line kept unsent, read back from disk: any bytes read as a line or as none, and a line read is an
// object of the record's four keys that writes back, within the bound the reader keeps, as bytes that read
// as the same line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using quorhost::UnsentChatLine;
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<UnsentChatLine> line = UnsentChatLine::decode(bytes);
    if (!line)
        return 0;
    const nlohmann::json read = platform::parseJson(bytes);
    if (!read.is_object() || read.size() != 4 || !read.contains("character") || !read.contains("channel")
        || !read.contains("text") || !read.contains("nonce") || !UnsentChatLine::validID(line->character))
        std::abort();
    const std::vector<std::uint8_t> written = line->encoded();
    if (written.size() > UnsentChatLine::maximumBytes || UnsentChatLine::decode(written) != line)
        std::abort();
    return 0;
}
