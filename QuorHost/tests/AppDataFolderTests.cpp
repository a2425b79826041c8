#include "QuorHost/app/AppDataFolder.hpp"
#include "QuorHost/tests/OtherFileSystemFolder.hpp"

#include "tests/support/KillChild.hpp"
#include "tests/support/KillPoints.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorhost::testing {
namespace {

namespace fs = std::filesystem;
namespace killchild = testsupport::killchild;

// Every regular file under `root`, by its path relative to `root`, with its text.
using Files = std::map<std::string, std::string>;

Files filesUnder(const fs::path& root)
{
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        std::stringstream text;
        text << std::ifstream(entry.path()).rdbuf();
        files[fs::relative(entry.path(), root).string()] = text.str();
    }
    return files;
}

void plant(const fs::path& root, const Files& files)
{
    for (const auto& [path, text] : files) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
}

// The same files wherever they are: a path in the app's folder as the one an earlier version used.
Files withoutAppFolder(const Files& files)
{
    Files found;
    for (const auto& [path, text] : files)
        found[path.starts_with("Tellurim/") ? path.substr(9) : path] = text;
    return found;
}

class AppDataFolderTest : public testsupport::TemporaryFolderTest {
protected:
    fs::path home() const { return folder() / "data"; }
};

struct MoveCase {
    const char* name;
    Files before;
    Files after;
    std::vector<std::string> kept;
};

TEST_F(AppDataFolderTest, WhatAnEarlierVersionLeftIsMovedInWithoutLosingAnything)
{
    const std::vector<MoveCase> cases {
        { "nothing earlier", { { "Tellurim/Library/a", "game" } }, { { "Tellurim/Library/a", "game" } }, {} },
        { "earlier folders only",
            { { "RequiredGameFiles/SoulSilver/current.json", "c" },
                { "GameProfiles/d1/Tellurim/Saves/s", "1" }, { "FerryDepartures/j/journal", "j" },
                { "Other/x", "another app's" } },
            { { "Tellurim/RequiredGameFiles/SoulSilver/current.json", "c" },
                { "Tellurim/GameProfiles/d1/Tellurim/Saves/s", "1" },
                { "Tellurim/FerryDepartures/j/journal", "j" }, { "Other/x", "another app's" } },
            {} },
        { "a move stopped midway",
            { { "GameProfiles/d2/Tellurim/Saves/s", "2" },
                { "Tellurim/GameProfiles/d1/Tellurim/Saves/s", "1" },
                { "Tellurim/RequiredGameFiles/SoulSilver/current.json", "c" } },
            { { "Tellurim/GameProfiles/d1/Tellurim/Saves/s", "1" },
                { "Tellurim/GameProfiles/d2/Tellurim/Saves/s", "2" },
                { "Tellurim/RequiredGameFiles/SoulSilver/current.json", "c" } },
            {} },
        { "both hold the same item",
            { { "GameProfiles/d1/Tellurim/Saves/s", "earlier" }, { "GameProfiles/d2/t", "2" },
                { "Tellurim/GameProfiles/d1/Tellurim/Saves/s", "current" },
                { "RequiredGameFiles/SoulSilver/current.json", "earlier" },
                { "Tellurim/RequiredGameFiles/SoulSilver/current.json", "current" } },
            { { "GameProfiles/d1/Tellurim/Saves/s", "earlier" }, { "Tellurim/GameProfiles/d2/t", "2" },
                { "Tellurim/GameProfiles/d1/Tellurim/Saves/s", "current" },
                { "RequiredGameFiles/SoulSilver/current.json", "earlier" },
                { "Tellurim/RequiredGameFiles/SoulSilver/current.json", "current" } },
            { "RequiredGameFiles/SoulSilver", "GameProfiles/d1" } },
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        fs::remove_all(home());
        plant(home(), step.before);
        std::vector<std::string> kept;
        for (const auto& item : prepareAppDataFolder(home()).kept) {
            EXPECT_EQ(item.reason, KeptEarlierItem::Reason::nameTaken);
            kept.push_back(fs::relative(item.path, home()).string());
        }
        EXPECT_EQ(filesUnder(home()), step.after);
        EXPECT_EQ(kept, step.kept);
        for (const char* earlier : { "RequiredGameFiles", "GameProfiles", "FerryDepartures" })
            EXPECT_EQ(fs::exists(home() / earlier),
                std::any_of(step.kept.begin(), step.kept.end(),
                    [&](const std::string& path) { return path.starts_with(earlier); }))
                << earlier;
    }
}

