#pragma once

// The accounts of the players of a two-player test, made as a player makes one (signed up, the policies
// accepted, the recovery email given) but through a service client of the test, so that the players only
// sign in through the app.

#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/ServiceGameProfile.hpp"
#include "PrylServices/ServiceProfileClient.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorhost::twoapps {

class ServiceAccounts {
public:
    // The service whose profile the fake wrote to `profileFile`.
    explicit ServiceAccounts(const std::filesystem::path& profileFile);

    // Makes the account `login` with `password`, ready to create characters; throws std::runtime_error
    // with the service's refusal when a step fails.
    void create(const std::string& login, const std::string& password);
    // Creates the character `username` of the account `login`, made before by create(), in `region`, for a
    // region the lobby does not offer; with `nuzlocke` its game is a nuzlocke run.
    prylservices::ServiceGameProfile createCharacter(const std::string& login, const std::string& username,
        prylservices::ServiceGameRegion region, bool nuzlocke = false);
    // Joins the character `characterID` of the account `login`, made before by create(), as an app joins
    // it on a device of its own: the join holds that device's credential.
    prylservices::ServiceProfileJoin join(const std::string& login, const std::string& characterID);
    // The characters of the account `login`, made before by create(), as the service holds them.
    std::vector<prylservices::ServiceGameProfile> characters(const std::string& login);

    const prylservices::ServiceProfile& server() const { return m_server; }

private:
    prylservices::ServiceProfileReply send(prylservices::ServiceProfileClient& client,
        prylservices::ServiceProfileAction action, const char* step);

    prylservices::ServiceProfile m_server;
    std::shared_ptr<prylnetwork::URLSessionHTTPClient> m_http
        = std::make_shared<prylnetwork::URLSessionHTTPClient>();
    std::shared_ptr<prylnetwork::SystemSpeechScheduler> m_clock
        = std::make_shared<prylnetwork::SystemSpeechScheduler>();
    std::map<std::string, std::shared_ptr<prylservices::ServiceProfileClient>> m_signedIn;
};

} // namespace quorhost::twoapps
