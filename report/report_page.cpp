/*
 * Builds the whole report as one HTML string, using SvgWriter for the page as well as its charts.
 * report_page writes the head with the embedded style sheet, then a header, a main part and last
 * the script that reorders heat-table rows. Inside main come the summary of the chosen solution,
 * the which-k evidence, the segment tree, one section per solution and the appendix of run
 * settings. A profile on other variables goes inside the section of its solution, or after all of
 * them when no solution matches its k. Segment colours are computed once by lineage_colours and
 * handed to each section that draws clusters.
 */
#include "report/report_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "statistics/profile_tests.h"
#include "results/solution_overview.h"
#include "output/text_format.h"
#include "statistics/f_ratio.h"
#include "formats/file_names.h"
#include "report/category_bars.h"
#include "report/heat_table.h"
#include "report/segment_tree.h"
#include "report/size_bars.h"
#include "report/snake_chart.h"
#include "report/svg_writer.h"
#include "report/which_k_chart.h"
#include "report/chart_frame.h"

namespace korvan {

namespace {

// Screen and print: each chart kept on one page, each solution from a new page.
constexpr const char* STYLE_SHEET = R"(
body { font-family: sans-serif; color: #111111; margin: 2em auto; padding: 0 1em; max-width: 60em; line-height: 1.4; }
h1 { font-size: 1.6em; margin-bottom: 0.2em; }
h2 { border-bottom: 2px solid #0072B2; padding-bottom: 0.1em; margin-top: 2em; }
table { border-collapse: collapse; margin: 0.8em 0; font-size: 0.9em; }
th, td { border: 1px solid #cccccc; padding: 0.2em 0.6em; }
td.number, th.number { text-align: right; font-variant-numeric: tabular-nums; }
tr.marked td { background: #fbe3d3; }
figure { margin: 1em 0; }
figcaption { font-size: 0.9em; color: #444444; }
span.swatch { display: inline-block; width: 0.9em; height: 0.9em; margin-right: 0.4em; vertical-align: -0.1em; border: 1px solid #666666; }
section.summary p.chosen { font-size: 1.1em; }
section.solution.chosen > h2 { border-bottom-width: 4px; }
section.solution.chosen > h2::after { content: " \2605"; color: #0072B2; }
td.description { text-align: left; }
div.wide { overflow-x: auto; }
table.numeric-profile { font-size: 0.8em; }
table.numeric-profile td.p-value { white-space: nowrap; }
table.numeric-profile th[scope="row"] { text-align: left; min-width: 10em; max-width: 24em; }
p.profile-set-aside { border-left: 4px solid #CC3311; padding-left: 0.6em; font-weight: bold; }
svg.chart { display: block; max-width: 100%; height: auto; }
button.sort-f { font: inherit; margin: 0.3em 0; }
@media print {
  body { margin: 0; padding: 0; max-width: none; font-size: 10pt; }
  figure, svg.chart, table { break-inside: avoid; page-break-inside: avoid; }
  section.solution, section.tree, section.appendix { break-before: page; page-break-before: always; }
  button.sort-f { display: none; }
}
)";

// The button beside a heat table puts its rows in the order of F and back.
constexpr const char* SCRIPT = R"(
document.querySelectorAll('button.sort-f').forEach(function (button) {
  button.addEventListener('click', function () {
    var table = document.getElementById(button.getAttribute('aria-controls'));
    var byF = button.getAttribute('aria-pressed') !== 'true';
    button.setAttribute('aria-pressed', byF ? 'true' : 'false');
    var step = parseFloat(table.getAttribute('data-step'));
    table.querySelectorAll('g.heat-row').forEach(function (row) {
      var position = parseInt(row.getAttribute('data-position'), 10);
      var place = byF ? parseInt(row.getAttribute('data-rank'), 10) : position;
      row.setAttribute('transform', 'translate(0,' + (place - position) * step + ')');
    });
  });
});
)";

std::string figure(const std::optional<double>& value) { return value ? string_printf("%.2f", *value) : "-"; }

// A table cell is classed "number" unless told otherwise; the style sheet right-aligns that class
// with tabular figures.
void cell(SvgWriter& page, const std::string& text, const char* kind = "number") {
  page.element("td", {{"class", kind}}, text);
}

// A date and time as the engine's reports print them, in the machine's own time zone.
std::string local_date(std::time_t when) {
  // localtime_r fills the caller's struct; "%Y-%m-%d %H:%M" takes 16 characters with a four-digit
  // year, well within the 32.
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

void header_section(SvgWriter& page, const RunRecord& record, const std::optional<std::time_t>& recorded) {
  const RunControl& run = record.run;
  // An untitled run is headed "Run N" instead of an empty heading.
  page.element("h1", {}, run.title.empty() ? "Run " + std::to_string(run.run_number) : run.title);
  std::string subtitle = string_printf("Cluster analysis of %d respondents on %zu variables", record.respondents,
                                       record.labels.size());
  // The run's time is added only when the record's time is known.
  if (recorded) subtitle += ", run " + local_date(*recorded);
  page.element("p", {{"class", "subtitle"}}, subtitle + ".");
}

// The run's settings by plain names, with what each value means where a number alone says little.
std::vector<std::pair<std::string, std::string>> plain_settings(const RunControl& run) {
  // Index 0 is empty so that start_strategy 1 to 5 index the list directly; any other value prints
  // its number with empty parentheses, such as "7 ()".
  static const char* const STRATEGIES[] = {"", "distance-based", "hierarchical", "density-based", "a combination",
                                           "an initial solution"};
  const auto strategy = run.start_strategy >= 1 && run.start_strategy <= 5 ? STRATEGIES[run.start_strategy] : "";
  return {
      {"Run number", std::to_string(run.run_number)},
      {"Respondents (as set)", std::to_string(run.respondents)},
      {"Clustering variables", std::to_string(run.variables)},
      {"Numbers of clusters", string_printf("%d to %d", run.min_clusters, run.max_clusters)},
      {"Replications per number of clusters", std::to_string(run.replications)},
      {"Starting points", string_printf("%d (%s)", run.start_strategy, strategy)},
      {"Iteration limit", std::to_string(run.max_iterations)},
      {"Smallest cluster wanted", std::to_string(run.min_cluster_size) + " respondents"},
      {"Outlier distance",
       run.outlier_distance == 0 ? std::string("0 (no outliers set aside)")
                                 : string_printf("%d (times the average distance to the nearest centre)", run.outlier_distance)},
      {"Pause at each screen", run.pause_each_screen != 0 ? "yes" : "no"},
      {"Printer lines per page", std::to_string(run.lines_per_page)},
      {"Screen colour", std::to_string(run.color)},
  };
}

// The appendix: the run's settings, files and variables, for whoever repeats the analysis.
void appendix_section(SvgWriter& page, const RunRecord& record, const std::optional<std::time_t>& recorded) {
  const RunControl& run = record.run;
  page.open("section", {{"class", "appendix"}});
  page.element("h2", {}, "Appendix: how the run was made");
  page.open("table", {{"class", "run-settings"}});
  const auto row = [&](const std::string& name, const std::string& value) {
    page.open("tr");
    page.element("th", {{"scope", "row"}}, name);
    page.element("td", {}, value);
    page.close();
  };
  // The three preprocessing flags are joined with ", " in a fixed order: all three set gives
  // "standardized, centered, weighted", and none set gives the "none" wording below.
  std::string preprocessing;
  if (record.header.standardized != 0) preprocessing = "standardized";
  if (record.header.centered != 0) preprocessing += std::string(preprocessing.empty() ? "" : ", ") + "centered";
  if (record.header.weighted != 0) preprocessing += std::string(preprocessing.empty() ? "" : ", ") + "weighted";
  row("Respondents clustered (N)", std::to_string(record.respondents));
  row("Preprocessing", preprocessing.empty() ? "none (values as they stand)" : preprocessing);
  for (const auto& [name, value] : plain_settings(run)) row(name, value);
  if (recorded) row("Run finished", local_date(*recorded));
  // File names are derived from the run number alone, not read from the record.
  row("Files", string_printf("data %s, labels %s, record %s", data_file_name(run.run_number).c_str(),
                             labels_file_name(run.run_number).c_str(), run_record_file_name(run.run_number).c_str()));
  page.close();
  page.element("h3", {}, "Clustering variables");
  page.open("ol", {{"class", "variables"}});
  for (const std::string& label : record.labels) page.element("li", {}, label);
  page.close();
  page.close();
}

// The evidence beside reproducibility: a table of the validity figures, each criterion's
// favoured k marked "+", the notes on kept solutions beaten by their best replication and the
// reading of the criteria.
void evidence_table(SvgWriter& page, const SolutionOverview& overview) {
  // Without validity figures the table and its note are left out, but the best-replication notes
  // and the reading are written either way.
  if (overview.validated) {
    page.open("table", {{"class", "which-k-evidence"}});
    page.open("tr");
    // Seven headings; the k = 1 row and every solution row below fill them cell for cell.
    for (const char* name : {"k", "Within SS", "Calinski-Harabasz", "Silhouette", "Gap", "SE", "Stability"}) {
      page.element("th", {{"scope", "col"}, {"class", "number"}}, name);
    }
    page.close();
    const FavouredK& favoured = overview.favoured;
    // An absent value prints "-" and an infinite one "inf"; a favoured value gets "+" after its
    // figures, so a silhouette of 0.412 favoured prints "0.412+".
    const auto marked = [](const std::optional<double>& value, int decimals, bool favoured_here) {
      if (!value) return std::string("-");
      return (std::isinf(*value) ? std::string("inf") : string_printf("%.*f", decimals, *value)) + (favoured_here ? "+" : "");
    };
    // The gap statistic also has a figure for k = 1, which has no solution row, so it gets a row
    // of its own with only the gap and its standard error filled in.
    if (overview.gap_one) {
      page.open("tr", {{"class", "evidence"}, {"data-k", 1}});
      for (const std::string& text : {std::string("1"), std::string("-"), std::string("-"), std::string("-"),
                                      marked(overview.gap_one, 4, favoured.gap == 1),
                                      marked(overview.gap_one_standard_error, 4, false), std::string("-")}) {
        cell(page, text, "number");
      }
      page.close();
    }
    // A criterion's "+" lands on whichever row's k equals that criterion's field in favoured.
    for (const SolutionOverviewRow& row : overview.rows) {
      page.open("tr", {{"class", "evidence"}, {"data-k", row.clusters}});
      cell(page, std::to_string(row.clusters), "number clusters");
      cell(page, marked(row.within_ss, 2, false), "number within-ss");
      cell(page, marked(row.calinski_harabasz, 2, favoured.calinski_harabasz == row.clusters), "number calinski-harabasz");
      cell(page, marked(row.silhouette, 3, favoured.silhouette == row.clusters), "number silhouette");
      cell(page, marked(row.gap, 4, favoured.gap == row.clusters), "number gap");
      cell(page, marked(row.gap_standard_error, 4, false), "number gap-se");
      cell(page, marked(row.stability, 3, favoured.stability == row.clusters), "number stability");
      page.close();
    }
    page.close();
    page.element("p", {{"class", "note"}}, "+ the k each criterion favours (the gap statistic by the one-standard-error rule).");
  }
  for (const std::string& note : best_replication_notes(overview)) page.element("p", {{"class", "note best-replication"}}, note);
  page.element("p", {{"class", "reading"}}, overview_reading(overview));
}

// The solution the report recommends and why: the one asked for (--k), else the one profiled on
// other variables, else the most reproducible of those not marked (a too small cluster), the
// fewer clusters on a tie.
struct ChosenSolution {
  // Points into record.sections; it is null when there is no solution to choose.
  const SectionFigures* section = nullptr;
  std::string reason;
};

ChosenSolution chosen_solution(const RunRecord& record, const std::optional<int>& asked, const std::optional<ProfileRecord>& profile) {
  // A linear search by number of clusters: the first section with that k wins, and null means the
  // run has none.
  const auto find = [&](int clusters) -> const SectionFigures* {
    for (const SectionFigures& section : record.sections) {
      if (section.clusters == clusters) return &section;
    }
    return nullptr;
  };
  // report_page has already thrown when --k names no solution of the run, so when called from
  // there an asked k is found here.
  if (asked) {
    if (const SectionFigures* section = find(*asked)) return {section, "the solution asked for"};
  }
  // A profile of a k the run lacks falls through to the reproducibility choice.
  if (profile) {
    if (const SectionFigures* section = find(profile->clusters)) return {section, "the solution profiled on other variables"};
  }
  // The overview is built from the record alone, and only when neither --k nor the profile
  // decided.
  const SolutionOverview overview = solution_overview(record);
  const SolutionOverviewRow* best = nullptr;
  // The first pass skips marked rows; only when it finds none, because every row is marked or
  // there are no rows, does the second pass look at all of them.
  for (const bool unmarked_only : {true, false}) {
    for (const SolutionOverviewRow& row : overview.rows) {
      if (unmarked_only && row.marked) continue;
      // A missing reproducibility counts as -1000, below any percentage, and the strict > keeps
      // the earlier row on a tie.
      if (best == nullptr || row.reproducibility.value_or(-1000.0) > best->reproducibility.value_or(-1000.0)) best = &row;
    }
    if (best != nullptr) break;
  }
  // With no rows at all the section stays null, which summary_section reports as no solution.
  if (best == nullptr) return {};
  // best->marked can be true only after the second pass, so that reason says every solution has a
  // small cluster.
  return {find(best->clusters), best->marked ? "the most reproducible solution (every one has a small cluster)"
                                             : "the most reproducible solution without a too small cluster"};
}

// A segment in a line: the variables on which its mean is farthest from the grand mean, up to
// three, highest first.
std::string segment_description(const SectionFigures& section, std::size_t cluster, const std::vector<std::string>& labels) {
  // Variables are ordered by absolute deviation, with the stable sort keeping ties in variable
  // order, and then cut to the first three.
  std::vector<std::size_t> order(section.grand_means.size());
  for (std::size_t v = 0; v < order.size(); ++v) order[v] = v;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::abs(deviation(section, cluster, a)) > std::abs(deviation(section, cluster, b));
  });
  order.resize(std::min<std::size_t>(order.size(), 3));
  std::string high, low;
  for (const std::size_t v : order) {
    const double d = deviation(section, cluster, v);
    // A zero deviation among the three is left out. Deviations of +0.8 on A, -0.5 on B and +0.3 on
    // C give "above average on A (+0.80); C (+0.30), below average on B (-0.50)".
    if (d == 0.0) continue;
    std::string& part = d > 0.0 ? high : low;
    part += std::string(part.empty() ? "" : "; ") + (v < labels.size() ? labels[v] : "") + string_printf(" (%+.2f)", d);
  }
  std::string text;
  // The fallback sentence appears only when both parts are empty, that is when every deviation
  // among the top three is zero.
  if (!high.empty()) text = "above average on " + high;
  if (!low.empty()) text += std::string(text.empty() ? "below" : ", below") + " average on " + low;
  return text.empty() ? "at the grand mean on every variable" : text;
}

// A small square of a segment's colour beside its number.
void swatch(SvgWriter& page, const char* colour) {
  page.element("span", {{"class", "swatch"}, {"style", std::string("background:") + colour}}, "");
}

void summary_section(SvgWriter& page, const RunRecord& record, const ChosenSolution& chosen, const SolutionColours& colours) {
  page.open("section", {{"class", "summary"}});
  page.element("h2", {}, "Summary");
  if (chosen.section == nullptr) {
    page.element("p", {}, "The run has no cluster solution.");
    page.close();
    return;
  }
  const SectionFigures& section = *chosen.section;
  // smallest is 0 when the section lists no sizes.
  int smallest = section.sizes.empty() ? 0 : *std::min_element(section.sizes.begin(), section.sizes.end());
  // Percentages are of record.respondents and drop to 0 when that is 0, rather than dividing by
  // zero; a smallest cluster of 12 among 400 reads 3.00%.
  page.element("p", {{"class", "chosen"}},
               string_printf("Chosen: the solution of %d clusters, %s. Reproducibility %s (the agreement of its "
                             "replications, in percent), variance explained %.2f%%, smallest cluster %d %s "
                             "(%.2f%%), %d outliers.",
                             section.clusters, chosen.reason.c_str(), figure(section.reproducibility).c_str(),
                             section.variance_explained, smallest, smallest == 1 ? "respondent" : "respondents",
                             record.respondents > 0 ? 100.0 * smallest / record.respondents : 0.0, section.outliers));
  page.open("table", {{"class", "segments"}});
  page.open("tr");
  for (const char* name : {"Segment", "Size", "%", "What sets it apart (deviation from the grand mean)"}) {
    page.element("th", {{"scope", "col"}}, name);
  }
  page.close();
  // There is one row per cluster, numbered from 1 as in the charts, each with its lineage colour;
  // the grey outlier row follows only when there are outliers.
  for (std::size_t c = 0; c < section.sizes.size(); ++c) {
    page.open("tr", {{"class", "segment"}, {"data-cluster", static_cast<int>(c) + 1}});
    page.open("td", {{"class", "segment-name"}});
    swatch(page, colour_of(colours, static_cast<int>(c) + 1));
    page.text(string_printf("Cluster %zu", c + 1));
    page.close();
    cell(page, std::to_string(section.sizes[c]));
    cell(page, string_printf("%.2f", record.respondents > 0 ? 100.0 * section.sizes[c] / record.respondents : 0.0));
    cell(page, segment_description(section, c, record.labels), "description");
    page.close();
  }
  if (section.outliers > 0) {
    page.open("tr", {{"class", "segment outliers"}});
    page.open("td", {{"class", "segment-name"}});
    swatch(page, OUTLIER_COLOUR);
    page.text("Outliers");
    page.close();
    cell(page, std::to_string(section.outliers));
    cell(page, string_printf("%.2f", record.respondents > 0 ? 100.0 * section.outliers / record.respondents : 0.0));
    cell(page, "set aside: farther from every centre than the outlier distance allows", "description");
    page.close();
  }
  page.close();
  page.element("p", {}, "The evidence for the number of clusters follows, then each solution with its charts; the run's "
                        "settings are in the appendix.");
  page.close();
}

void which_k_section(SvgWriter& page, const RunRecord& record, const std::optional<SolutionOverview>& weighted,
                     const std::optional<ValidityRecord>& validity) {
  // A weighted overview, when given, replaces the one computed from the record and validity, and
  // also switches the share column and the notes to the weight.
  const SolutionOverview overview = weighted ? *weighted : solution_overview(record, validity);
  page.open("section", {{"class", "which-k"}});
  page.element("h2", {}, "Which number of clusters");
  page.open("figure");
  draw_which_k_chart(page, overview);
  page.element("figcaption", {},
               "Reproducibility of the chosen replication, mean agreement of all replications and variance explained "
               "(lines), and the smallest cluster's share of the respondents (bars), in percent.");
  page.close();
  page.open("table", {{"class", "which-k-table"}});
  page.open("tr");
  for (const char* name : {"k", "Reproducibility", "Agreement", "Overall F", "Explained", "Smallest",
                           weighted ? "% of weight" : "%", "Outliers"}) {
    page.element("th", {{"scope", "col"}, {"class", "number"}}, name);
  }
  page.close();
  bool any_marked = false;
  for (const SolutionOverviewRow& row : overview.rows) {
    page.open("tr", {{"class", row.marked ? "marked" : "solution"}, {"data-clusters", row.clusters}});
    cell(page, std::to_string(row.clusters) + (row.marked ? "*" : ""), "number clusters");
    // When row.copies is set, the reproducibility shows as "-".
    cell(page, figure(row.copies ? std::nullopt : row.reproducibility), "number reproducibility");
    cell(page, figure(row.mean_agreement), "number agreement");
    cell(page, figure_field(row.overall_f, 0, 2), "number overall-f");
    cell(page, string_printf("%.2f", row.variance_explained), "number explained");
    cell(page, std::to_string(row.smallest), "number smallest");
    // A weighted row without a weighted percentage shows 0.00.
    cell(page, string_printf("%.2f", weighted ? row.smallest_weighted_percent.value_or(0.0) : row.smallest_percent),
         "number smallest-percent");
    cell(page, std::to_string(row.outliers), "number outliers");
    page.close();
    any_marked = any_marked || row.marked;
  }
  page.close();
  // The asterisk note is written only when some row is marked.
  if (any_marked) {
    page.element("p", {{"class", "note"}},
                 string_printf("* smallest cluster under the minimum size (%d) or under %.0f%% of the %s.",
                               overview.min_cluster_size, SMALL_CLUSTER_PERCENT, weighted ? "weight" : "respondents"));
  }
  // effective_sample_size is printed to one decimal, as in the weighted captions of each solution.
  if (weighted) {
    page.element("p", {{"class", "note weighted"}},
                 string_printf("Weighted by %s: the smallest cluster's share of the respondents' weight; effective "
                               "sample size %.1f.",
                               overview.weighted_by.c_str(), overview.effective_sample_size));
  }
  evidence_table(page, overview);
  page.close();
}

void tree_section(SvgWriter& page, const RunRecord& record) {
  page.open("section", {{"class", "tree"}});
  page.element("h2", {}, "Segment tree");
  page.open("figure");
  draw_segment_tree(page, record);
  // FAINT_FLOW_SHARE is a fraction, printed here as a whole percentage.
  page.element("figcaption", {},
               string_printf("Each row a solution, each node a cluster as wide as its size (grey: the outliers); bands "
                             "as wide as the respondents who move to a cluster of the next solution, faint under %.0f%% of "
                             "their source.",
                             100 * FAINT_FLOW_SHARE));
  page.close();
  page.close();
}

// Declared ahead of solution_section, which calls it; report_page calls it too, for a profile that
// matches no solution.
void profile_section(SvgWriter& page, const ProfileRecord& profile);

void solution_section(SvgWriter& page, const RunRecord& record, const SectionFigures& section, bool chosen,
                      const SolutionColours& colours, const ProfileRecord* profile,
                      const std::optional<SolutionOverview>& weighted) {
  // The id names the section and, with "-means" appended, the heat table that the sort button
  // controls.
  const std::string id = string_printf("solution-%d", section.clusters);
  page.open("section", {{"class", chosen ? "solution chosen" : "solution"}, {"id", id}, {"data-clusters", section.clusters}});
  page.element("h2", {}, string_printf("Solution of %d clusters%s", section.clusters, chosen ? " (chosen)" : ""));
  page.element("p", {},
               string_printf("Reproducibility %s, mean agreement %s, overall F %s, variance explained %.2f%%, "
                             "%d outliers.",
                             figure(section.reproducibility).c_str(), figure(section.mean_agreement).c_str(),
                             figure_field(section.overall_f, 0, 2).c_str(), section.variance_explained, section.outliers));
  page.open("figure");
  // The size bars count respondents; a weighted chart, when present, follows as a second figure.
  draw_size_bars(page, section, record.respondents, colours);
  page.close();
  if (weighted) {
    // Only the weighted overview's row for this solution's k gets a weighted size chart.
    for (const SolutionOverviewRow& row : weighted->rows) {
      if (row.clusters != section.clusters) continue;
      page.open("figure");
      draw_weighted_size_bars(page, row, weighted->weighted_by);
      page.element("figcaption", {},
                   string_printf("The clusters' shares of the respondents' weight (weighted by %s), with the "
                                 "respondents behind them; effective sample size %.1f.",
                                 weighted->weighted_by.c_str(), weighted->effective_sample_size));
      page.close();
    }
  }
  page.open("figure");
  draw_snake_chart(page, section, record.labels, colours);
  page.close();
  page.open("figure");
  const std::string table_id = id + "-means";
  // aria-controls holds the heat table's id, by which the script finds the <svg>, and aria-pressed
  // records whether the rows are now in F order.
  page.element("button", {{"type", "button"}, {"class", "sort-f"}, {"aria-controls", table_id}, {"aria-pressed", "false"}},
               "Order the variables by F ratio");
  draw_heat_table(page, section, record.labels, table_id);
  page.element("figcaption", {},
               "The F ratios of the clustering variables show how far apart the clusters lie on each; the clusters were "
               "formed on these variables, so the ratios are no test and carry no p-value.");
  page.close();
  // The profile section nests inside this solution's section, before that section closes.
  if (profile != nullptr) profile_section(page, *profile);
  page.close();
}

void profile_section(SvgWriter& page, const ProfileRecord& profile) {
  page.open("section", {{"class", "categorical"}});
  page.element("h3", {}, string_printf("Profile of the solution of %d clusters on other variables", profile.clusters));
  page.element("p", {},
               string_printf("From %s, joined by respondent number: %d respondents profiled, %d outliers, %d without a row.",
                             profile.survey.c_str(), profile.join.profiled, profile.join.outliers, profile.join.without_row));
  // When weighting is present, it also decides which test each categorical caption reports.
  if (profile.weighting) {
    page.element("p", {{"class", "weighted"}},
                 string_printf("Weighted by %s: weighted n %.1f, unweighted n %d, effective sample size %.1f. Means "
                               "are weighted and each F is the design-based Wald F; the bars below show the "
                               "respondents, the captions the Rao-Scott test.",
                               profile.weighting->column.c_str(), profile.weighting->total, profile.join.profiled,
                               profile.weighting->effective_sample_size));
  }
  // The numeric table and its note are written only when there are numeric variables.
  if (!profile.numeric.empty()) {
    // Ten clusters' columns may be wider than the page: the table scrolls rather than spills.
    page.open("div", {{"class", "wide"}});
    page.open("table", {{"class", "numeric-profile"}});
    page.open("tr");
    page.element("th", {{"scope", "col"}}, "Variable");
    // There is one column per cluster from 1 to profile.clusters, then the summary columns.
    for (int c = 1; c <= profile.clusters; ++c) page.element("th", {{"scope", "col"}, {"class", "number"}}, "Cluster " + std::to_string(c));
    for (const char* name : {"Grand mean", "F ratio", "df", "p", "Missing"}) {
      page.element("th", {{"scope", "col"}, {"class", "number"}}, name);
    }
    page.close();
    for (const ProfileRecordNumeric& variable : profile.numeric) {
      page.open("tr");
      page.element("th", {{"scope", "row"}}, variable.label);
      for (std::size_t c = 0; c < variable.means.size(); ++c) {
        // The n behind a mean where missing values leave the cluster fewer than its size.
        const bool fewer = c < variable.n.size() && c < profile.sizes.size() && variable.n[c] != profile.sizes[c];
        cell(page, figure_field(variable.means[c], 0, 2) + (fewer ? string_printf(" (n %d)", variable.n[c]) : ""));
      }
      cell(page, figure_field(variable.grand_mean, 0, 2));
      cell(page, figure_field(variable.f_ratio, 0, 2));
      cell(page, string_printf("%d, %d", variable.df1, variable.df2));
      // A NaN p-value prints as "-".
      cell(page, std::isnan(variable.p_value) ? "-" : "p " + p_value_text(variable.p_value), "number p-value");
      cell(page, std::to_string(variable.missing));
      page.close();
    }
    page.close();
    page.close();
    page.element("p", {{"class", "note"}},
                 "Each numeric variable by a one-way analysis of variance across the clusters: F on its degrees of freedom, "
                 "and p, the chance of an F as large where the clusters do not differ.");
  }
  for (const ProfileRecordCategorical& variable : profile.categorical) {
    page.open("figure");
    draw_category_bars(page, variable, profile.clusters);
    // The variable's index comes from its address in profile.categorical and picks the Rao-Scott
    // result at the same position.
    const std::size_t v = static_cast<std::size_t>(&variable - profile.categorical.data());
    std::string caption =
        profile.weighting && v < profile.weighting->rao_scott.size()
            ? (std::isnan(profile.weighting->rao_scott[v].f)
                   ? variable.label + ": one category or one cluster only, no Rao-Scott F (weighted)."
                   : string_printf("%s: Rao-Scott F %.2f on %.2f and %.1f df, p %s, weighted by %s; \u25B2 over-, "
                                   "\u25BC under-represented (adjusted residual beyond 1.96 either way).",
                                   variable.label.c_str(), profile.weighting->rao_scott[v].f,
                                   profile.weighting->rao_scott[v].df1, profile.weighting->rao_scott[v].df2,
                                   p_value_text(profile.weighting->rao_scott[v].p_value).c_str(),
                                   profile.weighting->column.c_str()))
        : variable.chi_square ? string_printf("%s: chi-square %.2f on %d df, p %s; \u25B2 over-, \u25BC under-represented (adjusted "
                                            "residual beyond 1.96 either way).",
                                            variable.label.c_str(), *variable.chi_square, variable.df,
                                            p_value_text(*variable.p_value).c_str())
                            : variable.label + ": one category or one cluster only, no chi-square.";
    // A note on small expected counts, when small_expected_sentence returns one, follows the
    // test's caption.
    const std::string small =
        small_expected_sentence(variable.small_expected_cells, variable.cells, variable.minimum_expected);
    if (!small.empty()) caption += " " + small;
    page.element("figcaption", {}, caption);
    page.close();
  }
  page.close();
}

}  // namespace

std::string report_page(const ReportContents& contents) {
  const RunRecord& record = contents.record;
  // Pointers to the sections let the order change without copying the sections.
  std::vector<const SectionFigures*> order;
  for (const SectionFigures& section : record.sections) order.push_back(&section);
  if (contents.first_clusters) {
    const auto first = std::find_if(order.begin(), order.end(),
                                    [&](const SectionFigures* section) { return section->clusters == *contents.first_clusters; });
    if (first == order.end()) {
      // A k the run lacks is refused here, before any of the page is written.
      throw ReportError(string_printf("Run %d has no solution of %d clusters.", record.run.run_number, *contents.first_clusters));
    }
    // Rotating only the found element to the front keeps the rest in record order: solutions 2, 3,
    // 4 and 5 with --k 4 become 4, 2, 3, 5.
    std::rotate(order.begin(), first, first + 1);
  }
  SvgWriter page;
  // The same writer that draws the charts builds the HTML page around them, so the charts land
  // inline.
  page.raw("<!DOCTYPE html>\n");
  page.open("html", {{"lang", "en"}});
  page.open("head");
  page.empty("meta", {{"charset", "utf-8"}});
  // The viewport meta lets narrow screens lay the page out at device width, which the max-width
  // rule on charts then fits.
  page.empty("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
  page.element("title", {}, string_printf("Run %d: %s", record.run.run_number, record.run.title.c_str()));
  page.open("style");
  page.raw(STYLE_SHEET);
  page.close();
  page.close();
  page.open("body");
  page.open("header");
  header_section(page, record, contents.recorded);
  page.close();
  page.open("main");
  // Every chart colours a segment by its lineage, as the tree does.
  const std::vector<SolutionColours> colours = lineage_colours(record);
  const auto colours_of = [&](const SectionFigures& section) {
    // The section's index in record.sections picks its entry from the list lineage_colours
    // returned.
    return colours[static_cast<std::size_t>(&section - record.sections.data())];
  };
  const ChosenSolution chosen = chosen_solution(record, contents.first_clusters, contents.profile);
  // With no chosen section an empty SolutionColours is passed, which colours clusters by number.
  summary_section(page, record, chosen, chosen.section != nullptr ? colours_of(*chosen.section) : SolutionColours{});
  // The reason the profile was left out is shown near the top, above the evidence.
  if (!contents.profile_set_aside.empty()) page.element("p", {{"class", "profile-set-aside"}}, contents.profile_set_aside);
  // Records whether some solution section has already carried the profile.
  bool profile_shown = false;
  // A run without solutions skips the which-k, tree and solution sections but keeps the summary
  // and the appendix.
  if (!record.sections.empty()) {
    which_k_section(page, record, contents.weighted, contents.validity);
    tree_section(page, record);
    for (const SectionFigures* section : order) {
      // The profile on other variables beside the solution it was made of.
      const bool profiled = contents.profile && contents.profile->clusters == section->clusters;
      // The chosen solution is recognised by pointer identity with chosen.section; since order
      // holds each section once, at most one section is marked chosen.
      solution_section(page, record, *section, section == chosen.section, colours_of(*section),
                       profiled ? &*contents.profile : nullptr, contents.weighted);
      profile_shown = profile_shown || profiled;
    }
  }
  // A profile whose k matches no solution still appears, on its own, before the appendix.
  if (contents.profile && !profile_shown) profile_section(page, *contents.profile);
  appendix_section(page, record, contents.recorded);
  page.close();
  // The script comes after main, so the buttons and tables it looks up already exist when the
  // browser runs it.
  page.open("script");
  page.raw(SCRIPT);
  page.close();
  page.close();
  page.close();
  page.raw("\n");
  return page.finish();
}

}  // namespace korvan
