// The run record's sums of squares and agreements of each section. Only the run record needs
// them, so with more than one thread they are formed beside the next section's starts, on
// threads of their own, and set into the record's sections before it is written; with one
// thread they are formed at once. Either way the figures are the same bits.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "engine/core/solution_set.h"
#include "formats/data_file.h"
#include "formats/run_record.h"

namespace korvan {

class SectionObjectives {
 public:
  SectionObjectives() = default;
  SectionObjectives(const SectionObjectives&) = delete;
  SectionObjectives& operator=(const SectionObjectives&) = delete;
  // Waits for any figures still being formed; they are dropped.
  ~SectionObjectives();

  // Begins the figures of the section whose replications are `members`, recorded in `section`
  // (its replications listed, in the same order), which the run record will hold at `place`
  // among its sections. `copies` marks replications that are copies of one by construction.
  void begin(std::shared_ptr<const DataRecords> data, const ReplicationMembers& members, bool copies,
             const SectionFigures& section, std::size_t place, int threads);
  // The section last begun kept replication `chosen` (1-based).
  void chosen(int chosen);
  // Lets the figures begun so far be formed now, on threads of their own; the driver calls it
  // where its own work leaves processors idle (while the next section's starts are drawn one
  // after another), so that they do not slow the work that the run waits on.
  void release();
  // Waits for every section's figures and sets them into `sections`, with each chosen
  // replication's agreement with the best; rethrows what forming them threw.
  void settle(std::vector<SectionFigures>& sections);
  // Drops every section's figures (a new run), waiting for any still being formed.
  void clear();

 private:
  struct Pending {
    std::function<SectionFigures()> form;  // until released
    std::future<SectionFigures> figures;
    std::size_t place = 0;
    int chosen = 0;
  };
  std::vector<Pending> pending_;
};

}  // namespace korvan