TEST_F(AppDataFolderTest, AFolderThatCannotBeWrittenIsNamedWithTheReason)
{
    std::ofstream(folder() / "file") << "not a folder";
    try {
        prepareAppDataFolder(folder() / "file");
        ADD_FAILURE() << "a data home under a file was taken";
    } catch (const AppDataFolderError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find((folder() / "file" / "Tellurim").string()), std::string::npos) << text;
        EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
        EXPECT_NE(text.find("XDG_DATA_HOME"), std::string::npos) << text;
    }
}

// A data folder reached through symbolic links is resolved once: the app's paths run along real folders,
// and what an earlier version left beside the link moves into the folder the link names.
TEST_F(AppDataFolderTest, ADataFolderReachedThroughSymbolicLinksIsResolved)
{
    struct LinkCase {
        const char* name;
        fs::path link; // relative to folder()
        fs::path target; // relative to folder()
        fs::path dataHome; // handed to the app, relative to folder()
        fs::path resolved; // the app's data home, relative to folder()
        Files earlier; // what an earlier version left in the data home
    };
    const Files earlier { { "GameProfiles/d1/Tellurim/Saves/s", "1" } };
    const std::vector<LinkCase> cases {
        { "the data home linked", "data", "disk/share", "data", "disk/share", earlier },
        { "the app's folder linked", "data/Tellurim", "disk/Tellurim", "data", "disk", earlier },
        { "a missing data home under a linked folder", "data", "disk", "data/share", "disk/share", {} },
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        fs::remove_all(folder() / "data");
        fs::remove_all(folder() / "disk");
        fs::create_directories(folder() / step.target);
        fs::create_directories((folder() / step.link).parent_path());
        fs::create_symlink(folder() / step.target, folder() / step.link);
        plant(folder() / step.dataHome, step.earlier);

        const auto prepared = prepareAppDataFolder(folder() / step.dataHome);
        EXPECT_EQ(prepared.dataHome, fs::canonical(folder()) / step.resolved);
        EXPECT_TRUE(prepared.kept.empty());
        EXPECT_EQ(platform::pathType(appDataFolder(prepared.dataHome)), platform::PathType::folder);
        EXPECT_EQ(filesUnder(appDataFolder(prepared.dataHome)), step.earlier);
        // The durable files' own rule holds beneath: nothing in the app's folder is reached through a link.
        platform::ensureFolder(appDataFolder(prepared.dataHome) / "Library" / "new");
        EXPECT_EQ(prepareAppDataFolder(folder() / step.dataHome).dataHome, prepared.dataHome);
    }
}

// A link that cannot serve is named with what is wrong with it.
TEST_F(AppDataFolderTest, ALinkThatCannotServeIsNamedWithTheCause)
{
    struct RefusedCase {
        const char* name;
        fs::path target; // relative to folder(); created as a folder unless `missing`
        bool missing;
        std::string cause;
    };
    const std::vector<RefusedCase> cases {
        { "a link to a folder not mounted", "unmounted/Tellurim", true,
            "is a symbolic link to " + (folder() / "unmounted/Tellurim").string()
                + ", which cannot be followed (No such file or directory)" },
        { "a link to a folder of another name", "disk/games", false,
            "is a symbolic link to " + (fs::canonical(folder()) / "disk/games").string()
                + ", and Tellurim follows such a link only to a folder named \"Tellurim\"" },
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        fs::remove_all(home());
        fs::create_directories(home());
        if (!step.missing)
            fs::create_directories(folder() / step.target);
        fs::create_symlink(folder() / step.target, home() / "Tellurim");
        try {
            prepareAppDataFolder(home());
            ADD_FAILURE() << "the link was taken";
        } catch (const AppDataFolderError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(step.cause), std::string::npos) << text;
            EXPECT_EQ(text.find("symbolic link or not of the expected type"), std::string::npos) << text;
            EXPECT_EQ(text.find("Make that folder one you can write"), std::string::npos) << text;
        }
    }
}

