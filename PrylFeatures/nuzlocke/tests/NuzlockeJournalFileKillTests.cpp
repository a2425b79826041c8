#include "PrylFeatures/nuzlocke/NuzlockeJournalFile.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <chrono>
#include <csignal>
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

class NuzlockeJournalFileKillTest : public testsupport::TemporaryFolderTest {
protected:
    std::filesystem::path directory() const { return folder() / "events"; }

    // In a child process: writes the images in order, telling the parent each one written, and dies by
    // SIGKILL when the write of image `victim` reaches `stage`.
    pid_t writer(JournalWriteStage stage, std::size_t victim, int finished)
    {
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        const NuzlockeJournalFile journal(directory());
        const std::vector<NuzlockeJournalImage> written = images();
        for (std::uint32_t index = 0; index < written.size(); ++index) {
            journal.persist(written[index], [&](JournalWriteStage reached) {
                if (reached == stage && index == victim)
                    std::raise(SIGKILL);
            });
            const std::uint32_t done = index + 1;
            if (::write(finished, &done, sizeof done) != sizeof done)
                ::_exit(2);
        }
        ::_exit(0);
    }

    // How many images the child reported written before it ended; none when it outlived the deadline.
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
    for (JournalWriteStage stage :
        { JournalWriteStage::temporaryCreated, JournalWriteStage::partialWrite, JournalWriteStage::fileSynced,
            JournalWriteStage::renamed, JournalWriteStage::directorySynced }) {
        for (std::size_t victim = 0; victim < written.size(); ++victim) {
            SCOPED_TRACE(testing::Message() << "stage " << static_cast<int>(stage) << " image " << victim);
            std::filesystem::remove_all(directory());
            int channel[2];
            ASSERT_EQ(::pipe(channel), 0);
            const pid_t child = writer(stage, victim, channel[1]);
            ASSERT_GT(child, 0);
            ::close(channel[1]);
            const std::optional<std::uint32_t> finished = writtenBeforeEnd(channel[0], child);
            ::close(channel[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(finished) << "the writing child neither finished nor died in time";
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            EXPECT_EQ(*finished, victim);

            const NuzlockeJournalFile reopened(directory());
            const std::optional<NuzlockeJournalImage> left = reopened.read();
            const bool before = victim == 0 ? !left : left == written[victim - 1];
            EXPECT_TRUE(before || left == written[victim]);
            reopened.persist(written[victim]);
            EXPECT_EQ(reopened.read(), written[victim]);
        }
    }
}

} // namespace
