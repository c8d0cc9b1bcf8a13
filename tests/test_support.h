// Shared test fixtures: a fresh working folder per test (the programs work in the current
// folder) and the console's test back end. The tests take them in with `using namespace testing;`
// inside namespace korvan, where `testing` names korvan::testing, not GoogleTest's.
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/screen.h"
#include "console/test_backend.h"

namespace korvan::testing {

// Makes a fresh temporary folder the current folder for the test's lifetime.
class TempFolder {
 public:
  TempFolder() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "korvan-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

// Installs the test back end; keys are scripted through keys().
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() {
    auto backend = std::make_unique<TestBackend>();
    keys_ = backend.get();
    install_console_backend(std::move(backend));
  }
  ~ConsoleTest() override { install_console_backend(nullptr); }
  TestBackend& keys() { return *keys_; }
  static std::uint8_t attribute_at(int row, int column) {
    return console_state().cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].attribute;
  }
  // The row's text from the column on, trailing blanks removed.
  static std::string text_at(int row, int column) {
    std::string text = screen_row_text(row).substr(static_cast<std::size_t>(column));
    return text.erase(text.find_last_not_of(' ') + 1);
  }

 private:
  TestBackend* keys_;
};

}  // namespace korvan::testing

#include <functional>

#include "console/program_end.h"

namespace korvan::testing {

// Runs a test body as an ordinary user: file permissions only hold for one. Under root the body
// runs in a child process that gives up root in the folder, handed to the user "nobody"; its
// failures are reported there and fail the test here.
inline void as_unprivileged(const TempFolder& folder, const std::function<void()>& body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  constexpr uid_t NOBODY = 65534;
  ASSERT_EQ(::chown(folder.path().c_str(), NOBODY, NOBODY), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(3);
    body();
    std::fflush(nullptr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the unprivileged part failed (status " << status << ")";
}

// Runs code that must end the program; returns the exit status it ended with.
inline int ending_status(const std::function<void()>& code) {
  try {
    code();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

// The row's text from the column on, trailing blanks removed, of a screen kept aside.
inline std::string trimmed_row(const ScreenState& screen, int row, int column = 0) {
  std::string text = screen_row_text(screen, row).substr(static_cast<std::size_t>(column));
  return text.erase(text.find_last_not_of(' ') + 1);
}

}  // namespace korvan::testing
