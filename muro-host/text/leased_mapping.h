// A large text file taken in without copying it: mapped read-only, under a
// read lease so that nothing can change or shorten it while it is mapped.
//
// Reading a large file into fresh memory costs a page fault for each of
// its pages, more than the read itself; a mapping shares the pages the
// kernel already holds. A plain mapping would follow whatever another
// process does to the file, and a file shortened meanwhile would kill
// muro-host (SIGBUS) when it touched the lost pages. Under the lease, a
// process that opens the file for writing, or truncates it, first waits
// until muro-host lets go of the lease; before it does, it puts a private
// copy of the bytes at the same addresses. Either way the bytes stay as
// they were read for as long as they are held.
#pragma once

#include <sys/types.h>

#include <cstddef>

// One text mapped; at most one at a time (a run has one text): while one
// is held, map_leased maps no other.
class LeasedMapping {
 public:
  LeasedMapping() = default;
  LeasedMapping(LeasedMapping&& other) noexcept;
  LeasedMapping& operator=(LeasedMapping&& other) noexcept;
  LeasedMapping(const LeasedMapping&) = delete;
  LeasedMapping& operator=(const LeasedMapping&) = delete;
  ~LeasedMapping();

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool mapped() const { return base_ != nullptr; }

 private:
  friend bool map_leased(int fd, off_t from, LeasedMapping* mapping);
  void release();

  char* base_ = nullptr;  // the mapping, from a page boundary
  std::size_t length_ = 0;
  const char* data_ = nullptr;  // the text, `from` bytes into the file
  std::size_t size_ = 0;
  int fd_ = -1;  // a description of our own, which holds the lease
};

// Maps the regular file open on `fd` from offset `from` to its end, under
// a read lease taken on a descriptor of its own (`fd` is left as it was).
// False, with nothing held, when the file cannot be leased (the user does
// not own it, someone has it open for writing, the file system takes no
// leases), cannot be mapped, or another mapping is held: the caller then
// reads it.
bool map_leased(int fd, off_t from, LeasedMapping* mapping);
