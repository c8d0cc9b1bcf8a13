// The threads of the validity measures: numbered parts of a piece of work shared by a few
// threads. Every part writes its own outputs only and the caller adds them up in part order, so
// which thread ran which part never changes a bit of a result.
#pragma once

#include <functional>

namespace korvan::detail {

// Runs part(0) .. part(count - 1) on up to `threads` threads (the calling thread among them) and
// returns when all are done. When parts throw, the exception of the lowest-numbered one is
// rethrown after every thread has stopped.
void run_validity_parts(int count, int threads, const std::function<void(int)>& part);

}  // namespace korvan::detail
