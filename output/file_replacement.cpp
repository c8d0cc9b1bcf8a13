/*
 * Replaces a file's contents so that readers see either the old file or the whole new one. The new
 * bytes go to a temporary file made beside the target, are synced to disk and are then renamed
 * over it. resolved_output_path follows symbolic links first, so a link stays in place and its
 * target is replaced. output_path_refusal turns away directories, FIFOs, devices and outputs that
 * are one of the inputs. ReplacementTemporary owns the temporary file and deletes it unless
 * rename_over_target succeeded, and remove_stale_temporaries deletes such files in the current
 * folder that are older than a given time.
 */
#include "output/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace korvan {

namespace {

// Links followed at most, as the system itself follows them.
constexpr int MOST_LINKS_FOLLOWED = 40;

}  // namespace

// Loops because write may take only part of the bytes; an interrupted call is retried, and an
// error or a write of zero bytes returns false.
bool write_all(int fd, const std::string& contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string resolved_output_path(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path resolved = path;
  std::error_code error;
  // At most 40 links are followed, so a loop of links ends. A relative target is taken from the
  // link's folder, e.g. link "out/a" pointing to "b" gives "out/b". A dangling link gives its
  // missing target, where the new file is then made.
  for (int hop = 0; hop < MOST_LINKS_FOLLOWED; ++hop) {
    if (!fs::is_symlink(fs::symlink_status(resolved, error))) break;
    const fs::path target = fs::read_symlink(resolved, error);
    if (error) break;
    resolved = target.is_absolute() ? target : resolved.parent_path() / target;
  }
  return resolved.string();
}

std::string output_path_refusal(const std::string& path, const std::vector<std::string>& inputs) {
  struct stat output {};
  if (::stat(path.c_str(), &output) != 0) return {};  // nothing there yet (or a dangling link)
  for (const std::string& input : inputs) {
    struct stat read {};
    // stat follows links, so an output that is a link to one of the inputs is still caught by its
    // device and inode.
    if (::stat(input.c_str(), &read) == 0 && read.st_dev == output.st_dev && read.st_ino == output.st_ino) {
      return "Is the same file as " + input;
    }
  }
  if (S_ISREG(output.st_mode)) return {};
  if (S_ISDIR(output.st_mode)) return "Is a directory";
  if (S_ISFIFO(output.st_mode)) return "Is a FIFO";
  if (S_ISCHR(output.st_mode) || S_ISBLK(output.st_mode)) return "Is a device";
  return "Is not a file";
}

ReplacementTemporary::ReplacementTemporary(const std::string& target) : target_(target) {
  std::vector<char> name(target.begin(), target.end());
  for (const char c : std::string_view(".tmp-XXXXXX")) name.push_back(c);
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ >= 0) path_.assign(name.data());
}

ReplacementTemporary::~ReplacementTemporary() {
  const int error = errno;  // the writer's reason stands
  if (fd_ >= 0) ::close(fd_);
  if (valid() && !renamed_) ::unlink(path_.c_str());
  errno = error;
}

bool ReplacementTemporary::close_descriptor() {
  const int fd = fd_;
  // The descriptor is forgotten before the close, so the destructor never closes it a second time,
  // even if this close fails.
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

bool ReplacementTemporary::rename_over_target() {
  if (!valid()) return false;
  // After close_descriptor the file is opened again read-only, which is enough for fchmod and
  // fsync.
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  struct stat old_file {};
  // A target that does not exist yet gets 0644; of an existing one, only the permission bits are
  // copied.
  const mode_t mode = ::stat(target_.c_str(), &old_file) == 0 ? (old_file.st_mode & 07777) : 0644;
  (void)::fchmod(fd_, mode);  // keep the old file's permissions; mkstemp makes it 0600
  // The contents reach the disk before the rename, so they are written out before the target's
  // name points to them.
  if (::fsync(fd_) != 0 || !close_descriptor()) return false;
  if (::rename(path_.c_str(), target_.c_str()) != 0) return false;
  // From here the destructor leaves the path alone, since it now names the target.
  renamed_ = true;
  const std::size_t slash = target_.rfind('/');
  // The folder keeps its slash, e.g. "out/a.json" gives "out/", and a bare name gives ".". Syncing
  // the folder records the rename itself; a failure there is not reported.
  const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool is_replacement_temporary_name(std::string_view name) {
  constexpr std::string_view MARK = ".tmp-";
  constexpr std::size_t CHOSEN = 6;  // the characters mkstemp puts for XXXXXX
  // A name needs at least one character before ".tmp-" and then six more: "labels.01.tmp-a1B2c3"
  // passes, but ".tmp-a1B2c3" (11 characters) does not.
  if (name.size() <= MARK.size() + CHOSEN || name.substr(name.size() - CHOSEN - MARK.size(), MARK.size()) != MARK) {
    return false;
  }
  for (const char c : name.substr(name.size() - CHOSEN)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

int remove_stale_temporaries(const std::timespec& before) {
  DIR* folder = ::opendir(".");
  if (folder == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name(entry->d_name);
    if (!is_replacement_temporary_name(name)) continue;
    struct stat status {};
    // lstat does not follow links, so only regular files owned by this user are removed, never
    // what a link points to.
    if (::lstat(entry->d_name, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) continue;
    // The file must be strictly older than before, compared by seconds and then by nanoseconds.
    const bool older = status.st_mtim.tv_sec < before.tv_sec ||
                       (status.st_mtim.tv_sec == before.tv_sec && status.st_mtim.tv_nsec < before.tv_nsec);
    if (older && ::unlink(entry->d_name) == 0) ++removed;
  }
  ::closedir(folder);
  return removed;
}

bool replace_file_contents(const std::string& path, const std::string& contents) {
  const std::string target = resolved_output_path(path);
  if (!output_path_refusal(target).empty()) {
    struct stat there {};
    // A directory gives EISDIR; every other refusal gives EINVAL.
    errno = ::stat(target.c_str(), &there) == 0 && S_ISDIR(there.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  // Where no temporary file can be made beside it, rewriting the file in place could leave it
  // half written: it stays as it is, errno saying why.
  ReplacementTemporary temporary(target);
  if (!temporary.valid()) return false;
  return write_all(temporary.descriptor(), contents) && temporary.rename_over_target();
}

}  // namespace korvan
