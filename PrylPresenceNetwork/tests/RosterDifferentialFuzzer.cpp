#include "DOMRosterReference.hpp"

#include "PrylPresenceNetwork/PresenceError.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using prylpresence::TLSPresenceCodec::PresenceRoster;

constexpr std::string_view localROM = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";

template <typename Read> std::optional<PresenceRoster> attempt(Read read)
{
    try {
        return read();
    } catch (const prylpresence::PresenceError&) {
        return std::nullopt;
    }
}

} // namespace

// The roster reader and the whole-tree reference refuse the same texts and read the same roster from the
// rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = attempt([&] { return prylpresence::TLSPresenceCodec::roster(text, "me", localROM); });
    auto reference = attempt([&] { return prylpresence::testing::domRoster(text, "me", localROM); });
    if (read != reference)
        std::abort();
    return 0;
}
