#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace quorhost {

// A file the player chose that is not one to import: what is wrong with it and what to do instead, in
// place of the system's own wording.
class ChosenFileError : public std::exception {
public:
    enum class Case { missing, folder, unreadable };

    ChosenFileError(Case errorCase, const std::filesystem::path& file);

    Case errorCase() const { return m_case; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    Case m_case;
    std::string m_text;
};

// Throws ChosenFileError unless `file` is a file (or a link to one) that this user may read. Any thread.
void requireReadableFile(const std::filesystem::path& file);

} // namespace quorhost
