/*
 * Keeps the lobby's game list, m_games, in step with the library and answers from it what a region
 * still needs before it can be played. importROM and prepareRegionGames change the library and
 * then reload the list, so the queries at the end see the new state. requireGameFiles is the gate
 * that joining passes: it checks SoulSilver, reloads, finds the region's game by its SHA-1 and
 * loads it. m_busy keeps imports and preparations from overlapping.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "QuorHost/lobby/LobbyErrorText.hpp"
#include "QuorHost/support/ChosenFile.hpp"
#include "QuorHost/support/OffThread.hpp"

#include "PrylRuntime/library/LibraryError.hpp"
#include "PrylServices/ServiceAccountCapabilities.hpp"

#include <algorithm>

namespace quorhost {

namespace {

bool holdsGame(const std::vector<prylruntime::LibraryGame>& games, const std::string& romSHA1)
{
    return std::any_of(games.begin(), games.end(), [&](const auto& game) { return game.romSHA1 == romSHA1; });
}

std::string lowercaseExtension(const std::filesystem::path& file)
{
    auto extension = file.extension().string();
    // std::tolower is undefined for negative char values, hence the unsigned char parameter.
    // "Game.NDS" gives ".nds"; a name without an extension gives an empty string.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

} // namespace

QCoro::Task<bool> QuorProfileLobbyModel::soulSilverReady()
{
    // A check that throws counts as not ready, so callers get a plain yes or no.
    try {
        co_return co_await offThread(
            [files = m_environment.requiredFiles] { return files->soulSilverReady(); });
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> QuorProfileLobbyModel::reloadGames()
{
    setGames(co_await m_environment.library->games());
}

QCoro::Task<prylruntime::LoadedGame> QuorProfileLobbyModel::requireGameFiles(Region region)
{
    auto ready = co_await soulSilverReady();
    setSoulSilverAvailable(ready);
    if (!ready)
        throw RequiredFileError();
    // Reloading before the search judges the region by what the library holds now, not by an older
    // list.
    co_await reloadGames();
    auto wanted = prylservices::ServiceFerryCapabilities::romSHA1(region);
    auto found = std::find_if(
        m_games.begin(), m_games.end(), [&](const auto& game) { return game.romSHA1 == wanted; });
    if (found == m_games.end())
        throw prylruntime::LibraryError(prylruntime::LibraryError::Case::missingGame);
    co_return co_await m_environment.library->loadGame(*found);
}

// The result and the message are separate: a game can be imported, returning true, and still leave
// a message because its derived games failed or no region uses it.
QCoro::Task<bool> QuorProfileLobbyModel::importROM(std::filesystem::path file)
{
    if (m_busy)
        co_return false;
    setBusy(true);
    setMessage("");
    bool imported = false;
    try {
        co_await offThread([file] { requireReadableFile(file); });
        if (lowercaseExtension(file) == ".nds") {
            co_await offThread(
                [files = m_environment.requiredFiles, file] { files->importSoulSilver(file); });
            // Asked directly and not through soulSilverReady(), so a failing check reaches the
            // message instead of reading as false.
            setSoulSilverAvailable(co_await offThread(
                [files = m_environment.requiredFiles] { return files->soulSilverReady(); }));
            co_await reloadGames();
            imported = true;
        } else {
            auto game = co_await m_environment.library->importGame(file);
            imported = true;
            if (!prylruntime::RegionPatch::derived(game.romSHA1).empty()) {
                // C++ does not allow co_await in a catch handler, so the failure is carried out of
                // it. The reload then runs before the rethrow, and the imported base game is
                // listed although its derivation failed.
                std::exception_ptr derivation;
                try {
                    co_await m_environment.library->prepareDerivedGames(game.romSHA1);
                } catch (...) {
                    derivation = std::current_exception();
                }
                if (derivation) {
                    co_await reloadGames();
                    std::rethrow_exception(derivation);
                }
            }
            co_await reloadGames();
            if (!gameRegion(game.romSHA1))
                setMessage("“" + game.title + "”: " + unsupportedGameText);
        }
    } catch (...) {
        setMessage(describe(std::current_exception()));
    }
    setBusy(false);
    co_return imported;
}

QCoro::Task<> QuorProfileLobbyModel::prepareRegionGames()
{
    if (m_busy)
        co_return;
    setBusy(true);
    setMessage("");
    try {
        // One base failing does not stop the other. The first failure waits until the list is
        // reloaded, so games that were prepared show up along with the message.
        std::exception_ptr first;
        for (const auto& base :
            { prylruntime::RegionPatch::fireRedSHA1(), prylruntime::RegionPatch::emeraldSHA1() }) {
            if (!holdsGame(m_games, base))
                continue;
            try {
                co_await m_environment.library->prepareDerivedGames(base);
            } catch (...) {
                if (!first)
                    first = std::current_exception();
            }
        }
        co_await reloadGames();
        if (first)
            std::rethrow_exception(first);
    } catch (...) {
        setMessage(describe(std::current_exception()));
    }
    setBusy(false);
}

std::vector<prylruntime::RegionPatch> QuorProfileLobbyModel::missingPreparedGames() const
{
    std::vector<prylruntime::RegionPatch> missing;
    // With the source held and the target absent the entry is listed; with both held, or the
    // source absent, it is left out, as there is nothing to prepare or nothing to prepare it from.
    for (const auto& entry : prylruntime::RegionPatch::all()) {
        if (holdsGame(m_games, entry.sourceSHA1) && !holdsGame(m_games, entry.targetSHA1))
            missing.push_back(entry);
    }
    return missing;
}

std::optional<QuorProfileLobbyModel::Region> QuorProfileLobbyModel::gameRegion(const std::string& romSHA1)
{
    const auto& regions = Region::allCases();
    const auto found = std::find_if(
        regions.begin(), regions.end(), [&](const Region& region) { return region.romSHA1() == romSHA1; });
    if (found == regions.end())
        return std::nullopt;
    return *found;
}

bool QuorProfileLobbyModel::hasRegionFile(Region region) const
{
    return holdsGame(m_games, prylservices::ServiceFerryCapabilities::romSHA1(region));
}

// Gives the same two conditions as requireGameFiles, in the same order, but from the remembered
// state; nullopt means nothing is left to import.
std::optional<std::string> QuorProfileLobbyModel::gameFileRequirement(Region region) const
{
    if (!m_soulSilverAvailable)
        return "Import Pokémon SoulSilver (USA) to continue.";
    if (hasRegionFile(region))
        return std::nullopt;
    return "Import " + region.gameTitle() + " to play in " + region.title() + ".";
}

} // namespace quorhost
