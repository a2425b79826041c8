#pragma once

#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <filesystem>

namespace prylsavecoordinator {

// Runs `step` on the durable folders of what the player is still to be told of; what they fail with leaves
// the word for a later run: it is late, and the game plays.
template <typename Step> void tolerantly(Step step)
{
    try {
        step();
    } catch (const pryltradestorage::TradeJournalError&) {
    } catch (const platform::DurableFileError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
}

} // namespace prylsavecoordinator
