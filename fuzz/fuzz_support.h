// What the fuzzing harnesses share: a check that aborts, so that the fuzzer keeps the input as a
// reproducer, and the input as bytes. The readers take bytes or a stream, so most harnesses feed
// them memory; for those that go through code which opens files by fixed names in the current
// folder (the engine's steps and run checks, the writers whose files they check), a private
// working folder, the input written under a file's name, and the console's test back end with
// one key for an error screen.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "console/screen.h"
#include "console/test_backend.h"
#include "engine/engine_fail.h"

#define FUZZ_CHECK(condition)                                                                     \
  do {                                                                                            \
    if (!(condition)) {                                                                           \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);         \
      std::abort();                                                                               \
    }                                                                                             \
  } while (false)

namespace korvan::fuzz {

// Makes a fresh temporary folder the current folder, once, at start-up.
inline void enter_private_folder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvan-fuzz-XXXXXX";
  if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) {
    std::perror("korvan fuzz: cannot make a private folder");
    std::abort();
  }
}

inline void write_bytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.flush());
}

inline std::string read_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the current folder, sorted.
inline std::vector<std::string> folder_names() {
  std::vector<std::string> names;
  DIR* folder = ::opendir(".");
  FUZZ_CHECK(folder != nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// Empties the current folder, so that one input never sees the files of another.
inline void clear_folder() {
  for (const std::string& name : folder_names()) std::remove(name.c_str());
}

// A fresh test back end holding one key, for the wait of an error screen; its log keeps the
// screen shown at that wait.
inline std::shared_ptr<TestBackend::Log> fresh_console() {
  auto backend = std::make_unique<TestBackend>();
  backend->press(KEY_ENTER);
  auto log = backend->shared_log();
  install_console_backend(std::move(backend));
  return log;
}

// Runs reading code; true when it refused the input on an error screen (the program ended with
// the engine's failure status), false when it returned.
template <typename Code>
bool refused_on_error_screen(Code&& code) {
  try {
    code();
    return false;
  } catch (const ProgramEnd& end) {
    FUZZ_CHECK(end.status == ENGINE_FAILURE_STATUS);
    return true;
  }
}

inline std::string as_string(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace korvan::fuzz
