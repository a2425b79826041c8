#pragma once

#include "Platform/DurableFile.hpp"

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

// The app keeps everything in one folder of the data home, "Tellurim". Earlier versions kept
// "RequiredGameFiles", "GameProfiles" and "FerryDepartures" directly in the data home, beside other
// applications' folders; the first start moves them in.
namespace quorhost {

// The app's folder cannot be made ready: the text says what is wrong, where, and what to do.
class AppDataFolderError : public std::runtime_error {
public:
    AppDataFolderError(const std::filesystem::path& folder, std::string_view reason);
};

// The app's folder in `dataHome`.
std::filesystem::path appDataFolder(const std::filesystem::path& dataHome);

// Creates the app's folder in `dataHome`, checks that it can be written and moves in what an earlier version
// left beside it. Each move is one rename, flushed in both folders before the next, so that a start stopped
// anywhere loses nothing and the next start finishes the move. Where the app's folder already holds a folder
// of the same name, the earlier folder's items are moved in one by one; an item of a name both hold stays in
// the earlier folder, as only the player can tell which of the two to keep. Returns those items left behind.
// `hook` sees each rename. Throws AppDataFolderError.
std::vector<std::filesystem::path> prepareAppDataFolder(
    const std::filesystem::path& dataHome, const platform::StageHook& hook = {});

} // namespace quorhost
