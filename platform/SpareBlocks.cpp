/*
 * Each block carries its capacity in a header padded to max_align_t, so the caller's pointer keeps
 * malloc's alignment. Kept blocks wait in a mutex-guarded deque, oldest first, with their total
 * capacity. Taking reuses the smallest kept block that fits within twice the request, else
 * mallocs; giving back appends the block and drops the oldest ones until both the byte and count
 * limits hold.
 */
#include "platform/SpareBlocks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace platform {
namespace {

// Each block starts with its capacity; the caller's bytes follow, as aligned as malloc's.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                      : sizeof(size_t);

struct Store {
    std::mutex mutex;
    std::deque<void*> blocks;  // oldest first
    size_t bytes = 0;
};

// Kept to the very end: a block may come back from any object's destructor, static ones included.
Store& TheStore() {
    // Allocated and never deleted, so blocks given back by static destructors still find the
    // store.
    static Store& store = *new Store;
    return store;
}

size_t CapacityOf(void* base) {
    return *static_cast<size_t*>(base);
}

}  // namespace

void* TakeSpareBlock(size_t bytes) {
    Store& s = TheStore();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        auto best = s.blocks.end();
        for (auto it = s.blocks.begin(); it != s.blocks.end(); ++it) {
            const size_t c = CapacityOf(*it);
            // Accepts capacities from bytes up to about twice bytes: for 1000 bytes, a 1999-byte
            // block passes (999 <= 1000), a 3000-byte one fails (1500 > 1000).
            if (c >= bytes && c / 2 <= bytes && (best == s.blocks.end() || c < CapacityOf(*best))) best = it;
        }
        if (best != s.blocks.end()) {
            void* base = *best;
            s.blocks.erase(best);
            s.bytes -= CapacityOf(base);
            return static_cast<char*>(base) + kHeader;
        }
    }
    // Keeps kHeader + bytes from wrapping around.
    if (bytes > SIZE_MAX - kHeader) return nullptr;
    void* base = std::malloc(kHeader + bytes);
    if (!base) return nullptr;
    *static_cast<size_t*>(base) = bytes;
    return static_cast<char*>(base) + kHeader;
}

void GiveSpareBlock(void* block) {
    if (!block) return;
    void* base = static_cast<char*>(block) - kHeader;
    const size_t capacity = CapacityOf(base);
    // A block above the whole byte limit would push out every kept block and still not fit, so it
    // goes straight back to the system.
    if (capacity > kSpareBlocksKept) {
        std::free(base);
        return;
    }
    Store& s = TheStore();
    std::deque<void*> gone;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.blocks.push_back(base);
        s.bytes += capacity;
        // The block just added is never dropped here: its capacity alone is within the limit.
        while (s.bytes > kSpareBlocksKept || s.blocks.size() > kSpareBlocksCount) {
            s.bytes -= CapacityOf(s.blocks.front());
            gone.push_back(s.blocks.front());
            s.blocks.pop_front();
        }
    }
    // Freed after the lock is released, so other threads do not wait on free.
    for (void* b : gone) std::free(b);
}

}  // namespace platform
