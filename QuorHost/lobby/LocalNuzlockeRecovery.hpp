#pragma once

#include <filesystem>
#include <string>

namespace quorhost {

// Whether a character's support folder holds an unfinished nuzlocke run of `profileID` on this device: a
// recovery record of that profile with a current run, or a session record of that profile that is closing
// or open with a journal expected. The records are base64 JSON inside a JSON object; any record that cannot
// be read that way holds nothing. Reads only.
bool holdsLocalNuzlockeRecovery(const std::filesystem::path& folder, const std::string& profileID);

} // namespace quorhost
