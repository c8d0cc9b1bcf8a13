// A file held by an owner that closes it however its holder is left: an error screen ends the
// program by throwing, which would skip a close written out by hand.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace korvan {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// fopen, owned; empty when the file cannot be opened (errno says why).
inline OwnedFile open_owned_file(const std::string& path, const char* mode) {
  return OwnedFile(std::fopen(path.c_str(), mode));
}

// Closes the file now; false when the close failed (buffered output that could not be written).
inline bool close_owned_file(OwnedFile& file) { return file && std::fclose(file.release()) == 0; }

}  // namespace korvan
