// clusrun: the cluster engine. Runs every run of "control.00" in the current folder.
#include <cstdio>
#include <exception>
#include <memory>

#include "console/console_session.h"
#include "console/program_end.h"
#include "engine/batch_driver.h"
#include "engine/engine_steps.h"

int main(int argc, char** /*argv*/) {
  using namespace korvan;
  auto engine = std::make_unique<EngineState>();
  engine->argument_count = argc;
  EngineSteps steps;
  int status = 0;
  try {
    open_console();
    status = run_batch(*engine, steps);
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::exception& error) {
    shut_down_console();
    std::fprintf(stderr, "clusrun: %s\n", error.what());
    return 2;
  }
  shut_down_console();
  return status;
}
