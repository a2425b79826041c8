/*
 * Checks text byte by byte against ASCII ranges and length limits; name() builds on identifier()
 * and tightens it.
 */
#include "PrylNetwork/ProfileWire.hpp"

#include <algorithm>

namespace prylnetwork {

namespace {

bool isIdentifierByte(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
        || byte == '.' || byte == '_' || byte == '-';
}

} // namespace

bool ProfileWire::identifier(std::string_view text)
{
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), isIdentifierByte);
}

bool ProfileWire::name(std::string_view text)
{
    return text.size() >= 3 && text.size() <= 24 && identifier(text) && text.front() != '.'
        && text.front() != '-';
}

bool ProfileWire::email(std::string_view text)
{
    if (text.size() > 254)
        return false;
    auto at = text.find('@');
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
        return false;
    auto domain = text.substr(at + 1);
    auto printable = [](char byte) {
        // The cast makes the range test independent of whether char is signed: the UTF-8 byte 0xC3
        // reads as 195 and fails the upper bound.
        auto value = static_cast<unsigned char>(byte);
        return value >= 0x21 && value <= 0x7E;
    };
    return at > 0 && domain.find('.') != std::string_view::npos
        && std::all_of(text.begin(), text.end(), printable);
}

} // namespace prylnetwork
