#include "output/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "output/file_replacement.h"

namespace korvan {

namespace {

// When this program started, by the clock that stamps files' times: a temporary file changed
// before that belongs to no writer of this program.
std::timespec now() {
  std::timespec time{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &time);
  return time;
}
const std::timespec PROGRAM_START = now();

}  // namespace

FolderLock FolderLock::try_lock() {
  // Never through a symbolic link: the lock file is the folder's own.
  int fd = ::open(FOLDER_LOCK_FILE_NAME, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) fd = ::open(FOLDER_LOCK_FILE_NAME, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return FolderLock(-1, State::UNAVAILABLE);
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    remove_stale_temporaries(PROGRAM_START);
    return FolderLock(fd, State::HELD);
  }
  const State state = errno == EWOULDBLOCK ? State::BUSY : State::UNAVAILABLE;
  ::close(fd);
  return FolderLock(-1, state);
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    state_ = other.state_;
  }
  return *this;
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
  // Closing the only descriptor of the open file lets the lock go.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace korvan
