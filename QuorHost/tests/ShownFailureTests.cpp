// A failure shown in general words leaves its cause in the log, down to the failure it stands for.

#include "QuorHost/support/ShownFailure.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryFile.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace quorhost {
namespace {

// A character's nuzlocke folder whose lock cannot be opened: the player reads the store's general words, the
// log reads them and the file system's failure beside them.
TEST(ShownFailureTest, TheCauseOfANuzlockeRecoveryFileThatCannotBeOpenedIsLogged)
{
    const testsupport::TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / prylfeatures::NuzlockeRecoveryFile::lockName);
    std::exception_ptr failure;
    try {
        prylfeatures::NuzlockeRecoveryFile { folder.path() };
    } catch (const prylfeatures::NuzlockeRecoveryError& error) {
        EXPECT_EQ(error.errorCase(), prylfeatures::NuzlockeRecoveryError::Case::unavailable);
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    const std::string words
        = prylfeatures::NuzlockeRecoveryError(prylfeatures::NuzlockeRecoveryError::Case::unavailable).what();
    const std::string cause
        = pryltradestorage::TradeJournalError::io("open nuzlocke recovery lock", EISDIR).what();
    EXPECT_EQ(failureCause(failure), words + " (" + cause + ")");
    // A failure that carries none is told in its own words alone.
    EXPECT_EQ(failureCause(std::make_exception_ptr(std::runtime_error(words))), words);
}

} // namespace
} // namespace quorhost
