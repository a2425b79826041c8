#include "PrylRuntime/library/GameLibrary.hpp"
#include "PrylRuntime/library/LibraryTitle.hpp"

#include "tests/fuzz/FuzzFolder.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <vector>

namespace {

const std::string identity = "0123456789abcdef0123456789abcdef01234567";

// The game's `key` in a metadata record of schema 1; null otherwise.
nlohmann::json gameField(const std::uint8_t* data, std::size_t size, const char* key)
{
    const auto record = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!record.is_object() || !record.contains("schemaVersion") || record["schemaVersion"] != 1
        || !record.contains("game") || !record["game"].is_object() || !record["game"].contains(key))
        return nullptr;
    return record["game"][key];
}

} // namespace

// A library's one entry holds the input as its metadata.json: the library lists it as that entry, with the
// record's identity and valid title, or refuses it as damaged, and writes nothing either way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzFolder folder("tellurim-library-metadata");
    static prylruntime::GameLibrary library(folder.path(), prylruntime::PatchSource {});
    static const bool ready = [] {
        // The library's lock file, made once by its first operation.
        library.games();
        folder.write(identity + "/game.gba", std::vector<std::uint8_t>(256, 0x2e));
        return true;
    }();
    (void)ready;
    folder.write(identity + "/metadata.json", { data, size });
    const auto before = folder.contents();
    try {
        const auto games = library.games();
        if (games.size() != 1 || games.front().romSHA1 != identity
            || !prylruntime::librarytitle::isTitle(games.front().title)
            || gameField(data, size, "romSHA1") != identity
            || gameField(data, size, "title") != games.front().title)
            std::abort();
    } catch (const prylruntime::LibraryError& error) {
        if (error.errorCase() != prylruntime::LibraryError::Case::damagedEntry)
            std::abort();
    }
    if (folder.contents() != before)
        std::abort();
    return 0;
}
