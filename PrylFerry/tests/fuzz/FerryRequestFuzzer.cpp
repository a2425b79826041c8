#include "PrylFerry/FerryError.hpp"
#include "PrylFerry/FerryRequest.hpp"

#include <algorithm>
#include <cstdlib>

// Any stored body is refused, or read back as a valid request whose canonical encoding is exactly the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> body(data, size);
    try {
        const prylferry::FerryRequest request = prylferry::FerryRequest::recovered(body);
        if (!std::ranges::equal(request.encoded(), body))
            std::abort();
    } catch (const prylferry::FerryError&) {
    } catch (const prylferry::FerryJsonError&) {
    }
    return 0;
}
