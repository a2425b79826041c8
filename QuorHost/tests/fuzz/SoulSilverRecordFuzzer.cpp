#include "QuorHost/lobby/QuorRequiredGameFiles.hpp"

#include "Platform/JsonReading.hpp"
#include "tests/fuzz/FuzzFolder.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quorhost::QuorRequiredGameFiles;
namespace fs = std::filesystem;

// A stand-in for the world renderer's reader: any image it is given has the same artwork.
quorhost::FollowerSpriteBook artwork(std::span<const std::uint8_t>)
{
    return { 846, 493, std::vector<std::uint8_t>(64, 0x5a), std::vector<std::uint8_t>(32, 0xa5) };
}

// A store the app's own import wrote, from an image that passes its identification.
struct ImportedStore {
    FuzzFolder folder { "tellurim-soulsilver-records" };
    fs::path generation;
    std::string pointer;
    std::string receipt;

    ImportedStore()
    {
        std::vector<std::uint8_t> image(512, 0x11);
        const std::string title = "IPGE01";
        std::copy(title.begin(), title.end(), image.begin() + 12);
        image[30] = 0;
        folder.write("SoulSilver.nds", image);
        QuorRequiredGameFiles(folder.path() / "support", folder.path() / "documents", artwork)
            .importSoulSilver(folder.path() / "SoulSilver.nds");
        fs::remove(folder.path() / "SoulSilver.nds");
        fs::create_directories(folder.path() / "documents");
        pointer = text("support/RequiredGameFiles/SoulSilver/current.json");
        const std::string name = platform::parseJson(pointer).at("generation");
        generation = fs::path("support/RequiredGameFiles/SoulSilver") / name;
        receipt = text(generation / "receipt.json");
    }

    std::string text(const fs::path& relative) const
    {
        std::ifstream stream(folder.path() / relative, std::ios::binary);
        return { std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>() };
    }
    void write(const fs::path& relative, const std::string& bytes) const
    {
        folder.write(relative, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
};

// The records decode only as JSON with every key of its type, and encode back to themselves.
void roundTrip(const std::string& text)
{
    try {
        const auto receipt = QuorRequiredGameFiles::Receipt::fromJson(platform::parseJsonOrThrow(text));
        if (QuorRequiredGameFiles::Receipt::fromJson(receipt.toJson()) != receipt)
            std::abort();
    } catch (const nlohmann::json::exception&) {
    } catch (const std::invalid_argument&) {
    }
    try {
        const auto pointer = QuorRequiredGameFiles::Pointer::fromJson(platform::parseJsonOrThrow(text));
        const auto again = QuorRequiredGameFiles::Pointer::fromJson(pointer.toJson());
        if (again.schema != pointer.schema || again.generation != pointer.generation)
            std::abort();
    } catch (const nlohmann::json::exception&) {
    } catch (const std::invalid_argument&) {
    }
}

} // namespace

// The first byte picks the file the rest replaces in a store the import wrote: the pointer (with every
// "@generation@" the store's generation) or the receipt. Read afresh, the store either answers with the
// receipt of the image it holds, having read the records it wrote (or an earlier importer's receipt of
// it), or refuses as invalidSoulSilver and writes nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ImportedStore store;
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    roundTrip(text);
    const bool pointer = data[0] % 2 == 0;
    if (pointer) {
        const std::string name = store.generation.filename().string();
        for (std::size_t at = text.find("@generation@"); at != std::string::npos;
             at = text.find("@generation@", at))
            text.replace(at, 12, name);
    }
    store.write("support/RequiredGameFiles/SoulSilver/current.json", pointer ? text : store.pointer);
    store.write(store.generation / "receipt.json", pointer ? store.receipt : text);
    const auto before = store.folder.contents();
    QuorRequiredGameFiles files(store.folder.path() / "support", store.folder.path() / "documents", artwork);
    try {
        const auto receipt = files.currentReceipt();
        if (!receipt || receipt->toJson() != platform::parseJson(store.receipt))
            std::abort();
        // What was accepted is what the store wrote, or a receipt of the earlier importer's artwork.
        const auto read
            = QuorRequiredGameFiles::Receipt::fromJson(platform::parseJson(pointer ? store.receipt : text));
        const auto named
            = QuorRequiredGameFiles::Pointer::fromJson(platform::parseJson(pointer ? text : store.pointer));
        if ((read != *receipt && read.importer != QuorRequiredGameFiles::legacyImporter) || named.schema != 1
            || named.generation != store.generation.filename().string())
            std::abort();
    } catch (const QuorRequiredGameFiles::ImportError& error) {
        if (error.errorCase() != QuorRequiredGameFiles::ImportError::Case::invalidSoulSilver
            || store.folder.contents() != before)
            std::abort();
    }
    return 0;
}
