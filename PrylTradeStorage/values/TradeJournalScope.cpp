/*
 * Checks and normalises the seven texts that identify a journal and derives from them the key that
 * names its directory. make applies the field rules and rewrites the origin through
 * canonicalOrigin; the first broken rule throws invalidInput. validate repeats make on the scope's
 * own fields, which a scope from scopeFromJson needs, because reading JSON checks no field rule.
 * storageKey and directoryName don't validate, so they give a key for a malformed scope too.
 */
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace pryltradestorage {
namespace {

constexpr std::size_t scopeIdentifierLimit = 64;
constexpr std::size_t maximumOriginBytes = 2048;
constexpr std::size_t maximumPathPrefixBytes = 128;
constexpr unsigned long maximumPort = 65535;
constexpr unsigned long defaultHttpsPort = 443;

[[noreturn]] void refuseScope()
{
    throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

void requireScope(bool condition)
{
    if (!condition)
        refuseScope();
}

// Folds ASCII letters only, whatever the locale; other bytes pass through unchanged.
std::string lowercased(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return result;
}

// The parts of a service origin that decide whether it is acceptable: scheme://host[:port][/].
struct OriginParts {
    std::string host;
    std::optional<unsigned long> port;
};

OriginParts parseOrigin(std::string_view origin)
{
    const std::size_t schemeEnd = origin.find("://");
    requireScope(schemeEnd != std::string_view::npos && lowercased(origin.substr(0, schemeEnd)) == "https");
    std::string_view rest = origin.substr(schemeEnd + 3);
    // The authority also ends at "?" or "#", so a query straight after the host lands in the tail
    // and is refused there rather than becoming part of the host.
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    const std::string_view tail = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
    // No user or password, no query or fragment (even an empty one), and a path of "" or "/".
    requireScope(authority.find('@') == std::string_view::npos);
    requireScope(tail.empty() || tail == "/");

    OriginParts parts;
    std::string_view host = authority;
    // A colon counts as the port separator only after the closing bracket of a bracketed host. In
    // "[a:b]" the last colon is at 2, before the bracket at 4, so there is no port; in
    // "[a:b]:8443" it is at 5, so the port is 8443.
    const std::size_t bracketEnd = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracketEnd == std::string_view::npos || colon > bracketEnd)) {
        const std::string_view port = authority.substr(colon + 1);
        // At most five digits reach std::stoul, so it can neither meet a stray character nor run
        // out of range. Leading zeros are accepted: "0443" reads as 443.
        requireScope(!port.empty() && port.size() <= 5
            && std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }));
        const unsigned long value = std::stoul(std::string(port));
        requireScope(value >= 1 && value <= maximumPort);
        parts.port = value;
        host = authority.substr(0, colon);
    }
    requireScope(!host.empty());
    parts.host = lowercased(host);
    return parts;
}

// Equivalent spellings have to end up as one text, because the origin is part of the storage key.
// The authority "HOST:0443" with a trailing slash comes out with just "host", while port 8443 is
// kept. The size limit applies to the text as given.
std::string canonicalOrigin(const std::string& origin)
{
    requireScope(origin.size() <= maximumOriginBytes);
    const OriginParts parts = parseOrigin(origin);
    std::string result = "https://" + parts.host;
    if (parts.port && *parts.port != defaultHttpsPort)
        result += ":" + std::to_string(*parts.port);
    return result;
}

// Accepts an empty prefix, or slash-separated identifiers with a leading and no trailing slash; a
// lone "/" is therefore refused. The 128 bytes include the leading slash.
bool isPathPrefix(std::string_view prefix)
{
    if (prefix.empty())
        return true;
    if (prefix.front() != '/' || prefix.back() == '/' || prefix.size() > maximumPathPrefixBytes)
        return false;
    std::string_view rest = prefix.substr(1);
    // For "/api/v1" the loop checks "api", then "v1", and returns true there because no slash is
    // left.
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // Dot segments are refused by name, so that a prefix can't be resolved to another path.
        if (segment == "." || segment == ".." || !JournalCodec::identifier(segment, scopeIdentifierLimit))
            return false;
        if (slash == std::string_view::npos)
            return true;
        rest = rest.substr(slash + 1);
    }
}

} // namespace

TradeJournalScope TradeJournalScope::make(std::string accountID, const std::string& origin,
    std::string pathPrefix, std::string playerID, std::string romSHA1, std::string campaignID,
    std::string lineage)
{
    requireScope(JournalCodec::identifier(accountID, scopeIdentifierLimit));
    requireScope(JournalCodec::identifier(playerID, scopeIdentifierLimit));
    requireScope(JournalCodec::hex(romSHA1, 40));
    requireScope(JournalCodec::hex(campaignID, 32));
    requireScope(JournalCodec::hex(lineage, 8));
    // The origin is the one field that may differ from what was passed in; the other six are
    // checked and kept as they are.
    std::string canonical = canonicalOrigin(origin);
    requireScope(isPathPrefix(pathPrefix));
    return { std::move(accountID), std::move(canonical), std::move(pathPrefix), std::move(playerID),
        std::move(romSHA1), std::move(campaignID), std::move(lineage) };
}

// A replay asks each of a scope's records for the scope's validity and key: the last scope found valid, and
// the last key made, are kept for the thread's next question.
void TradeJournalScope::validate() const
{
    // Compared by value, so a scope with one changed field is checked again in full.
    thread_local std::optional<TradeJournalScope> lastValid;
    if (lastValid == *this)
        return;
    // The comparison also refuses an origin that make would accept but rewrite, such as one with
    // an upper-case host or an explicit port 443. A throw here leaves lastValid as it was.
    requireScope(make(accountID, origin, pathPrefix, playerID, romSHA1, campaignID, lineage) == *this);
    lastValid = *this;
}

std::string TradeJournalScope::storageKey() const
{
    thread_local std::optional<std::pair<TradeJournalScope, std::string>> last;
    // The digest is computed before emplace drops the old pair, so an exception while encoding
    // leaves the earlier entry usable.
    if (!last || last->first != *this)
        last.emplace(*this, JournalCodec::digest(JournalCodec::encode(toJson(*this))));
    return last->second;
}

std::string TradeJournalScope::directoryName() const
{
    return "v3-" + storageKey();
}

nlohmann::json toJson(const TradeJournalScope& scope)
{
    // storageKey digests this object: a renamed key or a differently written value would give
    // existing scopes another directory.
    return { { "accountID", scope.accountID }, { "origin", scope.origin }, { "pathPrefix", scope.pathPrefix },
        { "playerID", scope.playerID }, { "romSHA1", scope.romSHA1 }, { "campaignID", scope.campaignID },
        { "lineage", scope.lineage } };
}

TradeJournalScope scopeFromJson(JournalObjectReader object)
{
    // The members are read in alphabetical order of their keys but returned in declaration order.
    // All seven are strings, so a mix-up in the return list would still compile.
    std::string accountID = object.text("accountID");
    std::string campaignID = object.text("campaignID");
    std::string lineage = object.text("lineage");
    std::string origin = object.text("origin");
    std::string pathPrefix = object.text("pathPrefix");
    std::string playerID = object.text("playerID");
    std::string romSHA1 = object.text("romSHA1");
    object.end();
    return { std::move(accountID), std::move(origin), std::move(pathPrefix), std::move(playerID),
        std::move(romSHA1), std::move(campaignID), std::move(lineage) };
}

} // namespace pryltradestorage
