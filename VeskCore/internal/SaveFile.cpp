/*
 * Implements the library's file interface over one fixed array. Every operation keeps the offset
 * within the size and the size within the capacity, and read and write rely on that when they
 * subtract. Growth happens in place and zeroes the new part, so a mapped pointer stays valid until
 * close.
 */
#include "VeskCore/internal/SaveFile.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace veskcore {

namespace {

struct SaveFile {
    VFile file; // first: the library hands this pointer back
    std::uint8_t bytes[saveFileCapacity];
    std::size_t size;
    std::size_t offset;
};

SaveFile& self(VFile* file)
{
    return *reinterpret_cast<SaveFile*>(file);
}

// Grows or shrinks the file within its capacity; new bytes are zero, as the library expects.
bool resize(SaveFile& save, std::size_t size)
{
    if (size > saveFileCapacity) {
        return false;
    }
    if (size > save.size) {
        // The array starts out uninitialised and still holds old bytes after a shrink, so growth
        // has to clear in both cases.
        std::memset(save.bytes + save.size, 0, size - save.size);
    }
    save.size = size;
    return true;
}

bool close(VFile* file)
{
    delete &self(file);
    return true;
}

off_t seek(VFile* file, off_t offset, int whence)
{
    SaveFile& save = self(file);
    const off_t base = whence == SEEK_SET ? 0
        : whence == SEEK_CUR              ? static_cast<off_t>(save.offset)
        : whence == SEEK_END              ? static_cast<off_t>(save.size)
                                          : -1;
    // In a file of 100 bytes, SEEK_END with -100 gives position 0 and -101 is refused. An unknown
    // whence has base -1 and fails the first test.
    if (base < 0 || offset < -base || static_cast<std::size_t>(base + offset) > saveFileCapacity) {
        return -1;
    }
    const auto position = static_cast<std::size_t>(base + offset);
    if (position > save.size) {
        // Seeking past the end grows the file at once, so read never meets an offset beyond the
        // size.
        resize(save, position);
    }
    save.offset = position;
    return static_cast<off_t>(position);
}

ssize_t read(VFile* file, void* buffer, std::size_t size)
{
    SaveFile& save = self(file);
    const std::size_t count = std::min(size, save.size - save.offset);
    std::memcpy(buffer, save.bytes + save.offset, count);
    save.offset += count;
    return static_cast<ssize_t>(count);
}

ssize_t write(VFile* file, const void* buffer, std::size_t size)
{
    SaveFile& save = self(file);
    // Near the capacity the write is cut short: at offset 131300 of 131328, a request for 100
    // bytes stores 28.
    const std::size_t count = std::min(size, saveFileCapacity - save.offset);
    if (save.offset + count > save.size) {
        resize(save, save.offset + count);
    }
    std::memcpy(save.bytes + save.offset, buffer, count);
    save.offset += count;
    return static_cast<ssize_t>(count);
}

void* map(VFile* file, std::size_t size, int)
{
    SaveFile& save = self(file);
    // The caller gets the array itself, so changes made through it need no copying back in unmap
    // or sync.
    return size <= save.size ? save.bytes : nullptr;
}

void unmap(VFile*, void*, std::size_t)
{
}

void truncate(VFile* file, std::size_t size)
{
    SaveFile& save = self(file);
    if (resize(save, size)) {
        // Without this, a shrink could leave the offset past the end, and the subtraction in read
        // would wrap.
        save.offset = std::min(save.offset, save.size);
    }
}

ssize_t size(VFile* file)
{
    return static_cast<ssize_t>(self(file).size);
}

bool sync(VFile*, void*, std::size_t)
{
    return true;
}

} // namespace

VFile* openSaveFile(std::span<const std::uint8_t> initial)
{
    if (initial.size() > saveFileCapacity) {
        return nullptr;
    }
    auto* save = new (std::nothrow) SaveFile;
    if (!save) {
        return nullptr;
    }
    save->file = { close, seek, read, VFileReadline, write, map, unmap, truncate, size, sync };
    std::ranges::copy(initial, save->bytes);
    save->size = initial.size();
    save->offset = 0;
    return &save->file;
}

} // namespace veskcore
