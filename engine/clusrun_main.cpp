// clusrun: the cluster engine. Runs every run of "control.00" in the current folder.
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "console/console_session.h"
#include "engine/batch_driver.h"
#include "engine/engine_steps.h"
#include "engine/core/thread_pool.h"

int main(int argc, char** /*argv*/) {
  using namespace korvan;
#if defined(__GLIBC__)
  // Each section allocates and frees the same few megabytes of tables again; kept by the
  // allocator instead of being given back and faulted in afresh (zeroed by the system) every
  // time. Changes no result.
  constexpr int KEPT_BYTES = 256 << 20;
  mallopt(M_TRIM_THRESHOLD, KEPT_BYTES);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
  auto engine = std::make_unique<EngineState>();
  engine->settings.argument_count = argc;
  // Every processor the process may run on; the count changes no result.
  engine->settings.threads = processors_available();
  EngineSteps steps;
  return run_program("clusrun", 2, [&] {
    open_console();
    return run_batch(*engine, steps);
  });
}