// The app's folder on another disk than the earlier folders: a rename cannot move them, so they stay whole
// where they are, the player is told, and the app's folder is used as it is.
TEST_F(AppDataFolderTest, EarlierFoldersOnAnotherFileSystemStayWhereTheyAre)
{
    const OtherFileSystemFolder disk;
    const auto apart = disk.apartFrom(folder());
    if (!apart)
        GTEST_SKIP() << "no folder on another file system than " << folder();
    const Files earlier { { "RequiredGameFiles/SoulSilver/current.json", "c" },
        { "GameProfiles/d1/Tellurim/Saves/s", "1" }, { "FerryDepartures/j/journal", "j" } };
    plant(home(), earlier);
    plant(*apart / "Tellurim", { { "GameProfiles/d0/Tellurim/Saves/s", "0" } });
    fs::create_symlink(*apart / "Tellurim", home() / "Tellurim");

    const auto prepared = prepareAppDataFolder(home());
    EXPECT_EQ(prepared.dataHome, fs::canonical(*apart));
    std::vector<KeptEarlierItem> expected;
    for (const char* path : { "RequiredGameFiles", "GameProfiles/d1", "FerryDepartures" })
        expected.push_back({ fs::canonical(home()) / path, KeptEarlierItem::Reason::otherFileSystem });
    EXPECT_EQ(prepared.kept, expected);
    fs::remove(home() / "Tellurim");
    EXPECT_EQ(filesUnder(home()), earlier);
    EXPECT_EQ(filesUnder(*apart), (Files { { "Tellurim/GameProfiles/d0/Tellurim/Saves/s", "0" } }));
    const std::string notice = keptEarlierItemNotice(prepared.kept.front(), appDataFolder(prepared.dataHome));
    EXPECT_NE(notice.find("is on another file system"), std::string::npos) << notice;
    EXPECT_NE(notice.find(appDataFolder(prepared.dataHome).string()), std::string::npos) << notice;
}

// What an earlier version left, in both places, so that the move takes whole folders and single items.
const Files earlierFiles { { "RequiredGameFiles/SoulSilver/current.json", "c" },
    { "GameProfiles/d1/Tellurim/Saves/s", "1" }, { "GameProfiles/d2/Tellurim/Saves/s", "2" },
    { "Tellurim/GameProfiles/d0/Tellurim/Saves/s", "0" }, { "FerryDepartures/j/journal", "j" } };

// Each rename of the move, once renamed and once its folder is flushed: "<stage> <new path>".
std::string stepName(platform::DurableStage stage, const fs::path& target, const fs::path& home)
{
    return std::string(stage == platform::DurableStage::replaced ? "renamed " : "flushed ")
        + fs::relative(target, home).string();
}

// In the child: the move of the orders' data home, ended by SIGKILL at the step the orders name.
TEST(AppDataFolderKillChild, MovesUntilKilled)
{
    const auto orders = killchild::orders();
    if (!orders)
        GTEST_SKIP() << "only run as the child of a kill test";
    const fs::path home = orders->at("home").get<std::string>();
    const std::string kill = orders->at("kill");
    prepareAppDataFolder(home, [&](platform::DurableStage stage, const fs::path& target) {
        if (stepName(stage, target, home) == kill)
            std::raise(SIGKILL);
    });
    ADD_FAILURE() << "the child was not killed";
}

// Killed at any rename, the files are all in one place or the other; the next start finishes the move.
TEST_F(AppDataFolderTest, AStartKilledAtAnyRenameLosesNothingAndTheNextOneFinishes)
{
    plant(folder() / "uncrashed", earlierFiles);
    std::vector<std::string> steps;
    prepareAppDataFolder(folder() / "uncrashed", [&](platform::DurableStage stage, const fs::path& target) {
        steps.push_back(stepName(stage, target, folder() / "uncrashed"));
    });
    const Files moved = filesUnder(folder() / "uncrashed");
    ASSERT_EQ(withoutAppFolder(moved), withoutAppFolder(earlierFiles));
    // Whole folders and single items, each renamed and flushed.
    const auto kindOf = [](const std::string& step) { return step.substr(0, step.rfind('/')); };
    for (std::size_t point : testsupport::killPoints(steps, kindOf)) {
        SCOPED_TRACE(steps[point - 1]);
        fs::remove_all(home());
        plant(home(), earlierFiles);
        ASSERT_TRUE(killchild::diedBySignal("AppDataFolderKillChild.MovesUntilKilled",
            { { "home", home().string() }, { "kill", steps[point - 1] } }, folder() / "orders.json"));
        EXPECT_EQ(withoutAppFolder(filesUnder(home())), withoutAppFolder(earlierFiles));
        EXPECT_TRUE(prepareAppDataFolder(home()).kept.empty());
        EXPECT_EQ(filesUnder(home()), moved);
    }
}

} // namespace
} // namespace quorhost::testing
