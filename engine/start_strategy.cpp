/*
 * Gives the label of a start strategy's code, and an empty label for any other code.
 */
#include "engine/clustering_steps.h"

namespace korvan {

const char* start_strategy_label(int start_code) {
  switch (start_code) {
    case START_DISTANCE_BASED:
      return "Distance-based Start";
    case START_HIERARCHICAL:
      return "Hierarchical Start";
    case START_DENSITY_BASED:
      return "Density-based Start";
    case START_A_PRIORI:
      return "A Priori-based Start";
    // Any unknown code gets "", not a label.
    default:
      return "";
  }
}

}  // namespace korvan
