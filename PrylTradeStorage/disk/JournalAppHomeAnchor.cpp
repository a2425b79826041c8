/*
 * Decides whether a path lies in the home folder and, if so, pairs an open descriptor of that
 * folder with the names still to walk below it. The path is matched as text against several
 * spellings of the home, and the match must then resolve to the same canonical folder. A path
 * elsewhere gives nothing.
 */
#include "PrylTradeStorage/disk/JournalAppHomeAnchor.hpp"

#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pryltradestorage::JournalAppHomeAnchor {
namespace {

std::string resolved(const std::string& path, const char* operation)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        journalfiles::failIO(operation, errno);
    return buffer;
}

std::vector<std::string> components(std::string_view path)
{
    std::vector<std::string> result;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        // A slash at position 0 yields no name, so leading, doubled and trailing slashes vanish:
        // "/Library//Journal/" gives "Library" and "Journal".
        if (slash != 0)
            result.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return result;
}

} // namespace

std::string applicationHome()
{
    // An empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/";
}

std::optional<Anchor> open(const std::string& path)
{
    return open(path, applicationHome());
}

std::optional<Anchor> open(const std::string& path, const std::string& home)
{
    const std::string canonical = resolved(home, "resolve journal app container");
    std::vector<std::string> candidates { home, canonical };
    // Dropping the 8 characters of "/private" turns "/private/var/app" into "/var/app", the
    // spelling a caller may hold.
    if (canonical.starts_with("/private/var/"))
        candidates.push_back(canonical.substr(8));
    std::optional<std::string> anchor;
    for (const std::string& candidate : candidates) {
        // The added slash stops "/home/app2" from matching the home "/home/app".
        if (path == candidate || path.starts_with(candidate + "/")) {
            anchor = candidate;
            break;
        }
    }
    if (!anchor)
        return std::nullopt;
    // The "/var" spelling was made by cutting text, so it must prove to lead to the same folder.
    if (resolved(*anchor, "resolve journal container alias") != canonical)
        throw TradeJournalError(TradeJournalError::Case::unsafePath);

    journalfiles::Descriptor folder(
        ::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        journalfiles::failIO("open journal app container", errno);
    struct stat status { };
    if (::fstat(folder.get(), &status) != 0)
        journalfiles::failIO("inspect journal app container", errno);
    // Checked on the open descriptor, so the folder inspected is the very one handed back.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        throw TradeJournalError(TradeJournalError::Case::unsafePath);
    return Anchor { std::move(folder), components(std::string_view(path).substr(anchor->size())) };
}

} // namespace pryltradestorage::JournalAppHomeAnchor
