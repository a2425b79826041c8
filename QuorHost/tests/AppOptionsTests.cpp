#include "QuorHost/app/AppOptions.hpp"
#include "QuorHost/app/LobbyEnvironment.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quorhost::testing {
namespace {

TEST(AppOptionsTest, TheCommandLine)
{
    struct Case {
        QStringList arguments;
        std::optional<QString> game;
        bool quitAfterFirstFrame;
        std::optional<QString> serviceProfile;
        // A part of the error text; empty: no error.
        QString error;
    };
    const std::vector<Case> cases {
        { {}, std::nullopt, false, std::nullopt, "" },
        { { "game.gba" }, "game.gba", false, std::nullopt, "" },
        { { "--quit-after-first-frame", "game.gba" }, "game.gba", true, std::nullopt, "" },
        { { "--service-profile", "p.json" }, std::nullopt, false, "p.json", "" },
        { { "--quit-after-first-frame" }, std::nullopt, true, std::nullopt, "needs a game file" },
        { { "--service-profile" }, std::nullopt, false, std::nullopt, "needs the path of a profile file" },
        { { "--fullscreen" }, std::nullopt, false, std::nullopt, "Unknown argument \"--fullscreen\"" },
        { { "a.gba", "b.gba" }, "a.gba", false, std::nullopt, "Unknown argument \"b.gba\"" },
    };
    for (const auto& entry : cases) {
        const QString line = entry.arguments.join(' ');
        SCOPED_TRACE(line.toStdString());
        const AppOptions options = AppOptions::parse(QStringList { "tellurim" } + entry.arguments);
        if (entry.error.isEmpty()) {
            EXPECT_FALSE(options.error) << options.error->toStdString();
            EXPECT_EQ(options.game, entry.game);
            EXPECT_EQ(options.quitAfterFirstFrame, entry.quitAfterFirstFrame);
            EXPECT_EQ(options.serviceProfile, entry.serviceProfile);
        } else {
            ASSERT_TRUE(options.error);
            EXPECT_TRUE(options.error->contains(entry.error)) << options.error->toStdString();
            EXPECT_TRUE(options.error->contains("Usage: tellurim")) << options.error->toStdString();
        }
    }
}

using ServiceProfileFileTest = testsupport::TemporaryFolderTest;

TEST_F(ServiceProfileFileTest, AProfileFileIsReadAndCheckedAndAFaultIsNamed)
{
    const auto pinned
        = prylservices::ServiceProfile::make("Fake service", "https://127.0.0.1:4433", "account-login",
            prylservices::ServiceProfile::Trust::pinnedSPKI, { std::string(64, 'a') }, "af_heart", "/quor");
    auto withPath = pinned.toJson();
    withPath["origin"] = "https://127.0.0.1:4433/elsewhere";
    struct Case {
        std::string name;
        std::string text;
        // A part of the error text; empty: the file holds `pinned`.
        std::string error;
    };
    const std::vector<Case> cases {
        { "pinned.json", pinned.toJson().dump(), "" },
        { "broken.json", "{\"origin\":", "is not a valid service profile" },
        { "path.json", withPath.dump(), "is not a valid service profile" },
        { "empty.json", "{}", "is not a valid service profile" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto file = folder() / entry.name;
        std::ofstream(file) << entry.text;
        if (entry.error.empty()) {
            EXPECT_EQ(readServiceProfile(file), pinned);
            continue;
        }
        try {
            readServiceProfile(file);
            ADD_FAILURE() << "the profile was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(entry.error), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(readServiceProfile(folder() / "missing.json"), std::runtime_error);
}

} // namespace
} // namespace quorhost::testing
