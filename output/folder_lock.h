// One program at a time changes the files of a folder: the engine for its whole batch, the
// editor and the companions while they write. The lock is an flock on ".korvan.lock" in the
// current folder, made when missing and never removed; the system lets it go when its holder
// ends, however it ends. A program that takes the lock removes the temporary files of whole-file
// replacements (output/file_replacement.h) that are older than its own start: their writers were
// stopped on the way, since none can be writing them any more.
#pragma once

namespace korvan {

inline constexpr const char* FOLDER_LOCK_FILE_NAME = ".korvan.lock";

class FolderLock {
 public:
  enum class State {
    HELD,         // this program holds the folder
    BUSY,         // another program holds it (a batch, or a companion writing)
    UNAVAILABLE,  // no lock file can be opened or made there (a folder without write permission)
  };

  // Tries once, without waiting. Where the folder cannot be locked at all, nothing can be
  // written there either, so the caller goes on as with a held lock.
  static FolderLock try_lock();

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  State state() const { return state_; }
  bool busy() const { return state_ == State::BUSY; }

 private:
  FolderLock(int fd, State state) : fd_(fd), state_(state) {}
  void release();

  int fd_ = -1;
  State state_ = State::UNAVAILABLE;
};

}  // namespace korvan
