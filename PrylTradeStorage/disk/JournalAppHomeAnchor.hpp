#pragma once

#include "PrylTradeStorage/disk/JournalFiles.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pryltradestorage {

// Where the walk to a journal root starts when the root lies in the application's home folder: links
// above the home (a "/var" that leads to "/private/var") are resolved once by the system, and every
// component below it is then opened without following links.
namespace JournalAppHomeAnchor {

struct Anchor {
    journalfiles::Descriptor folder;
    std::vector<std::string> descendants;
};

// The application's home folder: $HOME, else the user's entry in the password database.
std::string applicationHome();

// Nothing when `path` is not the home or below it.
std::optional<Anchor> open(const std::string& path);
std::optional<Anchor> open(const std::string& path, const std::string& home);

} // namespace JournalAppHomeAnchor

} // namespace pryltradestorage
