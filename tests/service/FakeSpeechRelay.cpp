/*
 * Answers the two relay routes and returns nothing for other routes, so the caller can try them
 * elsewhere. Both handlers check the method first and the credential second; speech then checks
 * headers, body and availability in that order, and the first check that fails decides the answer.
 * The configured delay is put on whichever reply results, refusals included.
 */
#include "tests/service/FakeSpeechRelay.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"

#include <QFile>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace fakeservice {

namespace {

FakeReply refusal(int status, const std::string& code)
{
    auto reply = FakeReply::json(status, platform::canonicalJson({ { "error", code } }));
    if (status == 401)
        reply.headers.emplace_back("X-Tellurim-Auth", "rejected");
    return reply;
}

bool isString(const nlohmann::json& body, const char* key)
{
    return body.contains(key) && body.at(key).is_string();
}

// The body the speech endpoint takes: a text, the model and voice, a speed and the MP3 format.
bool isSpeechBody(const nlohmann::json& body)
{
    // The object test comes first because `value` throws on JSON that is not an object.
    if (!body.is_object() || !isString(body, "input") || !isString(body, "model") || !isString(body, "voice")
        || !body.contains("speed") || !body.at("speed").is_number()
        || body.value("response_format", std::string()) != "mp3")
        return false;
    return !body.at("input").get<std::string>().empty();
}

} // namespace

const std::string& FakeSpeechRelay::clip()
{
    // The file is read on the first call and kept for the life of the process. If the read throws,
    // the static stays uninitialised and the next call tries again.
    static const std::string bytes = [] {
        QFile file(QStringLiteral(TELLURIM_FAKE_SPEECH_CLIP));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("The fake's spoken clip " TELLURIM_FAKE_SPEECH_CLIP
                                     " cannot be read; build the target TellurimFakeSpeechClip.");
        return file.readAll().toStdString();
    }();
    return bytes;
}

std::optional<FakeReply> FakeSpeechRelay::handle(
    const std::string& route, const QHttpServerRequest& request) const
{
    std::optional<FakeReply> reply;
    if (route == "/v1/audio/speech")
        reply = speech(request);
    else if (route == "/voice/status")
        reply = status(request);
    if (reply)
        reply->delay = delay_;
    return reply;
}

FakeReply FakeSpeechRelay::speech(const QHttpServerRequest& request) const
{
    if (request.method() != QHttpServerRequest::Method::Post)
        return refusal(405, "method_not_allowed");
    if (!credentials_.bearer(request))
        return refusal(401, "unauthorized");
    // The transport sends its two headers only: a compressed clip would fail the audio check.
    if (requestHeader(request, "Content-Type") != "application/json"
        || requestHeader(request, "Accept-Encoding"))
        return refusal(400, "bad_request");
    if (!isSpeechBody(platform::parseJson(request.body().toStdString())))
        return refusal(400, "bad_request");
    // Availability comes last, so a malformed body gets 400 even while the relay is unavailable.
    if (!available_)
        return refusal(503, "unavailable");
    return { 200, { { "Content-Type", "audio/mpeg" } }, clip() };
}

FakeReply FakeSpeechRelay::status(const QHttpServerRequest& request) const
{
    if (request.method() != QHttpServerRequest::Method::Get)
        return refusal(405, "method_not_allowed");
    if (!credentials_.bearer(request))
        return refusal(401, "unauthorized");
    // An unavailable relay still answers 200 here; the state is in the body.
    return FakeReply::json(200, platform::canonicalJson({ { "available", available_ } }));
}

} // namespace fakeservice
