/*
 * Passes a device request to the service for its route, and gathers or restores the JSON state of
 * the nuzlocke and shiny services.
 */
#include "tests/service/FakeDeviceServices.hpp"

namespace fakeservice {

std::optional<FakeReply> FakeDeviceServices::handle(
    const std::string& route, const QHttpServerRequest& request)
{
    if (route == "/v2/save")
        return saves.handle(request);
    if (route == "/v3/shiny")
        return shiny.handle(request);
    // Without a live device credential, a nuzlocke request is not refused here but falls through
    // to speech.handle.
    if (route == "/v3/nuzlocke" && credentials.bearer(request))
        return nuzlocke.handle(request);
    return speech.handle(route, request);
}

nlohmann::json FakeDeviceServices::state() const
{
    return { { "nuzlocke", nuzlocke.state() }, { "shiny", shiny.state() } };
}

void FakeDeviceServices::restore(const nlohmann::json& state)
{
    // A store of an earlier layout kept the custody's campaigns in this document too.
    if (state.contains("saves"))
        saves.restore(state.at("saves"));
    // Unlike "saves", these two keys are required: at() throws when one is missing.
    nuzlocke.restore(state.at("nuzlocke"));
    shiny.restore(state.at("shiny"));
}

} // namespace fakeservice
