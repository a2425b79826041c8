#pragma once

#include "PrylTradeStorage/disk/JournalFrame.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

// A journal fuzz target's input is the JSON part of a file. `read` gets it framed as the writer frames
// it, so that mutated inputs get past the digest to the readers behind it, and then as a whole file, so
// that the framing's own checks stay fuzzed. Reading may refuse a file only as corruptJournal.
template <typename Read>
void readSealedAndAsIs(std::span<const std::uint8_t> input, std::string_view magic, Read read)
{
    const auto readOrRefuse = [&](std::span<const std::uint8_t> file) {
        try {
            read(file);
        } catch (const pryltradestorage::TradeJournalError& error) {
            if (error.errorCase() != pryltradestorage::TradeJournalError::Case::corruptJournal)
                std::abort();
        }
    };
    readOrRefuse(pryltradestorage::JournalFrame::seal(magic, input));
    readOrRefuse(input);
}
