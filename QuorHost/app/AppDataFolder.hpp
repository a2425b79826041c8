#pragma once

#include "Platform/DurableFile.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The app keeps everything in one folder of the data home, "Tellurim". Earlier versions kept
// "RequiredGameFiles", "GameProfiles" and "FerryDepartures" directly in the data home, beside other
// applications' folders; the first start moves them in.
namespace quorhost {

// The app's folder cannot be made ready: the text says what is wrong, where, and what to do.
class AppDataFolderError : public std::runtime_error {
public:
    // What to do, unless the cause asks for something else.
    static constexpr std::string_view makeWritable
        = "Make that folder one you can write, or set XDG_DATA_HOME to a folder you can write, and start "
          "Tellurim again.";

    AppDataFolderError(const std::filesystem::path& folder, std::string_view reason,
        std::string_view whatToDo = makeWritable);
};

// The app's folder in `dataHome`.
std::filesystem::path appDataFolder(const std::filesystem::path& dataHome);

// An earlier folder or item that stays where it is, and why.
struct KeptEarlierItem {
    enum class Reason {
        nameTaken, // the app's folder already holds an item of that name
        otherFileSystem, // the app's folder is on another file system, where a rename cannot take it
    };
    std::filesystem::path path;
    Reason reason;
    bool operator==(const KeptEarlierItem&) const = default;
};

// What the player is told of `item`, which stays beside the app's folder `folder`.
std::string keptEarlierItemNotice(const KeptEarlierItem& item, const std::filesystem::path& folder);

struct PreparedAppDataFolder {
    // The data home with every symbolic link on the way to the app's folder resolved: everything the app
    // opens lies under it along real folders only, as its durable files require.
    std::filesystem::path dataHome;
    std::vector<KeptEarlierItem> kept;
};

// Resolves the symbolic links on the way to the app's folder in `dataHome` (the data home itself, or the
// app's folder, linked to another disk), creates the folder, checks that it can be written and moves in
// what an earlier version left beside it. A link to the app's folder must name a folder called "Tellurim",
// as every path the app keeps is made of the data home and that name. Each move is one rename, flushed in
// both folders before the next, so that a start stopped anywhere loses nothing and the next start finishes
// the move. Where the app's folder already holds a folder of the same name, the earlier folder's items are
// moved in one by one; an item of a name both hold stays in the earlier folder, as only the player can tell
// which of the two to keep. An item on another file system than the app's folder stays too: it is never
// copied, so nothing exists twice and nothing is removed. `hook` sees each rename. Throws
// AppDataFolderError.
PreparedAppDataFolder prepareAppDataFolder(
    const std::filesystem::path& dataHome, const platform::StageHook& hook = {});

} // namespace quorhost
