/*
 * Turns a received body into an accepted reply. The constructor checks size, then the envelope,
 * then the result, and throws at the first failure, so a constructed reply has passed all of them.
 * The accessors read from the stored result and do not parse again.
 */
#include "PrylFerry/FerryResponse.hpp"

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryResponseRules.hpp"

namespace prylferry {

namespace {

void requireAccepted(bool condition)
{
    require(condition, FerryError::Case::invalidResponse);
}

bool equalText(const FerryValue* value, std::string_view expected)
{
    return value && value->string() && *value->string() == expected;
}

std::optional<std::string> textMember(const FerryValue& object, std::string_view key)
{
    const FerryValue* value = object.member(key);
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

} // namespace

FerryResponse::FerryResponse(std::span<const std::uint8_t> data, FerryRequest request)
    : m_request(std::move(request))
{
    // Quotes have a limit of their own. The size is tested before decoding, so an oversized body
    // is not parsed.
    const std::size_t limit
        = m_request.action() == FerryAction::quote ? FerryCodec::maximumQuoteBytes : FerryCodec::maximumBytes;
    requireAccepted(data.size() <= limit);
    const FerryValue body = FerryValue::decode(data);
    const FerryValue::Object* envelope = body.object();
    // The five echoed fields and result are each required below, so a count of six leaves no room
    // for an unknown key.
    requireAccepted(envelope && envelope->size() == 6);
    requireAccepted(body.member("schema") && body.member("schema")->integer() == 1);
    // The nonce ties the reply to this one request; a reply to an otherwise equal request with
    // another nonce is refused.
    requireAccepted(equalText(body.member("nonce"), m_request.nonce()));
    requireAccepted(equalText(body.member("account"), m_request.account()));
    requireAccepted(equalText(body.member("profile"), m_request.profile()));
    requireAccepted(equalText(body.member("action"), rawValue(m_request.action())));
    const FerryValue* result = body.member("result");
    requireAccepted(result && result->object());
    FerryResponseRules::validate(*result, m_request);
    m_result = *result;
    m_encoded.assign(data.begin(), data.end());
}

std::optional<std::string> FerryResponse::state() const
{
    return textMember(m_result, "state");
}

std::optional<std::string> FerryResponse::transfer() const
{
    return textMember(m_result, "transfer");
}

bool FerryResponse::terminal() const
{
    // A result without a state gives nullopt, which equals neither text, so it counts as not over.
    const auto current = state();
    return current == "arrived" || current == "cancelled";
}

std::ostream& operator<<(std::ostream& stream, const FerryResponse&)
{
    return stream << "FerryResponse(<redacted>)";
}

} // namespace prylferry
