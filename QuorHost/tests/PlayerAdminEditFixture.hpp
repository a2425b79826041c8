#pragma once

#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"

#include "Platform/Digest.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylRuntime/session/InputReservationError.hpp"
#include "PrylServices/admin/ServiceAdminReply.hpp"
#include "VeskCore/policies/AdminProfiles.hpp"
#include "VeskCore/policies/IdentityProfiles.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorhost::testing {

// What the operator tools say once armed.
inline const std::string armedText = "Next wild encounter armed · one use · expires in 5 minutes";
inline const std::string catchText = "Next eligible wild catch · one ball · expires in 5 minutes";
// A byte of work RAM the world cartridge leaves alone, and the code that sets it.
inline constexpr std::uint32_t marker = 0x0203F000;
inline constexpr std::uint8_t markerValue = 0x5A;
inline const std::string markerCode = "0203F000:5A";

// The world cartridge known to the operator's leased controls: FireRed's row at the cartridge's own save
// block pointers, its hooks on ROM the game never runs, so an armed control stays pending.
inline void coverWorldCartridgeControls()
{
    static const bool covered = [] {
        veskcore::AdminProfile profile
            = *veskcore::admin_profile(veskcore::romDigest("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"));
        profile.romSHA1 = platform::sha1(worldprofile::cartridgeROM());
        profile.saveBlock1Pointer = veskcore::worldcartridge::saveBlock1Pointer;
        profile.saveBlock2Pointer = veskcore::worldcartridge::saveBlock2Pointer;
        profile.experienceHook = 0x08040000;
        profile.nextCatchHook = 0x08040010;
        profile.wildHook = 0x08040020;
        profile.personalitySearchHook = 0;
        veskcore::addAdminProfile(profile);
        return true;
    }();
    (void)covered;
}

// "red" on the world cartridge with its campaign enrolled and the game playing, ready for private edits of
// it. The console's part is played by `authorize()`: it records each request and answers with the request's
// grant, `grantSeconds` from now.
class PlayerAdminEditTest : public PlayerOnlineWorldTest {
protected:
    void SetUp() override
    {
        // Cheats run only in cartridges whose trainer identity is covered. The world cartridge is covered
        // without the routine its identity would be armed through, so nothing else about it changes.
        static const bool covered = [] {
            veskcore::IdentityProfile profile;
            profile.romSHA1 = platform::sha1(worldprofile::cartridgeROM());
            veskcore::addIdentityProfile(profile);
            return true;
        }();
        (void)covered;
        PlayerOnlineWorldTest::SetUp();
        ASSERT_TRUE(goOnFromIntroduction());
        ASSERT_TRUE(autosaveUntilHead(1)) << player->saveStatus().toStdString();
        ASSERT_TRUE(tickUntil(*player, [&] { return !player->paused() && !player->saving(); }));
    }

    struct Asked {
        prylservices::ServiceAdminNativeRequest request;
        bool revalidate = false;
    };

    AdminAuthorize authorize()
    {
        return [this](prylservices::ServiceAdminNativeRequest request, bool revalidate) {
            asked.push_back({ request, revalidate });
            if (refusal)
                if (auto refused = refusal(asked.back()))
                    return refusedWith(*refused);
            prylservices::ServiceAdminNativeAuthorization grant;
            grant.state = "authorized";
            grant.operation = request.operation;
            grant.purpose = request.purpose;
            grant.rom = request.rom;
            grant.generation = request.generation;
            grant.requestSHA256 = request.requestSHA256;
            grant.format = request.format;
            grant.codeCount = request.codeCount;
            grant.expiresAt = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count()
                + grantSeconds;
            return granted(std::move(grant));
        };
    }

    // The error text an edit ended with, or its result text.
    static std::string outcome(QCoro::Task<QString> edit)
    {
        try {
            return testsupport::runTask(std::move(edit), autosaveDeadline).toStdString();
        } catch (const std::exception& error) {
            return error.what();
        }
    }

    // The byte at `address` of the game's memory, read under a reservation of the test's own. Whatever
    // pauses the game meanwhile (a save it finishes, its keys released) retires the reservation, as it
    // would any holder's, so the read is made again until it holds.
    std::uint8_t memoryByte(std::uint32_t address)
    {
        auto& session = player->session();
        std::optional<std::uint8_t> value;
        const bool read = testsupport::waitUntil(
            [&] {
                try {
                    const auto identity = testsupport::runTask(session.cartridgeIdentity());
                    const auto reservation
                        = testsupport::runTask(session.reserveInput(identity.generation, identity.romSHA1));
                    const auto snapshot = testsupport::runTask(session.captureReservedMemory(reservation));
                    testsupport::runTask(session.releaseInputReservation(reservation));
                    value = snapshot.memory.readBytes(address, 1).at(0);
                    return true;
                } catch (const prylruntime::InputReservationError&) {
                } catch (const prylruntime::EmulatorError&) {
                }
                return false;
            },
            deadline);
        if (!read)
            throw std::runtime_error(
                "The game's memory could not be read under a reservation of the test's.");
        return *value;
    }

    std::vector<Asked> asked;
    std::int64_t grantSeconds = 15;
    // What the service refuses a request with, if anything; none: it grants it.
    std::function<std::optional<prylnetwork::ServiceProfileError>(const Asked&)> refusal;

private:
    static QCoro::Task<prylservices::ServiceAdminNativeAuthorization> granted(
        prylservices::ServiceAdminNativeAuthorization grant)
    {
        co_return grant;
    }
    static QCoro::Task<prylservices::ServiceAdminNativeAuthorization> refusedWith(
        prylnetwork::ServiceProfileError error)
    {
        throw error;
        co_return {};
    }
};

} // namespace quorhost::testing
