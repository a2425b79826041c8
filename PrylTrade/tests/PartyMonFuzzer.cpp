#include "PrylTrade/GameTradePokemonDisplay.hpp"
#include "PrylTrade/PartyMon.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

// Reads every field of the record; decoding must never leave the 100 bytes.
void readRecord(const pryltrade::PartyMon& mon)
{
    (void)mon.checksumIsValid();
    (void)mon.moves();
    (void)mon.hasEggPayload();
    (void)mon.problem(100, 412);
    const pryltrade::GameTradePokemonDisplay display(mon);
    (void)display.detail(
        [](std::int64_t) { return std::nullopt; }, [](std::int64_t) { return std::nullopt; });
    (void)pryltrade::GameTradePokemonDisplay::name(mon.nickname());
}

} // namespace

// The first 100 bytes are a party record, read with its inferred kind and with each kind; the rest is a
// trade summary's wire text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span input(data, size);
    if (size >= pryltrade::PartyMon::size) {
        const pryltrade::PartyMon mon(input.first(pryltrade::PartyMon::size));
        readRecord(mon);
        for (const auto storage :
            { pryltrade::PartyMon::Storage::encrypted, pryltrade::PartyMon::Storage::plaintext })
            readRecord(mon.reading(storage));
    }
    const auto rest = input.subspan(std::min(size, pryltrade::PartyMon::size));
    const std::string_view wire(reinterpret_cast<const char*>(rest.data()), rest.size());
    if (const auto display = pryltrade::GameTradePokemonDisplay::parse(wire, 412, 354))
        (void)display->detail(
            [](std::int64_t) { return std::nullopt; }, [](std::int64_t) { return std::nullopt; });
    return 0;
}
