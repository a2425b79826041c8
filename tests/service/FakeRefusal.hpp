#pragma once

#include "Platform/JsonReading.hpp"
#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <string>

// How the fake's JSON endpoints refuse: a refusal thrown anywhere in a request's handling becomes its HTTP
// status and its error code.
namespace fakeservice {

struct FakeRefusal {
    int status;
    std::string code;
};

[[noreturn]] inline void refuseRequest(int status, const std::string& code)
{
    throw FakeRefusal { status, code };
}

// A signed-in caller's request whose body is one JSON object, answered with what `dispatch` (the body, the
// caller's account) returns, or with the refusal it throws.
template <typename Answer, typename Dispatch>
Answer answerSignedInJson(const std::string& text, const FakeServiceState::Session* caller, Dispatch dispatch)
{
    if (!caller)
        return { 401, R"({"error":"unauthorized"})" };
    try {
        const auto body = platform::parseJson(text);
        if (!body.is_object())
            refuseRequest(400, "bad_request");
        return { 200, dispatch(body, caller->account).dump() };
    } catch (const FakeRefusal& refusal) {
        return { refusal.status, nlohmann::json { { "error", refusal.code } }.dump() };
    } catch (const nlohmann::json::exception&) {
        // A body value of the wrong JSON type.
        return { 400, R"({"error":"bad_request"})" };
    }
}

} // namespace fakeservice
