// clusrun: the cluster engine. Runs every run of "control.00" in the current folder.
#include <memory>

#include "console/console_session.h"
#include "engine/batch_driver.h"
#include "engine/engine_steps.h"
#include "engine/core/thread_pool.h"

int main(int argc, char** /*argv*/) {
  using namespace korvan;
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
