#pragma once

#include "PrylTradeStorage/disk/JournalWriteStage.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The nuzlocke files' use of the journals' disk layer: whole files read and replaced crash-safely inside an
// open folder. The disk layer's TradeJournalError passes through.
namespace prylfeatures {

// The bytes of `name` in the open `folder`, a private regular file: all of them, or only the first
// `maximum` + 1 when it holds more; nothing when it does not exist.
std::optional<std::vector<std::uint8_t>> readNuzlockeFile(
    int folder, const std::string& name, std::size_t maximum);

// Replaces `target` in the open `folder` with `bytes` crash-safely on the journals' disk layer: a private
// temporary file named `temporaryPrefix` and a fresh random UUID's hexadecimal digits, written, flushed,
// renamed over the target, and the folder flushed. A crash leaves the old file or the new one, never a
// mixture. A temporary file that was not placed is removed. `fault` hears each stage as it is reached.
void replaceNuzlockeFile(int folder, const std::string& temporaryPrefix, const std::string& target,
    std::span<const std::uint8_t> bytes, const pryltradestorage::JournalFault& fault);

} // namespace prylfeatures
