#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The ferry journal's files, on the trade journal's disk layer: every name opened relative to the open
// root without following links, one exclusive lock held around each operation, and whole-file writes
// through a flushed temporary file renamed into place. Failures are FerryError unsafePath or io.
namespace prylferry::FerryJournalDisk {

// Called with "created", "synced", "renamed" and "directorySynced"; a throw stops the write there.
using Fault = std::function<void(std::string_view stage)>;

// Opens (making when missing) the root below its existing parent, takes the lock on its ".lock", runs
// `body` with the root's descriptor, and releases everything on every way out.
void locked(const std::filesystem::path& root, const std::function<void(int folder)>& body);

// The whole of `name` in `folder`; nothing when it does not exist. Throws unsafePath unless it is a
// private regular file of one link holding 1 to `maximumBytes` bytes.
std::optional<std::vector<std::uint8_t>> read(int folder, const std::string& name, std::size_t maximumBytes);

// Replaces `name` in `folder` by `bytes` through a fresh ".pending-" file, reporting each stage to `fault`.
void write(int folder, const std::string& name, std::span<const std::uint8_t> bytes, const Fault& fault);

} // namespace prylferry::FerryJournalDisk
