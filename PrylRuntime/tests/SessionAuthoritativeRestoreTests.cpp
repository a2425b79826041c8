#include "ProfiledCartridgeFixture.hpp"

#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/SaveError.hpp"

namespace {

using namespace prylruntime;
using namespace sessiontest;

using AuthoritativeRestoreOnTheProfiledCartridge = ProfiledSessionTest;

TEST_F(AuthoritativeRestoreOnTheProfiledCartridge, endsWithTheSessionDestroyedDuringTheStoreCommit)
{
    auto identity = loadProfiled();
    auto service = ServiceSave::make(3, 7);
    HeldWrite held(SaveWriteStage::primaryTemporarySynced);
    BatterySaveStore store(folder.path(), held.fault());
    auto replacing
        = session->replaceAuthoritativeBattery(service.replacement, store, service.permit(identity.generation),
            std::nullopt);
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.reached(); }));
    // The commit ends on its worker; its answer waits for this thread's event loop, which the session
    // does not outlive.
    held.release();
    session.reset();

    EXPECT_EQ(errorOf<EmulatorError>([&] { run(std::move(replacing)); }),
        EmulatorError(EmulatorError::Case::stopped));
    EXPECT_EQ(store.load(romSHA1())->image.bytes(), service.bytes) << "the commit itself completed";
}

} // namespace
