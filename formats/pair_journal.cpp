#include "formats/pair_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "formats/file_names.h"
#include "formats/run_control.h"
#include "formats/weights_file.h"
#include "output/file_replacement.h"

namespace korvan {

namespace {

constexpr const char* JOURNAL_HEADING = "KORVAN FILE PAIR 1";
constexpr const char* JOURNAL_WITH_RECORD_HEADING = "KORVAN FILE PAIR 2";
constexpr const char* JOURNAL_WITH_WEIGHTS_HEADING = "KORVAN FILE PAIR 3";
constexpr const char* JOURNAL_TEMPORARY_NAME = ".korvan.pair.new";
// A journal is a few short lines; anything longer is not one.
constexpr std::size_t LONGEST_JOURNAL = 256;

void sync_folder() {
  const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  ::fsync(folder);
  ::close(folder);
}

// A new file of that name with the contents, flushed to disk. Whatever stood under the name
// (a file left by a stopped writer, a symbolic link) is removed first, never written through.
bool write_new_file(const std::string& name, const std::string& contents) {
  ::unlink(name.c_str());
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all(fd, contents) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlink(name.c_str());
  return ok;
}

bool is_regular_file(const std::string& name) {
  struct stat status {};
  return ::lstat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool exists(const std::string& name) {
  struct stat status {};
  return ::lstat(name.c_str(), &status) == 0;
}

// The journal's text, or nothing when there is no journal; a journal that is not a plain file
// or too long to be one gives text that names no run.
std::optional<std::string> read_journal() {
  struct stat status {};
  if (::lstat(PAIR_JOURNAL_FILE_NAME, &status) != 0) return errno == ENOENT ? std::nullopt : std::optional<std::string>("");
  if (!S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) > LONGEST_JOURNAL) return std::string();
  const int fd = ::open(PAIR_JOURNAL_FILE_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::string();
  std::string text(LONGEST_JOURNAL + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

// Renames what is still to be renamed of the run's files, then removes the journal. A temporary
// file already renamed is no longer there; all were whole when the journal was written.
PairOutcome roll_forward(const JournalledFiles& files, int stop_after_step) {
  const FilePairNames names = file_pair_names(files.run_number);
  struct Rename {
    const std::string& temporary;
    const std::string& final_name;
    int step;
  };
  std::vector<Rename> renames{{names.data_temporary, names.data, PAIR_DATA_RENAMED},
                              {names.labels_temporary, names.labels, PAIR_LABELS_RENAMED}};
  if (files.with_record) renames.push_back({names.record_temporary, names.record, PAIR_RECORD_RENAMED});
  if (files.with_weights) renames.push_back({names.weights_temporary, names.weights, PAIR_WEIGHTS_RENAMED});
  // Only plain files are renamed into place, and nothing at all when any is something else.
  for (const auto& rename : renames) {
    if (exists(rename.temporary) && !is_regular_file(rename.temporary)) return PairOutcome::JOURNAL_DAMAGED;
  }
  for (const auto& rename : renames) {
    if (exists(rename.temporary)) {
      if (::rename(rename.temporary.c_str(), rename.final_name.c_str()) != 0) return PairOutcome::NOT_WRITTEN;
      sync_folder();
    }
    if (stop_after_step == rename.step) return PairOutcome::STOPPED;
  }
  // Weights of the data file that was replaced weigh nobody of the new one.
  if (!files.with_weights && ::unlink(names.weights.c_str()) == 0) sync_folder();
  if (::unlink(PAIR_JOURNAL_FILE_NAME) != 0 && errno != ENOENT) return PairOutcome::NOT_WRITTEN;
  sync_folder();
  return PairOutcome::DONE;
}

// Without a journal no temporary file of a pair can be renamed any more: the old pairs stand.
void remove_stopped_temporaries() {
  for (int run = 1; run <= MAX_RUNS; ++run) {
    const FilePairNames names = file_pair_names(run);
    ::unlink(names.data_temporary.c_str());
    ::unlink(names.labels_temporary.c_str());
    ::unlink(names.record_temporary.c_str());
    ::unlink(names.weights_temporary.c_str());
  }
  ::unlink(JOURNAL_TEMPORARY_NAME);
}

}  // namespace

FilePairNames file_pair_names(int run_number) {
  const std::string data = data_file_name(run_number);
  const std::string labels = labels_file_name(run_number);
  const std::string record = prep_record_file_name(run_number);
  const std::string weights = weights_file_name(run_number);
  return {data, labels, record, data + ".new", labels + ".new", record + ".new", weights, weights + ".new"};
}

std::string pair_journal_text(int run_number, bool with_record, bool with_weights) {
  const FilePairNames names = file_pair_names(run_number);
  with_weights = with_weights && with_record;
  const char* heading = with_weights ? JOURNAL_WITH_WEIGHTS_HEADING
                        : with_record ? JOURNAL_WITH_RECORD_HEADING
                                      : JOURNAL_HEADING;
  std::string text = std::string(heading) + "\nrun " +
                     two_digits(run_number) + "\n" + names.data_temporary + " " + names.data + "\n" +
                     names.labels_temporary + " " + names.labels + "\n";
  if (with_record) text += names.record_temporary + " " + names.record + "\n";
  if (with_weights) text += names.weights_temporary + " " + names.weights + "\n";
  return text;
}

std::optional<JournalledFiles> pair_journal_files(std::string_view text) {
  // Only the exact text of one run's journal counts, so that a journal never names another file.
  for (int run = 1; run <= MAX_RUNS; ++run) {
    for (const bool with_record : {false, true}) {
      if (text == pair_journal_text(run, with_record)) return JournalledFiles{run, with_record, false};
    }
    if (text == pair_journal_text(run, true, true)) return JournalledFiles{run, true, true};
  }
  return std::nullopt;
}

std::optional<int> pair_journal_run(std::string_view text) {
  const std::optional<JournalledFiles> files = pair_journal_files(text);
  if (!files) return std::nullopt;
  return files->run_number;
}

PairOutcome replace_file_pair(int run_number, const std::string& data, const std::string& labels,
                              int stop_after_step) {
  return replace_file_pair(run_number, data, labels, std::nullopt, stop_after_step);
}

PairOutcome replace_file_pair(int run_number, const std::string& data, const std::string& labels,
                              const std::optional<std::string>& record, int stop_after_step) {
  return replace_file_pair(run_number, data, labels, record, std::nullopt, stop_after_step);
}

PairOutcome replace_file_pair(int run_number, const std::string& data, const std::string& labels,
                              const std::optional<std::string>& record, const std::optional<std::string>& weights,
                              int stop_after_step) {
  const FilePairNames names = file_pair_names(run_number);
  const JournalledFiles files{run_number, record.has_value(), record.has_value() && weights.has_value()};
  const auto give_up = [&] {
    ::unlink(names.data_temporary.c_str());
    ::unlink(names.labels_temporary.c_str());
    ::unlink(names.record_temporary.c_str());
    ::unlink(names.weights_temporary.c_str());
    ::unlink(JOURNAL_TEMPORARY_NAME);
    return PairOutcome::NOT_WRITTEN;
  };
  if (!write_new_file(names.data_temporary, data)) return give_up();
  if (stop_after_step == PAIR_DATA_TEMPORARY_WRITTEN) return PairOutcome::STOPPED;
  if (!write_new_file(names.labels_temporary, labels)) return give_up();
  sync_folder();
  if (stop_after_step == PAIR_LABELS_TEMPORARY_WRITTEN) return PairOutcome::STOPPED;
  if (record) {
    if (!write_new_file(names.record_temporary, *record)) return give_up();
    sync_folder();
    if (stop_after_step == PAIR_RECORD_TEMPORARY_WRITTEN) return PairOutcome::STOPPED;
  }
  if (files.with_weights) {
    if (!write_new_file(names.weights_temporary, *weights)) return give_up();
    sync_folder();
    if (stop_after_step == PAIR_WEIGHTS_TEMPORARY_WRITTEN) return PairOutcome::STOPPED;
  }
  // The journal itself appears whole or not at all.
  if (!write_new_file(JOURNAL_TEMPORARY_NAME, pair_journal_text(run_number, files.with_record, files.with_weights)) ||
      ::rename(JOURNAL_TEMPORARY_NAME, PAIR_JOURNAL_FILE_NAME) != 0) {
    return give_up();
  }
  sync_folder();
  if (stop_after_step == PAIR_JOURNAL_WRITTEN) return PairOutcome::STOPPED;
  // From here on the new pair stands: what this writer leaves undone, the next reader completes.
  return roll_forward(files, stop_after_step);
}

PairOutcome settle_file_pairs() {
  const std::optional<std::string> journal = read_journal();
  if (!journal) {
    remove_stopped_temporaries();
    return PairOutcome::DONE;
  }
  const std::optional<JournalledFiles> files = pair_journal_files(*journal);
  if (!files) return PairOutcome::JOURNAL_DAMAGED;
  return roll_forward(*files, 0);
}

std::string unsettled_pair_message(PairOutcome outcome) {
  switch (outcome) {
    case PairOutcome::JOURNAL_DAMAGED:
      return std::string(PAIR_JOURNAL_FILE_NAME) + " is damaged; check the run files and remove it.";
    case PairOutcome::NOT_WRITTEN:
      return "A half-replaced pair of run files cannot be completed here.";
    default:
      return {};
  }
}

}  // namespace korvan
