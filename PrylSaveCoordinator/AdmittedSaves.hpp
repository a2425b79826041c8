#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace prylsavecoordinator {

// The service's save each game of the character last played online from on this device, by its digest, one
// file per ROM in the character's folder: a save the service holds, which a later game start must not take
// for one only this device has. Only the hub of the running game uses the folder. Every call blocks on the
// file system and throws what it failed with.
class AdmittedSaves {
public:
    explicit AdmittedSaves(std::filesystem::path folder);

    // Remembers `digest` for the game `romSHA1`; writes nothing when it is remembered already.
    void remember(const std::string& romSHA1, const std::string& digest) const;
    // The digest remembered for the game; none before the first, or for a file that holds no digest.
    std::optional<std::string> recalled(const std::string& romSHA1) const;

private:
    // The file of the game; throws std::invalid_argument for anything but a ROM SHA-1.
    std::filesystem::path fileOf(const std::string& romSHA1) const;

    std::filesystem::path m_folder;
};

} // namespace prylsavecoordinator
