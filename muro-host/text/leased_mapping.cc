#include "muro-host/text/leased_mapping.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The mapping under the lease, as the lease-break handler finds it. The
// handler takes the base; whoever takes it deals with it.
std::atomic<char*> leased_base{nullptr};
std::atomic<std::size_t> leased_length{0};
std::atomic<int> leased_fd{-1};
std::atomic<bool> lease_broken{false};
std::atomic<int> handlers_running{0};  // so that the mapping is not unmapped under a copy

// Someone wants to write or shorten the file: the mapped pages give way to
// a private copy of them at the same addresses, then the lease goes and
// the writer goes on. Without memory for the copy the lease is kept: the
// writer then waits for the kernel's lease-break time, or for us to end.
void on_lease_break(int, siginfo_t* info, void*) {
  int saved_errno = errno;
  ++handlers_running;
  int fd = leased_fd.load();
  if (fd >= 0 && info->si_fd == fd) {
    lease_broken = true;
    bool copied = true;
    if (char* base = leased_base.exchange(nullptr)) {
      std::size_t length = leased_length.load();
      void* copy = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      copied = copy != MAP_FAILED;
      if (copied) {
        std::memcpy(copy, base, length);
        mprotect(copy, length, PROT_READ);
        copied = mremap(copy, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, base) != MAP_FAILED;
        if (!copied) munmap(copy, length);
      }
      leased_base = base;  // still ours to unmap, the copy now or the file
    }
    if (copied) fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  --handlers_running;
  errno = saved_errno;
}

bool catch_lease_breaks() {
  struct sigaction action = {};
  action.sa_sigaction = on_lease_break;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGIO, &action, nullptr) == 0;
}

// A descriptor of our own on the file open on `fd`: the lease belongs to
// an open file description, and one shared with our caller (standard
// input) would outlive us.
int reopen_own(int fd) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  int own = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (own < 0) return -1;
  struct stat was, is;
  if (fstat(fd, &was) != 0 || fstat(own, &is) != 0 || was.st_dev != is.st_dev ||
      was.st_ino != is.st_ino || !S_ISREG(is.st_mode)) {
    close(own);
    return -1;
  }
  return own;
}

void give_up(int fd) {
  leased_fd = -1;
  close(fd);  // the lease goes with it
}

}  // namespace

bool map_leased(int fd, off_t from, LeasedMapping* mapping) {
  *mapping = LeasedMapping{};
  if (leased_fd.load() >= 0) return false;  // the handler looks after one mapping
  int own = reopen_own(fd);
  if (own < 0) return false;
  lease_broken = false;
  leased_fd = own;
  // F_SETSIG names the descriptor to the handler; the lease fails when the
  // file is open for writing anywhere, or is not ours to lease.
  struct stat info;
  if (!catch_lease_breaks() || fcntl(own, F_SETSIG, SIGIO) != 0 ||
      fcntl(own, F_SETLEASE, F_RDLCK) != 0 || fstat(own, &info) != 0 || info.st_size <= from) {
    give_up(own);
    return false;
  }
  // The size cannot change now. A mapping starts on a page boundary.
  off_t page = static_cast<off_t>(sysconf(_SC_PAGESIZE));
  off_t start = from - from % page;
  std::size_t length = static_cast<std::size_t>(info.st_size - start);
  void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, own, start);
  if (base == MAP_FAILED) {
    give_up(own);
    return false;
  }
  leased_length = length;
  leased_base = static_cast<char*>(base);
  // A break before the handler could see the mapping let the lease go
  // with the file still mapped: read it instead.
  if (lease_broken && leased_base.exchange(nullptr) == base) {
    munmap(base, length);
    give_up(own);
    return false;
  }
  mapping->base_ = static_cast<char*>(base);
  mapping->length_ = length;
  mapping->data_ = static_cast<char*>(base) + (from - start);
  mapping->size_ = static_cast<std::size_t>(info.st_size - from);
  mapping->fd_ = own;
  return true;
}

LeasedMapping::LeasedMapping(LeasedMapping&& other) noexcept { *this = std::move(other); }

LeasedMapping& LeasedMapping::operator=(LeasedMapping&& other) noexcept {
  if (this != &other) {
    release();
    base_ = other.base_;
    length_ = other.length_;
    data_ = other.data_;
    size_ = other.size_;
    fd_ = other.fd_;
    other.base_ = nullptr;
    other.data_ = nullptr;
    other.size_ = other.length_ = 0;
    other.fd_ = -1;
  }
  return *this;
}

LeasedMapping::~LeasedMapping() { release(); }

void LeasedMapping::release() {
  if (!base_) return;
  // With the handler kept away from the mapping, and none still copying,
  // the pages are ours to unmap.
  int fd = fd_;
  leased_fd.compare_exchange_strong(fd, -1);
  char* base = base_;
  leased_base.compare_exchange_strong(base, nullptr);
  while (handlers_running.load() > 0) sched_yield();
  munmap(base_, length_);
  close(fd_);
  base_ = nullptr;
  data_ = nullptr;
  size_ = length_ = 0;
  fd_ = -1;
}
