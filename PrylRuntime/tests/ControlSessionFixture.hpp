#pragma once

#include "ProfiledCartridgeFixture.hpp"

#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <utility>
#include <vector>

namespace sessiontest {

// The test cartridge, known to the native controls by its identity row, loaded without a save, played and
// then held under an input reservation (the game paused).
class ControlSessionTest : public ProfiledSessionTest {
protected:
    ControlSessionTest()
        : ControlSessionTest(testROM())
    {
    }
    // `rom`: the test cartridge or a copy of it, kept by the caller.
    explicit ControlSessionTest(const prylruntime::Bytes& rom)
        : controlROM(rom)
    {
        static const bool registered = [] {
            veskcore::addIdentityProfile(veskcore::testcartridge::identityProfileOf(testROM()));
            return true;
        }();
        (void)registered;
        reload();
    }

    // A new load of the cartridge (or of `rom`), played and reserved again.
    void reload() { reload(controlROM); }
    void reload(const prylruntime::Bytes& rom)
    {
        run(session->load(rom));
        reserveAfterPlay();
    }
    void reserveAfterPlay()
    {
        identity = play();
        reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    }

    static prylcore::RAMExpectation cartridgeMagic()
    {
        return prylcore::RAMExpectation(cartridge::magicAddress,
            { static_cast<std::uint8_t>(cartridge::magic), static_cast<std::uint8_t>(cartridge::magic >> 8),
                static_cast<std::uint8_t>(cartridge::magic >> 16),
                static_cast<std::uint8_t>(cartridge::magic >> 24) });
    }

    // Writes bytes through a guarded transaction under the reservation, each guarded by what it replaces.
    void write(const std::vector<std::pair<std::uint32_t, prylruntime::Bytes>>& writes)
    {
        const auto before = reservedMemory();
        std::vector<prylcore::RAMReplacement> replacements;
        for (const auto& [address, after] : writes) {
            prylruntime::Bytes previous;
            for (std::uint32_t offset = 0; offset < after.size(); ++offset)
                previous.push_back(before.read8(address + offset));
            replacements.emplace_back(address, previous, after);
        }
        run(session->applyRAMTransaction(prylcore::GuardedRAMTransaction({ 9 }, identity.generation,
                                             identity.romSHA1, { cartridgeMagic() }, std::move(replacements)),
            std::make_shared<prylruntime::RAMMutationPermit>(), reservation));
    }

    // Runs `frames` frames under the reservation with no key held.
    void advance(std::uint32_t frames = 1)
    {
        const auto before = run(session->captureReservedMemory(reservation));
        run(session->advanceReservedInput(
            prylruntime::GuardedInputBatch(before.frameSequence, { cartridgeMagic() },
                prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys(), frames) },
                    prylruntime::GuardedInputBatch::maximumFrames)),
            reservation));
    }

    // Presses Start under the reservation (the cartridge writes its save) and runs frames until the written
    // battery save waits for acknowledgement.
    void writeBatterySave()
    {
        const auto before = run(session->captureReservedMemory(reservation));
        run(session->advanceReservedInput(
            prylruntime::GuardedInputBatch(before.frameSequence, { cartridgeMagic() },
                prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys::start, 1) },
                    prylruntime::GuardedInputBatch::maximumFrames)),
            reservation));
        for (int round = 0; round < 100 && !session->pendingBatterySave(); ++round) {
            try {
                advance(prylruntime::GuardedInputBatch::maximumFrames);
            } catch (const prylruntime::EmulatorError&) {
                // The round the save lands in stops at its next frame.
            }
        }
        ASSERT_TRUE(session->pendingBatterySave());
    }
    void acknowledgeBatterySave()
    {
        run(session->acknowledgeBatterySave(
            session->pendingBatterySave()->image.digest(), identity.generation));
    }

    prylcore::MemorySnapshot reservedMemory()
    {
        return run(session->captureReservedMemory(reservation)).memory;
    }

    const prylruntime::Bytes& controlROM;
    prylruntime::EmulatorCartridgeIdentity identity;
    prylruntime::Reservation reservation;
};

} // namespace sessiontest
