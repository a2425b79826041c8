#pragma once

#include "tests/service/FakeDevices.hpp"
#include "tests/service/FakeFerry.hpp"
#include "tests/service/FakeReply.hpp"
#include "tests/service/FakeSaveCustody.hpp"

#include <QHttpServerRequest>

#include <nlohmann/json.hpp>

#include <string>

// The regional manifest of the service fake, "/v2/regional-manifest": for the save head a device's character
// names, the Pokémon that save holds in its party and PC, read from the image the save custody admitted,
// so a newer save changes what it answers. Each Pokémon's instance id follows from its identity, so it
// keeps its id wherever it moves; every one is a traveller. Main thread only.
namespace fakeservice {

class FakeRegionalManifest {
public:
    FakeRegionalManifest(const FakeDevices& devices, FakeSaveCustody& saves, const FakeFerry& ferry)
        : devices_(devices)
        , saves_(saves)
        , ferry_(ferry)
    {
    }

    FakeReply handle(const QHttpServerRequest& request);

private:
    nlohmann::json manifest(const FakeDevice& device, const nlohmann::json& body, const std::string& token);

    const FakeDevices& devices_;
    FakeSaveCustody& saves_;
    const FakeFerry& ferry_;
};

} // namespace fakeservice
