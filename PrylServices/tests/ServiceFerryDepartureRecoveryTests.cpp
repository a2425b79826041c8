#include "PrylServices/ferry/ServiceFerryDeparture.hpp"

#include "FerryDepartureFixture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ferrytest;
using Mode = ServiceFerryCapabilities::Mode;

// A journey journaled by one departure and recovered by another over the same journal, as after a restart.
class FerryRecovery : public FerryDeparture {
protected:
    // Begins a journey; with `answered` false its reply is lost after the begin was journaled.
    FerryRequest begun(bool answered)
    {
        if (!answered)
            beginState.reset();
        auto departure = quotedDeparture();
        if (answered)
            begin(*departure);
        else
            EXPECT_THROW(begin(*departure), FerryError);
        beginState = "pending";
        return performed.back();
    }

    std::shared_ptr<ServiceFerryDeparture> recovering()
    {
        auto departure = depart();
        testsupport::runTask(departure->inspect());
        return departure;
    }

    FerryResponse recover(ServiceFerryDeparture& departure, Mode mode = Mode::recovery)
    {
        return testsupport::runTask(departure.recover(ferryCapabilities(mode)));
    }

    FerryResponse cancel(ServiceFerryDeparture& departure)
    {
        return testsupport::runTask(departure.cancel(ferryCapabilities(Mode::recovery)));
    }
};

TEST_F(FerryRecovery, RefusesWithTheFerryOffBeforeHolding)
{
    begun(true);
    auto departure = recovering();
    const int held = holds;
    expectError<ServiceFerrySourceError>(
        [&] { recover(*departure, Mode::off); }, ServiceFerrySourceError::Case::unavailable);
    EXPECT_EQ(holds, held);
}

TEST_F(FerryRecovery, SettlesALostBeginFromItsStatusByOperation)
{
    const FerryRequest journaled = begun(false);
    auto departure = recovering();
    const FerryResponse status = recover(*departure);
    EXPECT_EQ(departure->state(), State::destinationPending);
    EXPECT_EQ(queries.back().payload(),
        (FerryRequest::Payload {
            { "selector", FerryValue::Object { { "operation", *journaled.operation() } } } }));
    EXPECT_EQ(status.request(), queries.back());
    EXPECT_FALSE(journal->pending().has_value());
    EXPECT_EQ(performed.size(), 1U);
}

TEST_F(FerryRecovery, RefusesAStatusThatContradictsTheJournaledJourney)
{
    const std::vector<std::pair<std::string, std::function<void(json&)>>> cases {
        { "another transfer", [](json& status) { status["transfer"] = std::string(32, 'd'); } },
        { "another region revision", [](json& status) { status["region_revision"] = 9; } },
        { "another source", [](json& status) { status["source_region"] = "hoenn"; } },
    };
    for (const auto& [name, alter] : cases) {
        SCOPED_TRACE(name);
        journal = std::make_shared<FerryJournal>(folder.path() / name, journal->scope());
        begun(true);
        alterStatus = alter;
        auto departure = recovering();
        expectError<FerryError>([&] { recover(*departure); }, FerryError::Case::scopeChanged);
        EXPECT_EQ(departure->state(), State::recoveryRequired);
        alterStatus = [](json&) {};
    }
}

TEST_F(FerryRecovery, CancelsOnceAndGivesTheRecordedReplyAfterwards)
{
    const FerryRequest journaled = begun(true);
    auto departure = recovering();
    const FerryResponse reply = cancel(*departure);
    EXPECT_EQ(departure->state(), State::cancelledNeedsRejoin);
    ASSERT_EQ(performed.size(), 2U);
    const FerryRequest& sent = performed.back();
    EXPECT_EQ(sent.action(), FerryAction::cancel);
    EXPECT_EQ(*sent.member("target_operation"), FerryValue(*journaled.operation()));
    EXPECT_EQ(*sent.member("intent_digest"),
        FerryValue(prylferry::FerryCodec::intentDigest(*journaled.member("intent"))));

    EXPECT_EQ(cancel(*recovering()), reply);
    EXPECT_EQ(performed.size(), 2U);
}

TEST_F(FerryRecovery, ALostCancelIsSentAgainWithTheSameBytes)
{
    begun(true);
    beginState.reset();
    auto departure = recovering();
    EXPECT_THROW(cancel(*departure), FerryError);
    EXPECT_THROW(cancel(*departure), FerryError);
    ASSERT_EQ(performed.size(), 3U);
    EXPECT_EQ(performed[1], performed[2]);

    // Recovery sends that cancel again rather than asking the status.
    beginState = "pending";
    const std::size_t asked = queries.size();
    recover(*departure);
    EXPECT_EQ(departure->state(), State::cancelledNeedsRejoin);
    EXPECT_EQ(queries.size(), asked);
    ASSERT_EQ(performed.size(), 4U);
    EXPECT_EQ(performed[3], performed[1]);
}

