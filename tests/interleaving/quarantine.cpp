// The allocator of this test executable: every block comes from memory that
// no block had before, and a freed block is never handed out again. A freed
// block is filled with 0xDD at once, so that a read of it finds that pattern
// (a vector of indices reads -572662307 in every element, a pointer points
// nowhere); once every block of a stretch has been freed, the stretch is
// decommitted and a read of it faults. Freeing a block twice stops the
// process. Replaces the global operator new and delete for all the code
// linked into the executable, the add-in's included.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "interleaving/quarantine.h"

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kStretchSize = 8u << 20;
// Larger blocks get a stretch of their own.
constexpr std::size_t kLargeBlock = kStretchSize / 8;
constexpr std::size_t kMinAlignment = 16;
constexpr unsigned char kFreedFill = 0xDD;
constexpr std::size_t kFreedMark = std::size_t(1) << (sizeof(std::size_t) * 8 - 1);

// The bookkeeping of a stretch lies in its first page, which stays
// committed; the blocks follow it.
struct Stretch {
    std::size_t size;  // bytes reserved and committed, the first page included
    std::size_t used;  // bytes handed out, from the stretch's start
    std::size_t live;  // blocks not freed yet
    bool current;      // new blocks still come from it
};

// Right before every block.
struct alignas(16) Header {
    Stretch* stretch;
    std::size_t size;  // kFreedMark once freed
};
static_assert(sizeof(Header) == 16);

SRWLOCK g_lock = SRWLOCK_INIT;
Stretch* g_current = nullptr;
std::size_t g_handedOut = 0;

std::size_t RoundUp(std::size_t value, std::size_t to) { return (value + to - 1) / to * to; }

Stretch* NewStretch(std::size_t size) {
    void* base = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!base) return nullptr;
    Stretch* stretch = static_cast<Stretch*>(base);
    *stretch = Stretch{size, kPage, 0, true};
    return stretch;
}

// All its blocks are freed and none will come from it: its pages go, their
// addresses stay reserved so that nothing is ever placed there again.
void Retire(Stretch* stretch) {
    VirtualFree(reinterpret_cast<char*>(stretch) + kPage, stretch->size - kPage, MEM_DECOMMIT);
}

// A place for size bytes at alignment in stretch; null when it does not fit.
void* Carve(Stretch* stretch, std::size_t size, std::size_t alignment) {
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(stretch);
    const std::uintptr_t user = RoundUp(base + stretch->used + sizeof(Header), alignment);
    if (user + size > base + stretch->size) return nullptr;
    Header* header = reinterpret_cast<Header*>(user) - 1;
    header->stretch = stretch;
    header->size = size;
    stretch->used = user + size - base;
    ++stretch->live;
    g_handedOut += size;
    return reinterpret_cast<void*>(user);
}

void* Allocate(std::size_t size, std::size_t alignment) noexcept {
    if (size == 0) size = 1;
    if (alignment < kMinAlignment) alignment = kMinAlignment;
    AcquireSRWLockExclusive(&g_lock);
    void* block = nullptr;
    if (size + alignment >= kLargeBlock) {
        if (Stretch* own = NewStretch(RoundUp(kPage + sizeof(Header) + alignment + size, kPage))) {
            own->current = false;
            block = Carve(own, size, alignment);
        }
    } else {
        if (g_current) block = Carve(g_current, size, alignment);
        if (!block) {
            if (Stretch* full = g_current) {
                full->current = false;
                if (full->live == 0) Retire(full);
            }
            g_current = NewStretch(kStretchSize);
            if (g_current) block = Carve(g_current, size, alignment);
        }
    }
    ReleaseSRWLockExclusive(&g_lock);
    return block;
}

void Free(void* block) noexcept {
    if (!block) return;
    Header* header = static_cast<Header*>(block) - 1;
    AcquireSRWLockExclusive(&g_lock);
    if (header->size & kFreedMark) {
        // A block freed twice: the code that did it must not go on.
        ReleaseSRWLockExclusive(&g_lock);
        std::abort();
    }
    std::memset(block, kFreedFill, header->size);
    header->size = kFreedMark;
    Stretch* stretch = header->stretch;
    if (--stretch->live == 0 && !stretch->current) Retire(stretch);
    ReleaseSRWLockExclusive(&g_lock);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
    void* block = Allocate(size, alignment);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

namespace vx::test {

std::size_t QuarantineBytesHandedOut() noexcept {
    AcquireSRWLockShared(&g_lock);
    const std::size_t bytes = g_handedOut;
    ReleaseSRWLockShared(&g_lock);
    return bytes;
}

}  // namespace vx::test

void* operator new(std::size_t size) { return AllocateOrThrow(size, kMinAlignment); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kMinAlignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kMinAlignment); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kMinAlignment); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Free(block); }
