#include "QuorHost/player/PlayerModel.hpp"

#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"

namespace quorhost {

void PlayerModel::configureFerryAccount(std::shared_ptr<QuorFerryAccountAccess> access)
{
    if (m_ferryAccount == access)
        return;
    if (m_ferryAccount)
        m_ferryAccount->invalidate();
    m_ferryAccount = std::move(access);
    m_ferryDepartureAccess.reset();
    if (!m_ferryAccount)
        return;
    auto http = m_environment.regionalHTTP ? m_environment.regionalHTTP()
                                           : std::make_shared<prylnetwork::URLSessionHTTPClient>();
    m_ferryDepartureAccess = FerryDepartureAccess::over(
        m_ferryAccount, std::move(http), std::make_shared<prylnetwork::SystemSpeechScheduler>());
}

} // namespace quorhost
