/*
 * Checks the four texts that identify a journal and writes them as JSON. The checks run in order,
 * origin first, and the first one to fail throws invalidRequest; no text is normalised, so scopes
 * differing only in a trailing slash compare unequal.
 */
#include "PrylFerry/FerryJournalScope.hpp"

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryError.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace prylferry {

namespace {

void requireScope(bool condition)
{
    if (!condition)
        throw FerryError(FerryError::Case::invalidRequest);
}

bool isHexDigit(char c)
{
    // The cast matters: passing a negative char to isxdigit is undefined behaviour.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Only the characters a URL may hold, and each "%" followed by two hexadecimal digits.
bool isURLText(std::string_view text)
{
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (!std::isalnum(static_cast<unsigned char>(c)) && allowed.find(c) == std::string_view::npos)
            return false;
        // The length test comes first so the two lookups stay inside the text. "%2F" passes, while
        // "%2" at the end and "%zz" fail.
        if (c == '%'
            && (index + 2 >= text.size() || !isHexDigit(text[index + 1]) || !isHexDigit(text[index + 2])))
            return false;
    }
    return true;
}

// scheme "https", an authority with a host and no user part, an optional all-digit port, a path of ""
// or "/", and neither a query nor a fragment (not even empty ones).
bool isOrigin(std::string_view origin)
{
    constexpr std::string_view schemeAndSlashes = "https://";
    if (!isURLText(origin) || !origin.starts_with(schemeAndSlashes))
        return false;
    const std::string_view rest = origin.substr(schemeAndSlashes.size());
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    // With no delimiter the position is npos, and substr(npos) would throw, so the tail is set to
    // empty instead. For "host:8443/" the authority is "host:8443" and the tail "/".
    const std::string_view tail = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos || !(tail.empty() || tail == "/"))
        return false;
    std::string_view host = authority;
    const std::size_t bracketEnd = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // A colon inside brackets belongs to the host. "[a::b]:443" splits at the colon after the
    // bracket, giving port "443"; "[a::b]" has no later colon and stays whole.
    if (colon != std::string_view::npos && (bracketEnd == std::string_view::npos || colon > bracketEnd)) {
        const std::string_view port = authority.substr(colon + 1);
        if (!std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        host = authority.substr(0, colon);
    }
    return !host.empty();
}

// The ".." test looks at the whole text and not at path segments, so "/a..b" is refused too.
bool isPathPrefix(std::string_view prefix)
{
    return prefix.empty()
        || (prefix.front() == '/' && prefix.find("..") == std::string_view::npos
            && prefix.find_first_of("?#") == std::string_view::npos);
}

} // namespace

FerryJournalScope FerryJournalScope::make(
    std::string origin, std::string pathPrefix, std::string account, std::string profile)
{
    requireScope(isOrigin(origin));
    requireScope(isPathPrefix(pathPrefix));
    requireScope(FerryCodec::identifier(account));
    requireScope(FerryCodec::identifier(profile));
    // The texts are moved only after all checks have read them.
    return { std::move(origin), std::move(pathPrefix), std::move(account), std::move(profile) };
}

// The JSON library finds this by argument-dependent lookup when a scope is placed in a JSON value.
// The keys must stay those that the journal snapshot reader asks for.
void to_json(nlohmann::json& json, const FerryJournalScope& scope)
{
    json = { { "origin", scope.origin }, { "pathPrefix", scope.pathPrefix }, { "account", scope.account },
        { "profile", scope.profile } };
}

} // namespace prylferry
