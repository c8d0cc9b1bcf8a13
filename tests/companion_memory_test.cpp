// The companions under a limit on their address space (as `ulimit -v` sets it): a sample of a
// million-row survey fits in 100 MB, and a request that cannot fit ends with the message and
// status 1 rather than an abort. Each program runs in a child process that sets the limit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace korvan {
namespace {

using namespace testing;

const std::string BIN = KORVAN_BIN;

// AddressSanitizer reserves terabytes of address space for its shadow memory, so no limit on it
// lets a sanitized program start: these cases cannot run in that build, and only they are skipped.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZED = true;
#else
constexpr bool ADDRESS_SANITIZED = false;
#endif
#else
constexpr bool ADDRESS_SANITIZED = false;
#endif

struct Outcome {
  int status = -1;  // the exit status; -1 when the program did not exit (a signal ended it)
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs the program with `arguments` in the current folder, its address space limited to
// `limit_mb` megabytes, and waits for it to end.
Outcome run_limited(const std::string& program, const std::vector<std::string>& arguments, long limit_mb) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{static_cast<rlim_t>(limit_mb) << 20, static_cast<rlim_t>(limit_mb) << 20};
    const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = ::open("/dev/null", O_RDONLY);
    if (::setrlimit(RLIMIT_AS, &limit) != 0 || out < 0 || err < 0 || none < 0 || ::dup2(none, 0) < 0 ||
        ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
      ::_exit(120);
    }
    std::vector<char*> argv;
    std::string path = BIN + "/" + program;
    argv.push_back(path.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(121);
  }
  Outcome outcome;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return outcome;
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.out = read_file("stdout.txt");
  outcome.err = read_file("stderr.txt");
  return outcome;
}

// A survey CSV of `rows` respondents numbered from 1 and `columns` ratings c1, c2, ...
void write_survey(const std::string& path, long rows, int columns) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("id", file);
  for (int c = 1; c <= columns; ++c) std::fprintf(file, ",c%d", c);
  std::fputc('\n', file);
  std::string line;
  for (long r = 1; r <= rows; ++r) {
    line = std::to_string(r);
    for (int c = 0; c < columns; ++c) (line += ',') += static_cast<char>('1' + (r * 7 + c * 3) % 7);
    line += '\n';
    std::fputs(line.c_str(), file);
  }
  ASSERT_EQ(std::fclose(file), 0);
}

TEST(CompanionMemory, ASampleOfAMillionRowsFitsIn100Megabytes) {
  if (ADDRESS_SANITIZED) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  TempFolder folder;
  write_survey("million.csv", 1000000, 5);
  const Outcome outcome = run_limited(
      "clusprep", {"--run", "1", "-i", "id", "-v", "c1-c5", "--sample", "1000", "--no-control", "million.csv"}, 100);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("Drew a random sample of 1000 of the 1000000 respondents (seed 1)."), std::string::npos)
      << outcome.out;
  EXPECT_TRUE(file_exists("clusdat.01"));
}

// 32,000 respondents x 300 values need some 77 MB as numbers alone: 40 MB cannot hold them.
TEST(CompanionMemory, WhatCannotFitEndsWithTheMessageAndStatus1) {
  if (ADDRESS_SANITIZED) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  TempFolder folder;
  write_survey("wide.csv", 32000, 300);
  const Outcome outcome =
      run_limited("clusprep", {"--run", "1", "-i", "id", "-v", "c1-c300", "--no-control", "wide.csv"}, 40);
  EXPECT_EQ(outcome.signal, 0) << "ended by a signal, not with the message";
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "clusprep: Not enough memory to go on; the program stops here.\n");
  EXPECT_FALSE(file_exists("clusdat.01"));
  EXPECT_FALSE(file_exists("labels.01"));
}

}  // namespace
}  // namespace korvan
