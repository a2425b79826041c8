#include "tests/service/FakeDeviceServices.hpp"

namespace fakeservice {

bool FakeDeviceServices::handle(
    const std::string& route, const QHttpServerRequest& request, QTcpSocket& socket)
{
    if (route == "/v2/save")
        saves.handle(request, socket);
    else if (route == "/v3/shiny")
        shiny.handle(request, socket);
    else if (route == "/v3/nuzlocke" && credentials.bearer(request))
        nuzlocke.handle(request, socket);
    else
        return false;
    return true;
}

nlohmann::json FakeDeviceServices::state() const
{
    return { { "saves", saves.state() }, { "nuzlocke", nuzlocke.state() }, { "shiny", shiny.state() } };
}

void FakeDeviceServices::restore(const nlohmann::json& state)
{
    saves.restore(state.at("saves"));
    nuzlocke.restore(state.at("nuzlocke"));
    shiny.restore(state.at("shiny"));
}

} // namespace fakeservice
