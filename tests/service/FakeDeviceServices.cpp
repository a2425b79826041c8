#include "tests/service/FakeDeviceServices.hpp"

namespace fakeservice {

std::optional<FakeReply> FakeDeviceServices::handle(
    const std::string& route, const QHttpServerRequest& request)
{
    if (route == "/v2/save")
        return saves.handle(request);
    if (route == "/v3/shiny")
        return shiny.handle(request);
    if (route == "/v3/nuzlocke" && credentials.bearer(request))
        return nuzlocke.handle(request);
    return speech.handle(route, request);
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
