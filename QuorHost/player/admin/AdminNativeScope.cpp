/*
 * Ends the capabilities of one private edit and supplies the small pieces the control flows build
 * on: an idle input frame, a trainer ID and an operation id.
 */
#include "QuorHost/player/admin/AdminNativeScope.hpp"

#include <charconv>

namespace quorhost {

AdminNativeScope::AdminNativeScope(QUuid token, std::uint64_t lifecycle, std::stop_token cancellation)
    : token(token)
    , lifecycle(lifecycle)
    , cancellation(std::move(cancellation))
{
}

void AdminNativeScope::revoke()
{
    // A scope starts with these holders empty, and the destructor calls this again after an
    // explicit revoke.
    if (cheatPermit)
        cheatPermit->revoke();
    if (mutationPermit)
        mutationPermit->revoke();
    if (reservation)
        reservation->cancel();
}

prylruntime::GuardedInputBatch adminIdleFrame(const prylruntime::ReservedEmulatorSnapshot& snapshot)
{
    constexpr std::uint32_t workRAMStart = 0x02000000;
    return prylruntime::GuardedInputBatch(snapshot.frameSequence,
        { prylcore::RAMExpectation(workRAMStart, snapshot.memory.readBytes(workRAMStart, 4)) },
        prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys(), 1) }, 1));
}

std::optional<prylruntime::Bytes> adminTrainerID(std::string_view lineage)
{
    if (lineage.size() % 2 != 0)
        return std::nullopt;
    prylruntime::Bytes bytes;
    for (std::size_t at = 0; at < lineage.size(); at += 2) {
        unsigned value = 0;
        const char* pair = lineage.data() + at;
        const auto [end, fault] = std::from_chars(pair, pair + 2, value, 16);
        // Both tests are needed: from_chars reads "1g" as 1 without a fault but stops one
        // character early.
        if (fault == std::errc() && end == pair + 2)
            bytes.push_back(static_cast<std::uint8_t>(value));
    }
    // The count is taken after bad pairs are dropped: "0a1b2c3d" gives 0a 1b 2c 3d, while
    // "0a1b2czz" gives three bytes and no ID.
    if (bytes.size() != 4)
        return std::nullopt;
    return bytes;
}

std::string newAdminOperation()
{
    return QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

} // namespace quorhost
