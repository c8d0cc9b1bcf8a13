// Whole files written safely: replaced through a temporary file beside them, and output paths
// checked before anything is written there.
#pragma once

#include <string>
#include <vector>

namespace korvan {

// Replaces a whole file: a temporary file beside it, flushed to disk, then renamed over it, so
// that a crash or a full disk never leaves half a file. A symbolic link is followed to its last
// target, which is replaced beside itself, so that the link stays a link. A folder, a FIFO or a
// device is no file to replace: it is left alone (errno EISDIR for a folder, EINVAL otherwise).
// Where no temporary file can be made beside it (a folder without write permission, a name too
// long for the temporary's suffix, no inodes or descriptors left) nothing is written and the old
// file stays whole. Returns whether the new contents were written; when not, errno says why.
bool replace_file_contents(const std::string& path, const std::string& contents);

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
