// The occlusion recorder wraps the software renderer's function table in place: the library keeps
// drawing as it always does, and the wrappers keep the row bookkeeping and record each redrawn row.
// A recorder lives from the first switch-on until the library deinitialises the renderer (which it
// also does at every core reset, before the bridge switches recording on again).
#include "VeskCore/OcclusionRenderer.h"

#include "VeskCore/OcclusionScanline.hpp"
#include "VeskCore/OcclusionSoftwareRenderer.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace veskcore {
namespace {

constexpr size_t occlusionSize = occlusionWidth * occlusionHeight;
// In the tile modes, video memory from this offset up holds object tiles and the part below serves
// the backgrounds.
constexpr uint32_t objectVramStart = 0x10000;

// State for one wrapped renderer. The table refers to it by raw pointer; install() creates it and
// deinit() deletes it.
struct OcclusionRecorder {
    GBAVideoSoftwareRenderer* renderer = nullptr;
    GBAVideoRenderer library {}; // the library's own operations, called from the wrappers

    std::array<uint8_t, occlusionSize> occlusion {};
    bool occlusionEnabled = false;
    // True only from the end of a whole recorded frame until the next row is drawn.
    bool occlusionComplete = false;
    bool occlusionRowsInOrder = false;
    int32_t occlusionNextY = 0;

    // What each row was last recorded from, so that an unchanged row can keep its stored bytes.
    std::array<OcclusionScanlineInputs, occlusionHeight> recordedInputs {};
    // Counters stand in for memory contents: a write raises one of them, and rows recorded before
    // it no longer match.
    uint64_t backgroundVramGeneration = 0;
    uint64_t objectGeneration = 0;

    void dropFrameBookkeeping()
    {
        occlusionComplete = false;
        occlusionRowsInOrder = false;
        occlusionNextY = 0;
    }
    void markAllRowsDirty()
    {
        // The library skips rows it thinks unchanged, and a skipped row is not recorded. Setting
        // every dirty bit makes the next frame draw them all.
        std::memset(renderer->scanlineDirty, 0xFF, sizeof renderer->scanlineDirty);
        recordedInputs.fill({});
    }
};

// Recorders by renderer. Each core runs on one thread and only that thread adds, finds or removes
// its own entry, so lookups read atomics without a lock; the lock orders additions and removals.
class RecorderTable {
public:
    static constexpr int capacity = 64;

    OcclusionRecorder* find(const GBAVideoRenderer* renderer) const
    {
        // A high-water mark that does not shrink when entries are removed; slots past it have not
        // been used, so the search can stop there.
        const int used = used_.load(std::memory_order_acquire);
        for (int i = 0; i < used; ++i) {
            if (keys_[i].load(std::memory_order_acquire) == renderer) {
                return values_[i].load(std::memory_order_acquire);
            }
        }
        return nullptr;
    }

    bool add(const GBAVideoRenderer* renderer, OcclusionRecorder* recorder)
    {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < capacity; ++i) {
            if (keys_[i].load(std::memory_order_relaxed) == nullptr) {
                // The value is stored before the key, so a lookup that sees the key also finds its
                // recorder.
                values_[i].store(recorder, std::memory_order_release);
                keys_[i].store(renderer, std::memory_order_release);
                if (i >= used_.load(std::memory_order_relaxed)) {
                    used_.store(i + 1, std::memory_order_release);
                }
                return true;
            }
        }
        return false;
    }

    void remove(const GBAVideoRenderer* renderer)
    {
        std::lock_guard lock(mutex_);
        for (int i = 0; i < capacity; ++i) {
            if (keys_[i].load(std::memory_order_relaxed) == renderer) {
                // The reverse of add(): the key goes first, so the slot stops matching before its
                // value is cleared.
                keys_[i].store(nullptr, std::memory_order_release);
                values_[i].store(nullptr, std::memory_order_release);
            }
        }
    }

private:
    std::mutex mutex_;
    std::array<std::atomic<const GBAVideoRenderer*>, capacity> keys_ {};
    std::array<std::atomic<OcclusionRecorder*>, capacity> values_ {};
    std::atomic<int> used_ { 0 };
};

RecorderTable& recorders()
{
    static RecorderTable table;
    return table;
}

