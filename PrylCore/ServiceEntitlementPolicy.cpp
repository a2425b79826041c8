/*
 * Decides whether a feature may be used, from a grant, an account and a time. access() lets local
 * features through at once, then checks its own inputs, has the verifier turn the grant into
 * claims, and compares those with the account and the time. The claims constructor has already
 * refused blank accounts and unusable windows, so access() need not test them again. The UTF-8
 * helpers serve the blank test, which both of them share.
 */
#include "PrylCore/ServiceEntitlementPolicy.hpp"

#include <cmath>

namespace prylcore {
namespace {

// The next code point of UTF-8 text, or nothing where the text is not UTF-8.
std::optional<char32_t> nextCodePoint(std::string_view text, std::size_t& offset)
{
    const auto lead = static_cast<unsigned char>(text[offset]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one,
    // such as a stray continuation byte.
    const std::size_t length = lead < 0x80 ? 1
        : (lead >> 5) == 0x6               ? 2
        : (lead >> 4) == 0xE               ? 3
        : (lead >> 3) == 0x1E              ? 4
                                           : 0;
    if (length == 0 || offset + length > text.size())
        return std::nullopt;
    // The mask keeps the payload bits of the lead byte: for length 3, 0x7F >> 3 = 0x0F, so 0xE3
    // yields 3. Two continuation bytes of 0x80 then shift it to 0x3000, the ideographic space.
    char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t index = 1; index < length; ++index) {
        const auto continuation = static_cast<unsigned char>(text[offset + index]);
        if ((continuation >> 6) != 0x2)
            return std::nullopt;
        codePoint = codePoint << 6 | (continuation & 0x3F);
    }
    static constexpr char32_t smallestOfLength[] = { 0, 0, 0x80, 0x800, 0x10000 };
    // The bytes C0 A0 decode to 0x20 but are below 0x80, so they are refused instead of passing
    // for a space.
    if (codePoint < smallestOfLength[length])
        return std::nullopt; // an overlong form
    offset += length;
    return codePoint;
}

// Unicode's white space and line breaks.
bool isWhitespaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

// Whether the text is empty once white space and line breaks are trimmed from both ends.
bool isBlank(std::string_view text)
{
    // Malformed UTF-8 counts as content, so such text is not blank; empty text is.
    for (std::size_t offset = 0; offset < text.size();) {
        const std::optional<char32_t> codePoint = nextCodePoint(text, offset);
        if (!codePoint || !isWhitespaceOrNewline(*codePoint))
            return false;
    }
    return true;
}

} // namespace

const char* ServiceGrantErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::emptyToken:
        return "The service grant's token is empty.";
    case Case::emptyAccountID:
        return "The service grant names no account.";
    case Case::invalidValidityWindow:
        return "The service grant's validity must start before it ends, at finite times.";
    }
    return "The service grant is not valid.";
}

bool requiresAuthentication(AppFeature feature)
{
    switch (feature) {
    case AppFeature::offlineGameplay:
    case AppFeature::localSaves:
    case AppFeature::readAloud:
        return false;
    case AppFeature::aiReader:
    case AppFeature::multiplayer:
    case AppFeature::cloudServices:
        return true;
    }
    // Reached only by a value outside the enumeration, which is treated as needing authentication.
    return true;
}

SignedServiceGrant::SignedServiceGrant(std::vector<std::uint8_t> token)
    : m_token(std::move(token))
{
    if (m_token.empty())
        throw ServiceGrantError(ServiceGrantError::Case::emptyToken);
}

ServiceGrantClaims::ServiceGrantClaims(std::string accountID, double notBefore, double expiresAt)
    : m_accountID(std::move(accountID))
    , m_notBefore(notBefore)
    , m_expiresAt(expiresAt)
{
    if (isBlank(m_accountID))
        throw ServiceGrantError(ServiceGrantError::Case::emptyAccountID);
    // A window of zero length is refused too, since notBefore must be strictly smaller.
    if (!std::isfinite(notBefore) || !std::isfinite(expiresAt) || !(notBefore < expiresAt))
        throw ServiceGrantError(ServiceGrantError::Case::invalidValidityWindow);
}

FeatureAccess ServiceEntitlementPolicy::access(AppFeature feature,
    const std::optional<SignedServiceGrant>& grant, std::string_view accountID, double now,
    const ServiceGrantVerifier& verifier) const
{
    if (!requiresAuthentication(feature))
        return FeatureAccess::allowed(FreeLocalFeature {});
    if (isBlank(accountID))
        return FeatureAccess::denied(AccessDenial::missingAccount);
    // Every comparison with NaN is false, so without this test a NaN time would be reported as
    // expired.
    if (!std::isfinite(now))
        return FeatureAccess::denied(AccessDenial::invalidEvaluationTime);
    if (!grant)
        return FeatureAccess::denied(AccessDenial::missingGrant);
    // Optional because the claims have no default constructor and must outlive the try block.
    std::optional<ServiceGrantClaims> claims;
    try {
        claims = verifier.verify(*grant);
    } catch (...) {
        // Whatever the verifier found wrong, the grant gives no access.
        return FeatureAccess::denied(AccessDenial::invalidGrant);
    }
    // An exact comparison: surrounding spaces or a difference in case make it a mismatch.
    if (claims->accountID() != accountID)
        return FeatureAccess::denied(AccessDenial::accountMismatch);
    if (now < claims->notBefore())
        return FeatureAccess::denied(AccessDenial::notYetValid);
    // The window includes its start and excludes its end: with 100 to 200, a time of 100 is
    // allowed and 200 is expired.
    if (now < claims->expiresAt())
        return FeatureAccess::allowed(AuthenticatedFreeService { claims->expiresAt() });
    return FeatureAccess::denied(AccessDenial::expired);
}

} // namespace prylcore
