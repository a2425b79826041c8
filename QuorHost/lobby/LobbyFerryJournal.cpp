/*
 * Gives a character's ferry journal its place on disk: server, account and character form a scope,
 * whose digest names the journal inside a folder created beforehand.
 */
#include "QuorHost/lobby/QuorProfileLobbyModel.hpp"

#include "PrylFerry/FerryCodec.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace quorhost {

namespace {

constexpr mode_t ferryDeparturesMode = 0700;

// Makes the folder and each missing parent owner-only; folders that exist keep their mode.
void createPrivateFolders(const std::filesystem::path& folder)
{
    std::filesystem::path partial;
    for (const auto& component : folder) {
        partial /= component;
        // An existing entry of any kind gives EEXIST and is passed over, so a plain file in the
        // last place is caught only by the check after the loop.
        if (::mkdir(partial.c_str(), ferryDeparturesMode) != 0 && errno != EEXIST)
            throw std::filesystem::filesystem_error("Could not create the ferry journal folder", partial,
                std::error_code(errno, std::generic_category()));
    }
    if (!std::filesystem::is_directory(folder))
        throw std::filesystem::filesystem_error("The ferry journal folder is not a folder", folder,
            std::make_error_code(std::errc::not_a_directory));
}

} // namespace

std::shared_ptr<prylferry::FerryJournal> QuorProfileLobbyModel::ferryJournal(
    const std::filesystem::path& applicationSupport, std::string origin, std::string pathPrefix,
    std::string account, std::string profile)
{
    auto scope = prylferry::FerryJournalScope::make(
        std::move(origin), std::move(pathPrefix), std::move(account), std::move(profile));
    // Must come before the scope is moved into the journal below. The same four values lead back
    // to the same name, which is how settleFailedDeparture finds the record of a journey.
    const auto name = prylferry::FerryCodec::digest(prylferry::FerryCodec::encode(scope));
    const auto departures = applicationSupport / "Tellurim" / "FerryDepartures";
    createPrivateFolders(departures);
    return std::make_shared<prylferry::FerryJournal>(departures / name, std::move(scope));
}

} // namespace quorhost
