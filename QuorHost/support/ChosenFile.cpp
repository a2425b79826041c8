/*
 * Checks that a chosen path leads to something this user may read, and turns a failed check into
 * an exception holding both the case and a finished sentence for the player. The sentence is built
 * once, in the constructor, so what() only hands out stored text.
 */
#include "QuorHost/support/ChosenFile.hpp"

#include <unistd.h>

namespace quorhost {

namespace {

// The name the player knows the item by: its last component, also when the path ends in a slash.
std::string shownName(const std::filesystem::path& file)
{
    // "/games/red/" has no filename, so its parent "/games/red" supplies "red"; "/" gives no name
    // either way and is shown whole.
    const auto name = file.has_filename() ? file.filename() : file.parent_path().filename();
    return name.empty() ? file.string() : name.string();
}

std::string chosenFileText(ChosenFileError::Case errorCase, const std::string& name)
{
    switch (errorCase) {
    case ChosenFileError::Case::missing:
        return "“" + name + "” could not be found. Check that it still exists, then choose it again.";
    case ChosenFileError::Case::folder:
        return "“" + name + "” is a folder. Choose a game file inside it.";
    case ChosenFileError::Case::unreadable:
        return "“" + name + "” could not be read. Check that you may open it, then choose it again.";
    }
    return {};
}

} // namespace

ChosenFileError::ChosenFileError(Case errorCase, const std::filesystem::path& file)
    : m_case(errorCase)
    , m_text(chosenFileText(errorCase, shownName(file)))
{
}

void requireReadableFile(const std::filesystem::path& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // Comes before the last test, which a missing file would fail too and be called unreadable.
    // The status follows links, so a link to nothing counts as missing.
    if (status.type() == std::filesystem::file_type::not_found)
        throw ChosenFileError(ChosenFileError::Case::missing, file);
    if (status.type() == std::filesystem::file_type::directory)
        throw ChosenFileError(ChosenFileError::Case::folder, file);
    if (error || ::access(file.c_str(), R_OK) != 0)
        throw ChosenFileError(ChosenFileError::Case::unreadable, file);
}

} // namespace quorhost