// Builds a throwaway renderer just to learn the library's function pointers. The table is copied
// out by value, so the renderer can be freed at once.
const GBAVideoRenderer& softwareOperations()
{
    static const GBAVideoRenderer operations = [] {
        auto fresh = std::make_unique<GBAVideoSoftwareRenderer>();
        GBAVideoSoftwareRendererCreate(fresh.get());
        return fresh->d;
    }();
    return operations;
}

// Relies on an entry being there: the wrappers that call it are installed only after add() has
// succeeded.
OcclusionRecorder& recorderOf(GBAVideoRenderer* renderer)
{
    return *recorders().find(renderer);
}

GBAVideoSoftwareRenderer& softwareOf(GBAVideoRenderer* renderer)
{
    // The cast holds because the generic renderer is the first member of the software one; the
    // caller has to know that it is a software renderer.
    return *reinterpret_cast<GBAVideoSoftwareRenderer*>(renderer);
}

void drawScanline(GBAVideoRenderer* renderer, int y)
{
    OcclusionRecorder& recorder = recorderOf(renderer);
    if (!recorder.occlusionEnabled) {
        recorder.library.drawScanline(renderer, y);
        return;
    }
    GBAVideoSoftwareRenderer& software = softwareOf(renderer);
    recorder.occlusionComplete = false;
    if (y == 0) {
        recorder.occlusionRowsInOrder = true;
        recorder.occlusionNextY = 0;
    }
    // If rows 0, 1 and 3 arrive, row 3 meets an expected 2 and the flag drops. It stays down until
    // the next row 0, so one gap or one row outside mode 0 spoils the whole frame.
    if ((y != 0 && y != recorder.occlusionNextY) || GBARegisterDISPCNTGetMode(software.dispcnt) != 0) {
        recorder.occlusionRowsInOrder = false;
    }
    recorder.occlusionNextY = y + 1;

    // This and the enabled values are taken before the library draws, because drawing updates the
    // state they come from.
    const bool redrawn = occlusionRowRedrawn(software, y);
    const std::array<int32_t, 4> enabledBefore { software.bg[0].enabled, software.bg[1].enabled,
        software.bg[2].enabled, software.bg[3].enabled };
    recorder.library.drawScanline(renderer, y);
    if (!redrawn || y < 0 || y >= occlusionHeight) {
        return;
    }
    const OcclusionScanlineInputs inputs = occlusionRowInputs(
        software, enabledBefore, recorder.backgroundVramGeneration, recorder.objectGeneration);
    // Equal inputs would give the same bytes, so the row recorded earlier still stands.
    if (inputs == recorder.recordedInputs[y]) {
        return;
    }
    recorder.recordedInputs[y] = inputs;
    uint8_t* row = recorder.occlusion.data() + occlusionWidth * y;
    if (occlusionRowRecords(software)) {
        recordOcclusionRow(software, y, enabledBefore, row);
    } else {
        // A row with nothing to record is zeroed, so that bytes of an older frame do not linger in
        // it.
        std::memset(row, 0, occlusionWidth);
    }
}

void finishFrame(GBAVideoRenderer* renderer)
{
    OcclusionRecorder& recorder = recorderOf(renderer);
    // The last row leaves the expected number at occlusionHeight, so a frame cut short does not
    // count as complete.
    recorder.occlusionComplete = recorder.occlusionEnabled && recorder.occlusionRowsInOrder
        && recorder.occlusionNextY == occlusionHeight;
    recorder.occlusionRowsInOrder = false;
    recorder.occlusionNextY = 0;
    recorder.library.finishFrame(renderer);
}

void reset(GBAVideoRenderer* renderer)
{
    OcclusionRecorder& recorder = recorderOf(renderer);
    recorder.dropFrameBookkeeping();
    recorder.occlusion.fill(0);
    recorder.recordedInputs.fill({});
    recorder.library.reset(renderer);
}

void putPixels(GBAVideoRenderer* renderer, size_t stride, const void* pixels)
{
    OcclusionRecorder& recorder = recorderOf(renderer);
    // Pixels put in from outside replace the picture, so every row has to be drawn again. The
    // recorded inputs stay, since the occlusion bytes were not touched.
    std::memset(recorder.renderer->scanlineDirty, 0xFF, sizeof recorder.renderer->scanlineDirty);
    recorder.dropFrameBookkeeping();
    recorder.library.putPixels(renderer, stride, pixels);
}

