/*
 * Checks the two inputs that decide how the app starts: the command line, through
 * AppOptions::parse, and the JSON service profile, through readServiceProfile. They report failure
 * differently: parse returns its result with an optional error text, while readServiceProfile
 * throws ServiceProfileFileError. Each test walks a table of rows, and a row's name or text goes
 * into the trace so a failure names its input. The profile tests use real files in a temporary
 * folder and compare the whole message, so a change of wording there has to be made here too.
 */
#include "QuorHost/app/AppOptions.hpp"
#include "QuorHost/app/ServiceProfileFile.hpp"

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
        // The program name goes in front of the row's arguments, as in a real argument list. For
        // the empty row the list is just "tellurim" and the game must stay unset, so that first
        // entry is not taken for a game file.
        const AppOptions options = AppOptions::parse(QStringList { "tellurim" } + entry.arguments);
        if (entry.error.isEmpty()) {
            // The streamed text is evaluated only when the expectation fails, so the empty
            // optional is not dereferenced on success.
            EXPECT_FALSE(options.error) << options.error->toStdString();
            EXPECT_EQ(options.game, entry.game);
            EXPECT_EQ(options.quitAfterFirstFrame, entry.quitAfterFirstFrame);
            EXPECT_EQ(options.serviceProfile, entry.serviceProfile);
        } else {
            // An assertion, because the next lines dereference the error. In error rows only the
            // message is checked: for "a.gba b.gba" the game column is not compared.
            ASSERT_TRUE(options.error);
            EXPECT_TRUE(options.error->contains(entry.error)) << options.error->toStdString();
            EXPECT_TRUE(options.error->contains("Usage: tellurim")) << options.error->toStdString();
        }
    }
}

using ServiceProfileFileTest = testsupport::TemporaryFolderTest;

TEST_F(ServiceProfileFileTest, AProfileFileIsReadAndAFaultSaysWhichFileWhatIsWrongAndWhatToDo)
{
    // The pin is 64 hexadecimal digits and the optional path prefix is given too, so the equality
    // check on the first row covers both.
    const auto pinned
        = prylservices::ServiceProfile::make("Fake service", "https://127.0.0.1:4433", "account-login",
            prylservices::ServiceProfile::Trust::pinnedSPKI, { std::string(64, 'a') }, "af_heart", "/quor");
    // Builds the text of `pinned` with one key replaced or removed. It works on a fresh copy each
    // time, so a row differs from the valid profile by that key alone.
    const auto changed = [&](const char* key, nlohmann::json value) {
        auto json = pinned.toJson();
        if (value.is_discarded())
            json.erase(key);
        else
            json[key] = std::move(value);
        return json.dump();
    };
    // Marks a key for removal. Parsed JSON text cannot hold a discarded value, so it cannot be
    // confused with a real one, as null could be.
    const auto removed = nlohmann::json(nlohmann::json::value_t::discarded);
    const std::string needs
        = " It needs a JSON object with schemaVersion, serverName, origin, playerID, trust, "
          "spkiSHA256 and voice, and may give pathPrefix.";
    const std::string correct
        = " Correct the file, or start Tellurim without --service-profile to use the built-in service.";
    struct Case {
        std::string name;
        std::string text;
        // The error text after "The service profile <file> "; empty: the file holds `pinned`.
        std::string error;
    };
    // "[1, 2]" is valid JSON but no object, and gets the same message as text that does not parse.
    // A numeric origin fails by its type, while the origin with "/elsewhere" has the right type
    // and fails by its content; that message lists the rules itself, so `needs` is left out.
    const std::vector<Case> cases {
        { "pinned.json", pinned.toJson().dump(), "" },
        { "broken.json", "{\"origin\":", "is not a JSON object." + needs + correct },
        { "list.json", "[1, 2]", "is not a JSON object." + needs + correct },
        { "no-trust.json", changed("trust", removed), "lacks the key \"trust\"." + needs + correct },
        { "no-voice.json", changed("voice", removed), "lacks the key \"voice\"." + needs + correct },
        { "numeric-origin.json", changed("origin", 443),
            "holds a value of the wrong JSON type for the key \"origin\"." + needs + correct },
        { "odd-trust.json", changed("trust", "sometimes"),
            "holds an unknown value for the key \"trust\"." + needs + correct },
        { "path.json", changed("origin", "https://127.0.0.1:4433/elsewhere"),
            "holds values this app cannot use. Check that schemaVersion is 1, origin is an https address "
            "without a path, playerID and voice are plain identifiers, and spkiSHA256 lists SHA-256 pins (64 "
            "hexadecimal digits) only for \"pinnedSPKI\" trust."
                + correct },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto file = folder() / entry.name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the file is read.
        std::ofstream(file) << entry.text;
        if (entry.error.empty()) {
            EXPECT_EQ(readServiceProfile(file), pinned);
            continue;
        }
        // A read that returns normally reaches the failure below. An exception of another type is
        // not caught here and fails the test as well.
        try {
            readServiceProfile(file);
            ADD_FAILURE() << "the profile was accepted";
        } catch (const ServiceProfileFileError& error) {
            EXPECT_EQ(error.what(), "The service profile " + file.string() + " " + entry.error);
        }
    }
}

TEST_F(ServiceProfileFileTest, AMissingFileOrAFolderIsSaidSo)
{
    // The folder does exist, so a check for existence alone would not tell it from a profile file;
    // it has to get a message of its own.
    std::filesystem::create_directories(folder() / "profiles");
    struct Case {
        std::filesystem::path file;
        std::string error;
    };
    const std::vector<Case> cases {
        { folder() / "missing.json",
            "does not exist. Check the path given to --service-profile, or start Tellurim without it to use "
            "the built-in service." },
        { folder() / "profiles", "is a folder. Give --service-profile the path of the profile's JSON file." },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.file.string());
        try {
            readServiceProfile(entry.file);
            ADD_FAILURE() << "the profile was accepted";
        } catch (const ServiceProfileFileError& error) {
            EXPECT_EQ(error.what(), "The service profile " + entry.file.string() + " " + entry.error);
        }
    }
}

} // namespace
} // namespace quorhost::testing
