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
svg.chart { display: block; max-width: 100%; height: auto; }
button.sort-f { font: inherit; margin: 0.3em 0; }
@media print {
  body { margin: 0; padding: 0; max-width: none; font-size: 10pt; }
  figure, svg.chart, table { break-inside: avoid; page-break-inside: avoid; }
  section.solution, section.categorical, section.tree { break-before: page; page-break-before: always; }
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

void cell(SvgWriter& page, const std::string& text, const char* kind = "number") {
  page.element("td", {{"class", kind}}, text);
}

// A date and time as the engine's reports print them, in the machine's own time zone.
std::string local_date(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

void header_section(SvgWriter& page, const RunRecord& record, const std::optional<std::time_t>& recorded) {
  const RunControl& run = record.run;
  page.element("h1", {}, run.title.empty() ? "Run " + std::to_string(run.run_number) : run.title);
  page.element("p", {{"class", "subtitle"}},
               string_printf("Cluster analysis, run %d: the report of its record %s.", run.run_number,
                             run_record_file_name(run.run_number).c_str()));
  page.open("table", {{"class", "run-header"}});
  const auto row = [&](const std::string& name, const std::string& value) {
    page.open("tr");
    page.element("th", {{"scope", "row"}}, name);
    page.element("td", {}, value);
    page.close();
  };
  std::string preprocessing;
  if (record.header.standardized != 0) preprocessing = "standardized";
  if (record.header.centered != 0) preprocessing += std::string(preprocessing.empty() ? "" : ", ") + "centered";
  if (record.header.weighted != 0) preprocessing += std::string(preprocessing.empty() ? "" : ", ") + "weighted";
  if (recorded) row("Run finished", local_date(*recorded) + " (when " + run_record_file_name(run.run_number) + " was written)");
  row("Data file", data_file_name(run.run_number) + ", labels " + labels_file_name(run.run_number));
  row("Respondents (N)", std::to_string(record.respondents));
  row("Variables", std::to_string(record.labels.size()));
  row("Preprocessing", preprocessing.empty() ? "none (values as they stand)" : preprocessing);
  page.close();

  page.element("h2", {}, "Control values");
  const auto values = named_control_values(run);
  // Four names and values to a row.
  page.open("table", {{"class", "control-values"}});
  for (std::size_t at = 0; at < values.size(); at += 4) {
    page.open("tr");
    for (std::size_t i = at; i < std::min(at + 4, values.size()); ++i) {
      page.element("th", {{"scope", "row"}}, values[i].first);
      cell(page, std::to_string(values[i].second));
    }
    page.close();
  }
  page.close();

  page.element("h2", {}, "Variables");
  page.open("ol", {{"class", "variables"}});
  for (const std::string& label : record.labels) page.element("li", {}, label);
  page.close();
}

// The evidence beside reproducibility: a table of the validity figures, each criterion's
// favoured k marked "+", the notes on kept solutions beaten by their best replication and the
// reading of the criteria.
void evidence_table(SvgWriter& page, const SolutionOverview& overview) {
  if (overview.validated) {
    page.open("table", {{"class", "which-k-evidence"}});
    page.open("tr");
    for (const char* name : {"k", "Within SS", "Calinski-Harabasz", "Silhouette", "Gap", "SE", "Stability"}) {
      page.element("th", {{"scope", "col"}, {"class", "number"}}, name);
    }
    page.close();
    const FavouredK& favoured = overview.favoured;
    const auto marked = [](const std::optional<double>& value, int decimals, bool favoured_here) {
      if (!value) return std::string("-");
      return (std::isinf(*value) ? std::string("inf") : string_printf("%.*f", decimals, *value)) + (favoured_here ? "+" : "");
    };
    if (overview.gap_one) {
      page.open("tr", {{"class", "evidence"}, {"data-k", 1}});
      for (const std::string& text : {std::string("1"), std::string("-"), std::string("-"), std::string("-"),
                                      marked(overview.gap_one, 4, favoured.gap == 1),
                                      marked(overview.gap_one_standard_error, 4, false), std::string("-")}) {
        cell(page, text, "number");
      }
      page.close();
    }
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

void which_k_section(SvgWriter& page, const RunRecord& record, const std::optional<ValidityRecord>& validity) {
  const SolutionOverview overview = solution_overview(record, validity);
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
  for (const char* name : {"k", "Reproducibility", "Agreement", "Overall F", "Explained", "Smallest", "%", "Outliers"}) {
    page.element("th", {{"scope", "col"}, {"class", "number"}}, name);
  }
  page.close();
  bool any_marked = false;
  for (const SolutionOverviewRow& row : overview.rows) {
    page.open("tr", {{"class", row.marked ? "marked" : "solution"}, {"data-clusters", row.clusters}});
    cell(page, std::to_string(row.clusters) + (row.marked ? "*" : ""), "number clusters");
    cell(page, figure(row.copies ? std::nullopt : row.reproducibility), "number reproducibility");
    cell(page, figure(row.mean_agreement), "number agreement");
    cell(page, figure_field(row.overall_f, 0, 2), "number overall-f");
    cell(page, string_printf("%.2f", row.variance_explained), "number explained");
    cell(page, std::to_string(row.smallest), "number smallest");
    cell(page, string_printf("%.2f", row.smallest_percent), "number smallest-percent");
    cell(page, std::to_string(row.outliers), "number outliers");
    page.close();
    any_marked = any_marked || row.marked;
  }
  page.close();
  if (any_marked) {
    page.element("p", {{"class", "note"}},
                 string_printf("* smallest cluster under the minimum size (%d) or under %.0f%% of the respondents.",
                               overview.min_cluster_size, SMALL_CLUSTER_PERCENT));
  }
  evidence_table(page, overview);
  page.close();
}

void tree_section(SvgWriter& page, const RunRecord& record) {
  page.open("section", {{"class", "tree"}});
  page.element("h2", {}, "Segment tree");
  page.open("figure");
  draw_segment_tree(page, record);
  page.element("figcaption", {},
               string_printf("Each row a solution, each node a cluster as wide as its size (grey: the outliers); bands "
                             "as wide as the respondents who move to a cluster of the next solution, faint under %.0f%% of "
                             "their source.",
                             100 * FAINT_FLOW_SHARE));
  page.close();
  page.close();
}

void solution_section(SvgWriter& page, const RunRecord& record, const SectionFigures& section) {
  const std::string id = string_printf("solution-%d", section.clusters);
  page.open("section", {{"class", "solution"}, {"id", id}, {"data-clusters", section.clusters}});
  page.element("h2", {}, string_printf("Solution of %d clusters", section.clusters));
  page.element("p", {},
               string_printf("Reproducibility %s, mean agreement %s, overall F %s, variance explained %.2f%%, "
                             "%d outliers.",
                             figure(section.reproducibility).c_str(), figure(section.mean_agreement).c_str(),
                             figure_field(section.overall_f, 0, 2).c_str(), section.variance_explained, section.outliers));
  page.open("figure");
  draw_size_bars(page, section, record.respondents);
  page.close();
  page.open("figure");
  draw_snake_chart(page, section, record.labels);
  page.close();
  page.open("figure");
  const std::string table_id = id + "-means";
  page.element("button", {{"type", "button"}, {"class", "sort-f"}, {"aria-controls", table_id}, {"aria-pressed", "false"}},
               "Order the variables by F ratio");
  draw_heat_table(page, section, record.labels, table_id);
  page.close();
  page.close();
}

void categorical_section(SvgWriter& page, const ProfileRecord& profile) {
  page.open("section", {{"class", "categorical"}});
  page.element("h2", {}, string_printf("Profile of the solution of %d clusters on other variables", profile.clusters));
  page.element("p", {},
               string_printf("From %s, joined by respondent number: %d respondents profiled, %d outliers, %d without a row.",
                             profile.survey.c_str(), profile.join.profiled, profile.join.outliers, profile.join.without_row));
  if (!profile.numeric.empty()) {
    page.open("table", {{"class", "numeric-profile"}});
    page.open("tr");
    page.element("th", {{"scope", "col"}}, "Variable");
    for (int c = 1; c <= profile.clusters; ++c) page.element("th", {{"scope", "col"}, {"class", "number"}}, "Cluster " + std::to_string(c));
    for (const char* name : {"Grand mean", "F ratio", "df", "p-value", "Missing"}) {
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
      cell(page, p_value_text(variable.p_value));
      cell(page, std::to_string(variable.missing));
      page.close();
    }
    page.close();
  }
  for (const ProfileRecordCategorical& variable : profile.categorical) {
    page.open("figure");
    draw_category_bars(page, variable, profile.clusters);
    std::string caption =
        variable.chi_square ? string_printf("%s: chi-square %.2f on %d df, p %s; * adjusted residual beyond 1.96 either way.",
                                            variable.label.c_str(), *variable.chi_square, variable.df,
                                            p_value_text(*variable.p_value).c_str())
                            : variable.label + ": one category or one cluster only, no chi-square.";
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
  std::vector<const SectionFigures*> order;
  for (const SectionFigures& section : record.sections) order.push_back(&section);
  if (contents.first_clusters) {
    const auto first = std::find_if(order.begin(), order.end(),
                                    [&](const SectionFigures* section) { return section->clusters == *contents.first_clusters; });
    if (first == order.end()) {
      throw ReportError(string_printf("Run %d has no solution of %d clusters.", record.run.run_number, *contents.first_clusters));
    }
    std::rotate(order.begin(), first, first + 1);
  }
  SvgWriter page;
  page.raw("<!DOCTYPE html>\n");
  page.open("html", {{"lang", "en"}});
  page.open("head");
  page.empty("meta", {{"charset", "utf-8"}});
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
  if (record.sections.empty()) {
    page.element("p", {}, "The run has no cluster solution.");
  } else {
    which_k_section(page, record, contents.validity);
    tree_section(page, record);
    for (const SectionFigures* section : order) solution_section(page, record, *section);
  }
  if (contents.profile) categorical_section(page, *contents.profile);
  page.close();
  page.open("script");
  page.raw(SCRIPT);
  page.close();
  page.close();
  page.close();
  page.raw("\n");
  return page.finish();
}

}  // namespace korvan