void writeVRAM(GBAVideoRenderer* renderer, uint32_t address)
{
    OcclusionRecorder& recorder = recorderOf(renderer);
    ++(address < objectVramStart ? recorder.backgroundVramGeneration : recorder.objectGeneration);
    recorder.library.writeVRAM(renderer, address);
}

void writeOAM(GBAVideoRenderer* renderer, uint32_t oam)
{
    OcclusionRecorder& recorder = recorderOf(renderer);
    // Object attributes share a counter with object tiles, as either can change what the objects
    // cover.
    ++recorder.objectGeneration;
    recorder.library.writeOAM(renderer, oam);
}

// The library deinitialises the renderer when the core is torn down or reset: give it back its
// own operations and drop the recorder.
void deinit(GBAVideoRenderer* renderer)
{
    OcclusionRecorder* recorder = recorders().find(renderer);
    // Copied out because the recorder is deleted before the last call below. init is not among the
    // pointers put back, as it was not replaced.
    const GBAVideoRenderer library = recorder->library;
    renderer->reset = library.reset;
    renderer->deinit = library.deinit;
    renderer->writeVRAM = library.writeVRAM;
    renderer->writeOAM = library.writeOAM;
    renderer->drawScanline = library.drawScanline;
    renderer->finishFrame = library.finishFrame;
    renderer->putPixels = library.putPixels;
    // Removed before the delete, so that no lookup can return a freed recorder.
    recorders().remove(renderer);
    delete recorder;
    library.deinit(renderer);
}

OcclusionRecorder* install(GBAVideoRenderer* renderer)
{
    auto recorder = std::make_unique<OcclusionRecorder>();
    recorder->renderer = &softwareOf(renderer);
    // Has to be copied before the pointers below change, or the wrappers would call themselves
    // without end.
    recorder->library = *renderer;
    // With all slots taken the recorder is freed on return and the renderer keeps its own
    // functions.
    if (!recorders().add(renderer, recorder.get())) {
        return nullptr;
    }
    renderer->reset = reset;
    renderer->deinit = deinit;
    renderer->writeVRAM = writeVRAM;
    renderer->writeOAM = writeOAM;
    renderer->drawScanline = drawScanline;
    renderer->finishFrame = finishFrame;
    renderer->putPixels = putPixels;
    return recorder.release();
}

} // namespace

bool isSoftwareRenderer(const GBAVideoRenderer* renderer)
{
    // The recorder never wraps init, so it identifies the software renderer either way.
    return renderer && renderer->init == softwareOperations().init;
}

} // namespace veskcore

using namespace veskcore;

extern "C" bool GBAVideoSoftwareRendererSetOcclusion(GBAVideoRenderer* renderer, bool enabled)
{
    if (!isSoftwareRenderer(renderer)) {
        return false;
    }
    OcclusionRecorder* recorder = recorders().find(renderer);
    if (!recorder) {
        // Off is already the state of a renderer without a recorder, so none is created for it.
        if (!enabled) {
            return true;
        }
        recorder = install(renderer);
        if (!recorder) {
            return false;
        }
    }
    // Repeating the current setting keeps the frame in progress; only a real change starts the
    // bookkeeping over.
    if (recorder->occlusionEnabled == enabled) {
        return true;
    }
    recorder->occlusionEnabled = enabled;
    recorder->dropFrameBookkeeping();
    recorder->markAllRowsDirty();
    return true;
}

extern "C" bool GBAVideoSoftwareRendererCopyOcclusion(
    GBAVideoRenderer* renderer, void* destination, size_t size)
{
    // The size has to match exactly, one byte per pixel; a larger buffer is refused as well.
    if (!renderer || size != occlusionSize || !destination || !isSoftwareRenderer(renderer)) {
        return false;
    }
    const OcclusionRecorder* recorder = recorders().find(renderer);
    // Without a complete frame the destination is left unwritten.
    if (!recorder || !recorder->occlusionEnabled || !recorder->occlusionComplete) {
        return false;
    }
    std::memcpy(destination, recorder->occlusion.data(), occlusionSize);
    return true;
}
