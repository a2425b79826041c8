/*
 * Asks the wire format's own check whether a name is acceptable and, only on a refusal, works out
 * which rule to quote.
 */
#include "QuorHost/lobby/AccountNameCheck.hpp"

#include "PrylNetwork/ProfileWire.hpp"

#include <algorithm>

namespace quorhost {

namespace {

bool isNameByte(char byte)
{
    return prylnetwork::ProfileWire::identifier(std::string_view(&byte, 1));
}

// The whole UTF-8 character that starts at `offset`, so that the refusal quotes what was typed.
std::string_view characterAt(std::string_view text, std::size_t offset)
{
    // The lead byte gives the length: “€” starts with 0xE2, so three bytes are quoted. substr
    // stops at the end of a truncated text.
    const auto lead = static_cast<unsigned char>(text[offset]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return text.substr(offset, length);
}

// Call only with a refused name. The last message is reached by elimination: “.abc” has allowed
// bytes and a fitting length, so its start is to blame.
std::string firstBrokenRule(std::string_view name)
{
    const auto bad = std::find_if_not(name.begin(), name.end(), isNameByte);
    if (bad != name.end()) {
        if (*bad == ' ')
            return "Usernames cannot contain spaces.";
        return "Usernames cannot contain “" + std::string(characterAt(name, bad - name.begin())) + "”.";
    }
    if (name.size() < 3)
        return "Usernames need at least 3 characters.";
    if (name.size() > 24)
        return "Usernames can have at most 24 characters.";
    return "Usernames cannot start with “" + std::string(name.substr(0, 1)) + "”.";
}

} // namespace

std::optional<std::string> accountNameProblem(std::string_view name)
{
    if (prylnetwork::ProfileWire::name(name))
        return std::nullopt;
    return firstBrokenRule(name) + " " + accountNameRules;
}

} // namespace quorhost
