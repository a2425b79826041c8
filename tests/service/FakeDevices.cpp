/*
 * Checks device requests and turns an endpoint's answer into a reply. serve() tests method,
 * headers, credential and body in that order before it calls the endpoint, and a refusal thrown at
 * any of these steps, or by the endpoint itself, becomes an error body in one place. The
 * credential is looked up anew for each request, so a revoked or expired one stops working at
 * once.
 */
#include "tests/service/FakeDevices.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"

#include <chrono>
#include <utility>

namespace fakeservice {

std::optional<std::string> requestHeader(const QHttpServerRequest& request, const char* name)
{
    for (const auto& [key, value] : request.headers()) {
        if (key.toLower() == QByteArray(name).toLower())
            return value.toStdString();
    }
    return std::nullopt;
}

FakeReply FakeDevices::serve(const QHttpServerRequest& request, const Answer& answer,
    const std::function<bool()>& dropAfterApplying) const
{
    int status = 200;
    FakeReply::Headers headers { { "Content-Type", "application/json" } };
    nlohmann::json reply;
    try {
        if (request.method() != QHttpServerRequest::Method::Post)
            refuseDevice(405, "method_not_allowed");
        // The match is exact, so "application/json; charset=utf-8" is refused; an absent header
        // compares unequal and is refused too.
        if (requestHeader(request, "Content-Type") != "application/json"
            || requestHeader(request, "Accept") != "application/json"
            || requestHeader(request, "Accept-Encoding") != "identity")
            refuseDevice(400, "bad_request");
        const FakeDevice* device = bearer(request);
        if (!device) {
            // Must come before the throw; the headers live outside the try block, so this one
            // survives into the reply.
            headers.emplace_back("X-Tellurim-Auth", "rejected");
            refuseDevice(401, "unauthorized");
        }
        const auto body = platform::parseJson(request.body().toStdString());
        if (!body.is_object())
            refuseDevice(400, "bad_request");
        reply = answer(*device, body);
    } catch (const FakeDeviceRefusal& refusal) {
        status = refusal.status;
        reply = nlohmann::json { { "error", refusal.code } };
    } catch (const nlohmann::json::exception&) {
        // A body value of the wrong JSON type.
        status = 400;
        reply = nlohmann::json { { "error", "bad_request" } };
    }
    // The drop callback runs last and only for status 200, so refusals never use it up, and the
    // endpoint's changes stand even when the reply is dropped.
    return { status, std::move(headers), platform::canonicalJson(reply),
        status == 200 && dropAfterApplying && dropAfterApplying() };
}

std::optional<std::string> FakeDevices::bearerToken(const QHttpServerRequest& request)
{
    for (const auto& [key, value] : request.headers()) {
        // The header name ignores case but the scheme does not; 7 is the length of "Bearer " with
        // its space.
        if (key.toLower() == "authorization" && value.startsWith("Bearer "))
            return value.mid(7).toStdString();
    }
    return std::nullopt;
}

const FakeDevice* FakeDevices::bearer(const QHttpServerRequest& request) const
{
    const std::optional<std::string> token = bearerToken(request);
    if (!token)
        return nullptr;
    // Through a const view: finding the caller's credential marks it as changed no more than reading it.
    const auto found = std::as_const(devices_).find(*token);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // A credential expiring at 1000 is still good at 999 and gone at 1000.
    return found == devices_.end() || found->second.expiresAt <= now ? nullptr : &found->second;
}

} // namespace fakeservice
