#include "engine/section_objectives.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "engine/core/replication_objectives.h"

namespace korvan {

namespace {

// A nice value: a tenth or so of a processor's share beside work at the usual priority.
constexpr int LOWER_PRIORITY = 10;

}  // namespace

SectionObjectives::~SectionObjectives() { clear(); }

void SectionObjectives::clear() {
  for (Pending& pending : pending_) {
    if (pending.figures.valid()) pending.figures.wait();
  }
  pending_.clear();
}

void SectionObjectives::begin(std::shared_ptr<const DataRecords> data, const ReplicationMembers& members, bool copies,
                              const SectionFigures& section, std::size_t place, int threads) {
  // The task keeps its own copy of the memberships and of the replications' list; the records
  // are shared with the run, read only.
  auto own_members = std::make_shared<ReplicationMembers>();
  own_members->reserve(members.size());
  for (const auto& area : members) own_members->push_back(std::make_unique<MembershipArea>(*area));
  SectionFigures figures;
  figures.clusters = section.clusters;
  figures.replications = section.replications;
  auto form = [data = std::move(data), own_members, copies, figures = std::move(figures), threads]() mutable {
    record_replication_objectives(*data, *own_members, copies, figures, threads);
    return std::move(figures);
  };
  Pending pending;
  pending.place = place;
  if (threads > 1) {
    pending.form = std::move(form);
  } else {
    std::promise<SectionFigures> formed;
    try {
      formed.set_value(form());
    } catch (...) {
      formed.set_exception(std::current_exception());
    }
    pending.figures = formed.get_future();
  }
  pending_.push_back(std::move(pending));
}

void SectionObjectives::release() {
  for (Pending& pending : pending_) {
    if (!pending.form) continue;
    pending.figures = std::async(std::launch::async, [form = std::exchange(pending.form, nullptr)] {
      // At a lower priority than the batch's own threads (and so are the threads it starts):
      // the figures take the processors the section in hand leaves idle, and every processor
      // once the run waits for them. The priority changes no result.
      ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), LOWER_PRIORITY);
      return form();
    });
  }
}

void SectionObjectives::chosen(int chosen) {
  if (!pending_.empty()) pending_.back().chosen = chosen;
}

void SectionObjectives::settle(std::vector<SectionFigures>& sections) {
  release();
  std::vector<Pending> pending = std::move(pending_);
  pending_.clear();
  for (Pending& each : pending) {
    const SectionFigures formed = each.figures.get();
    if (each.place >= sections.size()) continue;
    SectionFigures& section = sections[each.place];
    for (std::size_t r = 0; r < section.replications.size() && r < formed.replications.size(); ++r) {
      section.replications[r].within_ss = formed.replications[r].within_ss;
      section.replications[r].variance_explained = formed.replications[r].variance_explained;
    }
    section.best_replication = formed.best_replication;
    section.best_within_ss = formed.best_within_ss;
    section.best_variance_explained = formed.best_variance_explained;
    section.adjusted_rand = formed.adjusted_rand;
    section.copies = formed.copies;
    if (each.chosen > 0) record_best_against_chosen(each.chosen, section);
  }
}

}  // namespace korvan
