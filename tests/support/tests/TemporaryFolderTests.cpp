/*
 * Checks that a temporary folder disappears with its nested contents at the end of its scope, and
 * that two folders alive together have different paths.
 */
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(TemporaryFolder, IsRemovedWithItsContents)
{
    std::filesystem::path kept;
    {
        testsupport::TemporaryFolder folder;
        // Copied, because the path must outlive the folder object for the check after the scope.
        kept = folder.path();
        std::filesystem::create_directories(kept / "inner");
        std::ofstream(kept / "inner" / "file") << "x";
        ASSERT_TRUE(std::filesystem::exists(kept / "inner" / "file"));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TemporaryFolder, EachFolderIsNew)
{
    testsupport::TemporaryFolder first;
    testsupport::TemporaryFolder second;
    EXPECT_NE(first.path(), second.path());
    EXPECT_TRUE(std::filesystem::is_empty(first.path()));
}

} // namespace
