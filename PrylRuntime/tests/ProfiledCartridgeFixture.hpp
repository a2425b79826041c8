/*
 * Gives session tests a cartridge with known flash, a store write that can be stopped midway, and
 * a service save with its matching restore objects. A test hands the callback from HeldWrite to a
 * store, waits until the stage is reached, acts while the worker is stopped, then releases it.
 * ServiceSave derives its context from the save's own bytes, so its replacement and its permits
 * describe the same save. ProfiledSessionTest loads the cartridge those saves belong to.
 */
#pragma once

#include "SaveFixtures.hpp"
#include "SessionFixture.hpp"

#include "PrylRuntime/saves/AuthoritativeRestore.hpp"
#include "PrylRuntime/saves/AuthoritativeRestorePermit.hpp"
#include "PrylRuntime/saves/SaveWriteStage.hpp"
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"

#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace sessiontest {

namespace profiled = veskcore::directsavecartridge;

// An erased 128 KiB flash: loading it makes the bridge give the cartridge that flash.
inline prylruntime::Bytes erasedFlash()
{
    return prylruntime::Bytes(profiled::saveSize, 0xFF);
}

// Holds a store's write at one stage, on the store's worker, until the test releases it.
class HeldWrite {
public:
    explicit HeldWrite(prylruntime::SaveWriteStage stage)
        : m_state(std::make_shared<State>())
    {
        m_state->stage = stage;
    }
    // A test that ends early still lets a blocked worker go; without this the worker would wait
    // for ever.
    ~HeldWrite() { release(); }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;

    // The callback holds the shared state and not this object, so a store may still call it after
    // the HeldWrite is gone.
    prylruntime::SaveFault fault() const
    {
        return [state = m_state](prylruntime::SaveWriteStage stage) {
            if (stage != state->stage)
                return;
            std::unique_lock lock(state->lock);
            state->reached = true;
            // The predicate covers a release that came before the stage was reached: the wait then
            // returns at once. Nothing resets the flag, so later writes are not held.
            state->changed.wait(lock, [&] { return state->released; });
        };
    }
    bool reached() const
    {
        std::scoped_lock lock(m_state->lock);
        return m_state->reached;
    }
    void release()
    {
        std::scoped_lock lock(m_state->lock);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        prylruntime::SaveWriteStage stage {};
        std::mutex lock;
        std::condition_variable changed;
        bool reached = false;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};

// The service's save of the profiled cartridge, checked against its context.
struct ServiceSave {
    prylruntime::Bytes bytes;
    prylruntime::AuthoritativeSaveContext context;
    std::shared_ptr<const prylruntime::AuthoritativeBatteryReplacement> replacement;

    static ServiceSave make(std::uint32_t counter, std::uint32_t trainerID)
    {
        using namespace prylruntime;
        // Digest, lineage and generation are read back from the finished bytes, and the
        // replacement is built before the return moves bytes and context away.
        const auto& profile = testprofile::saveProfile();
        Bytes bytes = savefixtures::gameSave(profile, counter, trainerID);
        auto saved = GameSaveProfile::savedIdentity(profile.romSHA1(), bytes);
        AuthoritativeSaveContext context("player.one", "p-1", std::string(32, 'c'), 1, profile.romSHA1(),
            std::string(serviceProfileID(profile)), saved.imageDigest, saved.lineage, saved.generation);
        auto replacement
            = std::make_shared<const AuthoritativeBatteryReplacement>(bytes, context, std::nullopt);
        return { std::move(bytes), std::move(context), std::move(replacement) };
    }

    // The generation is the caller's and is separate from the saved generation in the context.
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit(std::uint64_t generation) const
    {
        return std::make_shared<prylruntime::AuthoritativeRestorePermit>(
            context, generation, prylruntime::AuthoritativeRecoveryGate::noUnresolvedTrade());
    }
};

// A session running the direct-save test cartridge under its profile entry.
class ProfiledSessionTest : public SessionTest {
protected:
    // Leaving out the save loads the erased flash, while passing std::nullopt loads with no save
    // at all.
    prylruntime::EmulatorCartridgeIdentity loadProfiled(
        std::optional<prylruntime::Bytes> save = erasedFlash(),
        std::optional<prylruntime::CartridgeRTCState> rtc = std::nullopt)
    {
        run(session->load(testprofile::cartridgeROM(), std::move(save), rtc));
        return run(session->cartridgeIdentity());
    }

    const std::string& romSHA1() const { return testprofile::romSHA1(); }

    testsupport::TemporaryFolder folder;
};

} // namespace sessiontest
