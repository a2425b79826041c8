#include <gtest/gtest.h>

#include <csignal>

// Cases for the shard runner's own check: one passes, one kills its process, and the ones after it must
// still run and be reported.
TEST(ShardCases, RunsBeforeTheCrash)
{
}

TEST(ShardCases, KillsItsProcess)
{
    std::raise(SIGKILL);
}

TEST(ShardCases, RunsAfterTheCrash)
{
}

TEST(ShardCases, FailsAfterTheCrash)
{
    FAIL() << "an ordinary failure";
}

TEST(OtherShardCases, RunsInItsOwnSuite)
{
}
