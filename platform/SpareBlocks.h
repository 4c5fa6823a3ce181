// Large blocks of memory kept after their user lets them go, for the next user of about the same
// size. Memory the system hands out anew comes page by page, each page's first touch a fault; a
// viewer takes several megabytes for its pictures and its reading, so every opening would pay
// tens of milliseconds in faults before drawing a single column. Kept blocks are already there.
// At most kSpareBlocksKept bytes in kSpareBlocksCount blocks are kept; the oldest go first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t kSpareBlocksKept = 64u << 20;
constexpr size_t kSpareBlocksCount = 16;

// A block of at least `bytes` bytes, aligned as malloc aligns, its content undefined: a kept block
// of `bytes` to twice `bytes` when there is one, else a new one; nullptr when memory runs out.
// Any thread.
void* TakeSpareBlock(size_t bytes);
// Gives a block of TakeSpareBlock back (nullptr: nothing). Any thread.
void GiveSpareBlock(void* block);

// An array of T (trivial types) in a spare block, given back when it goes.
template <typename T>
class SpareArray {
  public:
    SpareArray() = default;
    explicit SpareArray(size_t count)
        : data_(static_cast<T*>(TakeSpareBlock(count * sizeof(T)))), size_(count) {
        if (!data_ && count > 0) size_ = 0;
    }
    ~SpareArray() { GiveSpareBlock(data_); }
    SpareArray(SpareArray&& o) noexcept : data_(o.data_), size_(o.size_) {
        o.data_ = nullptr;
        o.size_ = 0;
    }
    SpareArray& operator=(SpareArray&& o) noexcept {
        if (this != &o) {
            GiveSpareBlock(data_);
            data_ = o.data_;
            size_ = o.size_;
            o.data_ = nullptr;
            o.size_ = 0;
        }
        return *this;
    }
    SpareArray(const SpareArray&) = delete;
    SpareArray& operator=(const SpareArray&) = delete;

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    T* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace platform