TEST_F(FerryRecovery, RetriesAnUnansweredBeginWithItsOwnBytes)
{
    const FerryRequest journaled = begun(false);
    auto departure = recovering();
    testsupport::runTask(
        departure->retryBegin([] { return cartridge(testCartridge); }, ferryCapabilities(Mode::recovery)));
    EXPECT_EQ(departure->state(), State::destinationPending);
    ASSERT_EQ(performed.size(), 2U);
    EXPECT_EQ(performed[1], journaled);
}

TEST_F(FerryRecovery, RefusesToRetryABeginFollowedByACancel)
{
    begun(false);
    auto departure = recovering();
    beginState = "pending";
    cancel(*departure);
    bool asked = false;
    expectError<FerryError>(
        [&] {
            testsupport::runTask(departure->retryBegin(
                [&asked] {
                    asked = true;
                    return cartridge(testCartridge);
                },
                ferryCapabilities(Mode::recovery)));
        },
        FerryError::Case::conflict);
    EXPECT_FALSE(asked);
}

TEST_F(FerryRecovery, RefusesWithNothingUnresolved)
{
    auto departure = recovering();
    expectError<FerryError>([&] { recover(*departure); }, FerryError::Case::conflict);
    EXPECT_EQ(departure->state(), State::recoveryRequired);
}

// The join of the character back in its source region after the cancelled journey.
prylservices::ServiceProfileJoin rejoined(const ServiceFerrySourceSnapshot& source)
{
    prylservices::ServiceProfileJoin join;
    join.authorityAccount = source.owner.authorityAccount;
    join.profile.id = source.owner.profileID;
    join.profile.region = prylservices::ServiceGameRegion::kanto;
    join.profile.rom = source.owner.romSHA1;
    join.profile.regionRevision = source.owner.regionRevision;
    join.profile.state = prylservices::ServiceGameProfile::State::initialized;
    join.profile.resumeMode = prylservices::ServiceGameProfile::ResumeMode::authoritativeContinue;
    join.profile.campaign = source.head.scope.campaignID;
    join.profile.saveRevision = source.head.revision;
    return join;
}

TEST_F(FerryRecovery, RetiresACancelledJourneyOnceTheCharacterIsBackInItsSource)
{
    begun(true);
    auto departure = recovering();
    const FerryResponse cancelled = cancel(*departure);
    testsupport::runTask(departure->retireAfterAuthoritativeJoin(rejoined(prepared->snapshot), cancelled));
    EXPECT_EQ(departure->state(), State::idle);
    EXPECT_FALSE(journal->hasUnresolvedJourney());
}

TEST_F(FerryRecovery, KeepsTheJourneyWhenTheJoinDoesNotShowItSettled)
{
    using Profile = prylservices::ServiceGameProfile;
    const std::vector<std::pair<std::string, std::function<void(prylservices::ServiceProfileJoin&)>>> cases {
        { "another character", [](auto& join) { join.profile.id = "character-8"; } },
        { "still initializing", [](auto& join) { join.profile.state = Profile::State::initializing; } },
        { "recovering", [](auto& join) { join.profile.resumeMode = Profile::ResumeMode::ferryRecovery; } },
        { "another region revision", [](auto& join) { join.profile.regionRevision += 1; } },
        { "another campaign", [](auto& join) { join.profile.campaign.reset(); } },
        { "an older save", [](auto& join) { join.profile.saveRevision = *join.profile.saveRevision - 1; } },
        { "no save", [](auto& join) { join.profile.saveRevision.reset(); } },
    };
    begun(true);
    auto departure = recovering();
    const FerryResponse cancelled = cancel(*departure);
    for (const auto& [name, alter] : cases) {
        SCOPED_TRACE(name);
        prylservices::ServiceProfileJoin join = rejoined(prepared->snapshot);
        alter(join);
        expectError<FerryError>(
            [&] { testsupport::runTask(departure->retireAfterAuthoritativeJoin(join, cancelled)); },
            FerryError::Case::scopeChanged);
        EXPECT_EQ(departure->state(), State::cancelledNeedsRejoin);
        EXPECT_TRUE(journal->hasUnresolvedJourney());
    }
}

TEST_F(FerryRecovery, RefusesToRetireAJourneyStillPending)
{
    begun(true);
    auto departure = recovering();
    const FerryResponse pending = recover(*departure);
    expectError<FerryError>(
        [&] {
            testsupport::runTask(
                departure->retireAfterAuthoritativeJoin(rejoined(prepared->snapshot), pending));
        },
        FerryError::Case::conflict);
    EXPECT_EQ(departure->state(), State::destinationPending);
}

} // namespace
