// Whole files written safely: replaced through a temporary file beside them, and output paths
// checked before anything is written there.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

// The temporary file a whole file is written to beside its target, "TARGET.tmp-XXXXXX" (six
// characters that mkstemp chooses). It goes when its owner goes, unless it was renamed over the
// target: no way out of a writer that the writer controls leaves it behind.
class ReplacementTemporary {
 public:
  // Makes the file beside `target` (a path with its links resolved); when it cannot be made,
  // valid() is false and errno says why.
  explicit ReplacementTemporary(const std::string& target);
  ReplacementTemporary(const ReplacementTemporary&) = delete;
  ReplacementTemporary& operator=(const ReplacementTemporary&) = delete;
  ~ReplacementTemporary();

  bool valid() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The open file, to write to; -1 once closed.
  int descriptor() const { return fd_; }
  // Closes the file, for a writer that writes it by its name; false (errno) when the close failed.
  bool close_descriptor();
  // Gives the file the target's permissions (0644 for a new target), flushes it to disk, renames it
  // over the target and flushes the folder. False, errno saying why, when any of it failed; the
  // temporary then goes with its owner and the target is as it was.
  bool rename_over_target();

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  bool renamed_ = false;
};

// Whether a file name (no folder part) is that of a ReplacementTemporary.
bool is_replacement_temporary_name(std::string_view name);

// Removes from the current folder the temporary files of replacements (by their naming, plain
// files of this user) last changed before `before`: those of writers killed on the way, which no
// writer will rename any more. Called by a program that has just taken the folder lock, with the
// time it started. Returns how many went.
int remove_stale_temporaries(const std::timespec& before);

// Replaces a whole file: a temporary file beside it, flushed to disk, then renamed over it, so
// that a crash or a full disk never leaves half a file. A symbolic link is followed to its last
// target, which is replaced beside itself, so that the link stays a link. A folder, a FIFO or a
// device is no file to replace: it is left alone (errno EISDIR for a folder, EINVAL otherwise).
// Where no temporary file can be made beside it (a folder without write permission, a name too
// long for the temporary's suffix, no inodes or descriptors left) nothing is written and the old
// file stays whole. Returns whether the new contents were written; when not, errno says why.
bool replace_file_contents(const std::string& path, const std::string& contents);

// Writes all of `contents` to an open file, going on after an interrupted write; false (errno)
// when the system would take no more.
bool write_all(int fd, const std::string& contents);

// The file a whole new file for `path` is written to: `path` itself, or for a symbolic link the
// last target of its chain of links (relative targets taken from the link's folder). A chain that
// goes on too long (a loop) is returned as far as it was followed.
std::string resolved_output_path(const std::string& path);

// Why no whole new file can be written at `path`, links followed, or empty when one can (nothing
// there yet, or a file): "Is a directory", "Is a FIFO", "Is a device", "Is not a file", or "Is the
// same file as NAME" when it is one of `inputs` (same device and inode, whatever the names).
// Every option that names an output file checks its path here first.
std::string output_path_refusal(const std::string& path, const std::vector<std::string>& inputs = {});

}  // namespace korvan
