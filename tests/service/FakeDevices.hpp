#pragma once

#include <QHttpServerRequest>

#include "tests/service/FakeReply.hpp"
#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>

// The device credentials the service fake hands out with joins, as the endpoints that take them see them.
namespace fakeservice {

using FakeDevice = FakeServiceState::Device;

// A refusal of a device endpoint: the status and the "error" code of its body.
struct FakeDeviceRefusal {
    int status;
    std::string code;
};

// The value of the request's header `name`, matched regardless of case.
std::optional<std::string> requestHeader(const QHttpServerRequest& request, const char* name);

[[noreturn]] inline void refuseDevice(int status, const std::string& code)
{
    throw FakeDeviceRefusal { status, code };
}

class FakeDevices {
public:
    // Reads the credentials the service's state keeps.
    explicit FakeDevices(FakeRecords<std::string, FakeDevice>& devices)
        : devices_(devices)
    {
    }

    // What an endpoint answers a device: the reply body, or a FakeDeviceRefusal.
    using Answer = std::function<nlohmann::json(const FakeDevice&, const nlohmann::json& body)>;

    // The reply to a POST with the JSON headers, a device credential (else 401 marked "rejected") and a JSON
    // object body. With `dropAfterApplying` set and true for an answered request, the reply is dropped.
    FakeReply serve(const QHttpServerRequest& request, const Answer& answer,
        const std::function<bool()>& dropAfterApplying = {}) const;

    // The service stops accepting the credential, as when it was replaced elsewhere.
    void revoke(const std::string& token) { devices_.erase(token); }
    // The device whose unexpired bearer credential the request carries.
    const FakeDevice* bearer(const QHttpServerRequest& request) const;
    // The bearer credential the request carries, if any.
    static std::optional<std::string> bearerToken(const QHttpServerRequest& request);

private:
    FakeRecords<std::string, FakeDevice>& devices_;
};

} // namespace fakeservice
