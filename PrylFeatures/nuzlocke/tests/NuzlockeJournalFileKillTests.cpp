#include "PrylFeatures/nuzlocke/NuzlockeJournal.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJournalFile.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace prylfeatures;
using namespace nuzlocketest;
using pryltradestorage::JournalWriteStage;
using Event = NuzlockeEvent;

namespace {

// A run's journal images as its events are recorded, one write each.
std::vector<NuzlockeJournalImage> images()
{
    const NuzlockeBinding binding = NuzlockeBinding::make(profile, session, 1);
    const NuzlockeEncounter met = encounter();
    NuzlockeJournalImage image { 1, binding, 0, std::nullopt, std::nullopt, {}, {}, {} };
    std::vector<NuzlockeJournalImage> written;
    for (const Event& event :
        { Event { Event::EncounterStart { met } }, Event { Event::CaptureIntent { intent(met) } },
            Event { Event::CaptureFinalized { finalized(met) } } }) {
        const std::int64_t sequence = image.state.sequence + 1;
        image.state.apply(event, sequence);
        image.pending.push_back(
            NuzlockeJournalEvent::make(binding.operation(sequence), sequence, fireRed, 1, event));
        written.push_back(image);
    }
    return written;
}

const JournalWriteStage everyStage[] = { JournalWriteStage::temporaryCreated, JournalWriteStage::partialWrite,
    JournalWriteStage::fileSynced, JournalWriteStage::renamed, JournalWriteStage::directorySynced };

class NuzlockeJournalFileKillTest : public testsupport::TemporaryFolderTest {
protected:
    std::filesystem::path directory() const { return folder() / "events"; }

    // Runs `writes` in a child process that dies by SIGKILL when its write number `victim` (from 0) reaches
    // `stage`, and expects it to have finished exactly the writes before that one.
    void killWriterAt(JournalWriteStage stage, std::uint32_t victim,
        const std::function<void(const pryltradestorage::JournalFault&)>& writes)
    {
        std::filesystem::remove_all(directory());
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            std::uint32_t finished = 0;
            writes([&](JournalWriteStage reached) {
                if (reached == stage && finished == victim)
                    std::raise(SIGKILL);
                if (reached == JournalWriteStage::directorySynced) {
                    ++finished;
                    if (::write(channel[1], &finished, sizeof finished) != sizeof finished)
                        ::_exit(2);
                }
            });
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        ::close(channel[1]);
        const std::optional<std::uint32_t> finished = writtenBeforeEnd(channel[0], child);
        ::close(channel[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(finished) << "the writing child neither finished nor died in time";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(*finished, victim);
    }

private:
    // How many writes the child reported finished before it ended; none when it outlived the deadline.
    static std::optional<std::uint32_t> writtenBeforeEnd(int channel, pid_t child)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        std::uint32_t finished = 0;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable { channel, POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
                ::kill(child, SIGKILL);
                return std::nullopt;
            }
            std::uint32_t done = 0;
            if (::read(channel, &done, sizeof done) != sizeof done)
                return finished;
            finished = done;
        }
    }
};

// Wherever a crash stops a write, the journal reopens holding the image before it or the one it wrote,
// and the next write succeeds past the temporary file the crash left.
TEST_F(NuzlockeJournalFileKillTest, EveryKillLeavesTheImageBeforeOrAfterTheWrite)
{
    const std::vector<NuzlockeJournalImage> written = images();
    for (JournalWriteStage stage : everyStage) {
        for (std::uint32_t victim = 0; victim < written.size(); ++victim) {
            SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(stage) << " image " << victim);
            killWriterAt(stage, victim, [&](const pryltradestorage::JournalFault& fault) {
                const NuzlockeJournalFile journal(directory());
                for (const NuzlockeJournalImage& image : written)
                    journal.persist(image, fault);
            });

            const NuzlockeJournalFile reopened(directory());
            const std::optional<NuzlockeJournalImage> left = reopened.read();
            const bool before = victim == 0 ? !left : left == written[victim - 1];
            EXPECT_TRUE(before || left == written[victim]);
            reopened.persist(written[victim]);
            EXPECT_EQ(reopened.read(), written[victim]);
        }
    }
}

// What a journal shows of its run.
struct Seen {
    std::int64_t acknowledged;
    std::vector<NuzlockeJournalEvent> pending;
    NuzlockeRunState state;
    bool operator==(const Seen&) const = default;
};

// A run's life in the journal, one write a step: opening, records and acknowledgements.
std::vector<Seen> journalLife(
    const std::filesystem::path& directory, const pryltradestorage::JournalFault& fault)
{
    const NuzlockeBinding binding = NuzlockeBinding::make(profile, session, 1);
    NuzlockeJournal journal(directory, binding, 0, std::nullopt, fault);
    auto seen = [&] { return Seen { journal.acknowledgedSequence(), journal.pending(), journal.state() }; };
    std::vector<Seen> life { seen() };
    const NuzlockeEncounter met = encounter();
    auto record = [&](const Event& event) {
        const std::int64_t sequence = journal.state().sequence + 1;
        journal.record(binding.operation(sequence), fireRed, 1, event);
        life.push_back(seen());
    };
    auto acknowledge = [&](std::int64_t sequence) {
        journal.acknowledge(sequence, binding.operation(sequence));
        life.push_back(seen());
    };
    record({ Event::EncounterStart { met } });
    record({ Event::CaptureIntent { intent(met) } });
    acknowledge(1);
    record({ Event::CaptureFinalized { finalized(met) } });
    acknowledge(3);
    return life;
}

// A crash at any stage of any write of the journal leaves the run as it was before the change or after it,
// and the reopened journal still holds every event the service did not acknowledge.
TEST_F(NuzlockeJournalFileKillTest, JournalKilledInAnyWriteReopensBeforeOrAfterTheChange)
{
    const std::vector<Seen> life = journalLife(folder() / "uncrashed", {});
    const NuzlockeBinding binding = NuzlockeBinding::make(profile, session, 1);
    for (JournalWriteStage stage : everyStage) {
        for (std::uint32_t victim = 0; victim < life.size(); ++victim) {
            SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(stage) << " write " << victim);
            killWriterAt(stage, victim,
                [&](const pryltradestorage::JournalFault& fault) { journalLife(directory(), fault); });

            // The service holds at least the events acknowledged before the change.
            const std::int64_t serverSequence = victim == 0 ? 0 : life[victim - 1].state.sequence;
            const NuzlockeJournal reopened(directory(), binding, serverSequence, std::nullopt);
            const Seen left { reopened.acknowledgedSequence(), reopened.pending(), reopened.state() };
            EXPECT_TRUE((victim > 0 && left == life[victim - 1]) || left == life[victim]);
        }
    }
}

} // namespace
