#include "output/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace korvan {

namespace {

// Links followed at most, as the system itself follows them.
constexpr int MOST_LINKS_FOLLOWED = 40;

bool write_all(int fd, const std::string& contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string resolved_output_path(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path resolved = path;
  std::error_code error;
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

bool replace_file_contents(const std::string& path, const std::string& contents) {
  const std::string target = resolved_output_path(path);
  if (!output_path_refusal(target).empty()) {
    struct stat there {};
    errno = ::stat(target.c_str(), &there) == 0 && S_ISDIR(there.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string temporary = target + ".tmp-XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd >= 0) {
    temporary.assign(name.data());
    struct stat old_file {};
    const mode_t mode = ::stat(target.c_str(), &old_file) == 0 ? (old_file.st_mode & 07777) : 0644;
    (void)::fchmod(fd, mode);  // keep the old file's permissions; mkstemp makes it 0600
    bool ok = write_all(fd, contents) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
      const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
      }
      return true;
    }
    if (ok) error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  }
  // No temporary file can be made beside it: rewriting the file in place could leave it half
  // written, so it stays as it is, errno saying why.
  return false;
}

}  // namespace korvan
