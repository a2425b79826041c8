#pragma once

#include "PrylFerry/FerryRegion.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryValue.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Well-formed ferry values for one account and character, from which each test breaks one rule.
namespace prylferry::fixtures {

inline const std::string account = "acct-1";
inline const std::string profile = "red_2";

std::vector<std::uint8_t> bytes(std::string_view text);
std::string text(const std::vector<std::uint8_t>& bytes);

// `digits` lowercase hexadecimal digits all equal to `digit`.
std::string hex(char digit, std::size_t digits);
// A save head of the region's cartridge.
FerryValue head(FerryRegion region);
// A travel intent of `profile` from kanto to johto without a destination save.
FerryValue intent(std::int64_t regionRevision = 3);
// The canonical base64 of one save image filled with `fill`, and its digest.
std::string image(std::uint8_t fill);
std::string imageDigest(std::uint8_t fill);

// Requests as the journal and the client make them (begin without a cartridge: read back from its body).
FerryRequest quote(std::string_view destination = "johto");
FerryRequest begin(const std::string& operation, const FerryValue& intentValue = intent());
FerryRequest cancel(const std::string& operation, const std::string& target, const FerryValue& intentValue);
FerryRequest stage(const std::string& transfer, const std::string& operation);
FerryRequest status(std::string_view selectorKey, const std::string& id);
FerryRequest context(const std::string& transfer);

// A reply body: the envelope of `request` around `result`.
std::vector<std::uint8_t> reply(const FerryRequest& request, const FerryValue& result);

} // namespace prylferry::fixtures
