/*
 * Wraps the kernel's mapping calls for PageArray, which keeps each mapping's size and passes it
 * back to grow or unmap it.
 */
#include "file/page_array.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace wrenix::file {
namespace {

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

std::size_t page_rounded(std::size_t bytes) {
  const std::size_t page = page_size();
  // With 4096-byte pages, 4096 stays 4096, 4097 gives 8192 and 0 stays 0.
  return (bytes + page - 1) / page * page;
}

void* map_pages(std::size_t bytes) {
  void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    throw std::bad_alloc();
  }
  return pages;
}

void* remap_pages(void* pages, std::size_t old_bytes, std::size_t new_bytes) {
  // A failed mremap leaves the old mapping intact, so the caller's array survives the throw.
  void* moved = ::mremap(pages, old_bytes, new_bytes, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) {
    throw std::bad_alloc();
  }
  return moved;
}

void unmap_pages(void* pages, std::size_t bytes) {
  ::munmap(pages, bytes);
}

void prefault_pages(void* pages, std::size_t bytes) {
  if (bytes == 0) {
    return;
  }
  char* const first = static_cast<char*>(pages);
  // madvise needs a page-aligned start, so the range begins at the page holding the first byte.
  const std::size_t into_page = reinterpret_cast<std::uintptr_t>(first) % page_size();
  // Kernels before 5.14 refuse the advice; the pages then come one fault at a time.
  ::madvise(first - into_page, page_rounded(bytes + into_page), MADV_POPULATE_WRITE);
}

}  // namespace wrenix::file
