#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace wrenix::file {

// Page-aligned anonymous memory of its own, zero when new. A mapping grows without copying,
// and the kernel supplies each page only when it is first touched. They throw std::bad_alloc.
void* map_pages(std::size_t bytes);
void* remap_pages(void* pages, std::size_t old_bytes, std::size_t new_bytes);
void unmap_pages(void* pages, std::size_t bytes);
std::size_t page_rounded(std::size_t bytes);
// Has the kernel supply the pages now, all in one call, which costs far less than a fault
// for each; where it cannot, they still come at the first touch.
void prefault_pages(void* pages, std::size_t bytes);

// A growable array of plain values in a mapping of its own, for the large arrays of a
// document: growing it copies nothing, and memory beyond what was written costs nothing.
template <typename T>
class PageArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PageArray() = default;
  explicit PageArray(std::size_t size) { resize(size); }
  PageArray(const PageArray& other) : PageArray(other.size_) {
    if (size_ > 0) {
      std::memcpy(data_, other.data_, size_ * sizeof(T));
    }
  }
  PageArray(PageArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  PageArray& operator=(PageArray other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~PageArray() {
    if (data_ != nullptr) {
      unmap_pages(data_, capacity_ * sizeof(T));
    }
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // New elements are zero. Growing reserves room for as many again; shrinking gives the
  // pages past the new end back.
  void resize(std::size_t size) {
    if (size > capacity_) {
      reallocate(std::max(size, 2 * capacity_));
    } else if (size < size_) {
      reallocate(size);
      if (capacity_ > size) {
        // The rest of the last page stays mapped: clear it, so new elements read as zero.
        std::memset(static_cast<void*>(data_ + size), 0, (capacity_ - size) * sizeof(T));
      }
    }
    size_ = size;
  }

  void push_back(T value) {
    if (size_ == capacity_) {
      reallocate(std::max<std::size_t>(1, 2 * capacity_));
    }
    data_[size_++] = value;
  }

  void pop_back() { data_[--size_] = T{}; }

  void reserve(std::size_t capacity) {
    if (capacity > capacity_) {
      reallocate(std::max(capacity, 2 * capacity_));
    }
  }
  // Takes into the array the next `count` elements past its end, already written through
  // data(); they must lie within the capacity.
  void extend(std::size_t count) { size_ += count; }

  // Has the pages of elements [from, to) supplied now; they may lie past the end.
  void prefault(std::size_t from, std::size_t to) {
    prefault_pages(data_ + from, (to - from) * sizeof(T));
  }

 private:
  void reallocate(std::size_t capacity) {
    const std::size_t bytes = page_rounded(capacity * sizeof(T));
    const std::size_t old_bytes = capacity_ * sizeof(T);
    if (bytes == old_bytes) {
      return;
    }
    void* pages = nullptr;
    if (bytes > 0) {
      pages = data_ == nullptr ? map_pages(bytes) : remap_pages(data_, old_bytes, bytes);
    } else {
      unmap_pages(data_, old_bytes);
    }
    data_ = static_cast<T*>(pages);
    capacity_ = bytes / sizeof(T);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace wrenix::file
