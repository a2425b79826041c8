#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylRuntime/library/LibraryError.hpp"
#include "PrylRuntime/library/LibraryGame.hpp"
#include "PrylRuntime/library/RegionPatch.hpp"

#include "Platform/DurableFile.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace prylruntime {

// The derived games a library can prepare, and the folder their patch files ship in.
struct PatchSource {
    std::filesystem::path folder;
    std::vector<RegionPatch> catalogue;

    static PatchSource shipped();
};

// A library entry with its image, read and hashed once on the way to the session.
struct LoadedGame {
    LibraryGame game;
    prylcore::CartridgeImage image;
};

// The cartridge images the user owns, one folder per ROM SHA-1 under `root` with "game.gba" and
// "metadata.json". Nothing stored is trusted: every read re-validates the entry, and handing out an
// image re-hashes it. Instances over the same root exclude each other through the exclusive lock on
// ".library-lock", taken per operation. Thread-safe: operations run one at a time; they block, so
// callers on the main thread run them on a worker. Every failure is a LibraryError, or a derived game's
// failure.
class GameLibrary {
public:
    static constexpr std::size_t maximumGameBytes = 33'554'432;
    static constexpr std::size_t maximumMetadataBytes = 16'384;

    // `fault` sees every stage of the library's durable writes.
    explicit GameLibrary(std::filesystem::path directory, PatchSource patches = PatchSource::shipped(),
        platform::StageHook fault = {});

    // Every valid entry, most recently used first.
    std::vector<LibraryGame> games();
    // Copies a ".gba" file into the library, or returns the entry already holding the same image. The file
    // is read once; its copy is written while it is hashed.
    LibraryGame importGame(const std::filesystem::path& file);
    // The same, with the image as it was read, ready to play without reading it again.
    LoadedGame importAndLoadGame(const std::filesystem::path& file);
    // The entry's image file, after re-validating the entry and re-hashing the image.
    std::filesystem::path gameURL(const LibraryGame& game);
    // The entry's image, after re-validating the entry; the image is read and hashed once.
    prylcore::CartridgeImage loadGame(const LibraryGame& game);
    void markPlayed(const LibraryGame& game);
    void rename(const LibraryGame& game, std::string_view title);
    // Deletes the entry; the game's saves are not touched.
    void remove(const LibraryGame& game);

    // The library entry of a derived game, creating it from its base when needed. Fails with
    // RegionPatch::Failure, LiquidCrystalPatch::Failure or LibraryError.
    LibraryGame prepare(const RegionPatch& entry);
    LibraryGame prepareLiquidCrystal();
    // Prepares every game derived from the base `identity`, in catalogue order; fails with the first
    // failure after trying them all.
    std::vector<LibraryGame> prepareDerivedGames(std::string_view identity);

    // Throws LibraryError::invalidGameFile unless the bytes carry a GBA cartridge header.
    static void validateHeader(std::span<const std::uint8_t> image);

private:
    template <typename Body> auto withLock(Body body) -> decltype(body());

    LibraryGame readEntry(std::string_view identity) const;
    // Whether an entry's image has `size` bytes; entries that cannot be inspected are passed over.
    bool holdsImageOfSize(std::uintmax_t size) const;
    prylcore::CartridgeImage loadOwnedROM(std::string_view identity) const;
    // Fails unless the entry's stored image is `image`, whose digest is `identity`.
    void requireStoredImage(std::string_view identity, const prylcore::CartridgeImage& image) const;
    void writeMetadata(const LibraryGame& entry) const;
    void writeNew(std::span<const std::uint8_t> bytes, const std::filesystem::path& path) const;
    void syncDirectory(const std::filesystem::path& folder) const;
    std::filesystem::path entryFolder(std::string_view identity) const;

    std::filesystem::path m_root;
    PatchSource m_patches;
    platform::StageHook m_fault;
    std::recursive_mutex m_serial;
};

} // namespace prylruntime
