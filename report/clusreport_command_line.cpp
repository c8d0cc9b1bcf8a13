/*
 * Turns clusreport's arguments into one call of write_run_report. It declares the run, output,
 * weighting and first-solution options, and stops at once with parse_arguments' status when that
 * returns one. It names the page after the run when no --out is given, and reports on a single
 * last line whether the profile was left out. A std::runtime_error raised while writing becomes
 * refused's status rather than escaping main.
 */
#include "report/clusreport_command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

#include "formats/engine_limits.h"
#include "cli/checked_output.h"
#include "cli/command_line.h"
#include "report/report_page.h"
#include "report/run_report_file.h"

namespace korvan {

int run_clusreport_command_line(int argc, char** argv) {
  CLI::App app{"Writes the report of run NN as one self-contained HTML page, from its record solutions.NN.json\n"
               "in the current folder (and profile.NN.json, when clusprof has profiled the run): the run's\n"
               "values, the which-k chart, the segment tree and the profile of every solution, as charts\n"
               "that open offline in any browser and print one to a page.",
               "clusreport"};
  std::string run_text;
  std::string out_path;
  std::optional<int> first_clusters;
  add_run_option(app, run_text);
  app.add_option("-o,--out", out_path, "The page's file, replaced whole (- for standard output); report.NN.html by default")
      ->type_name("FILE");
  bool unweighted = false;
  app.add_flag("--unweighted", unweighted,
               "Leave the run's respondent weights aside: the sizes and shares of the respondents");
  // CLI::Range rejects a k outside 2 to MAX_CLUSTERS while parsing; a k inside the range that the
  // run lacks is not caught here.
  app.add_option("-k,--k", first_clusters, "The solution whose profile comes first, by its number of clusters")
      ->type_name("K")
      ->check(CLI::Range(2, MAX_CLUSTERS));
  // A status from parse_arguments ends the program before anything is read or written.
  if (const std::optional<int> status = parse_arguments(app, argc, argv)) return *status;

  const int run_number = *run_number_of(run_text);
  if (out_path.empty()) out_path = report_file_name(run_number);
  try {
    const std::string set_aside = write_run_report(run_number, first_clusters, out_path, unweighted);
    // The last line says it all: the batch-end screen shows only that one.
    if (out_path != "-") {
      print_output(set_aside.empty() ? "Wrote " + out_path + ".\n"
                                     : set_aside + " Wrote " + out_path + " without the profile.\n");
    } else if (!set_aside.empty()) {
      std::fprintf(stderr, "%s\n", set_aside.c_str());
    }
  } catch (const std::runtime_error& error) {
    return refused("clusreport", error);
  }
  return 0;
}

}  // namespace korvan
