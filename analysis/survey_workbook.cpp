/*
 * Builds the workbook that merges a run's cluster solutions into its survey: a sheet of the
 * survey's rows with each solution's cluster appended, one sheet per solution with sizes, means, F
 * tests and categorical profiles, and a which-k sheet comparing the solutions. merge_into_workbook
 * first checks the run record against the solutions' respondents. It then joins survey rows to
 * respondents and builds the sheets in that order before writing them. The respondents sheet holds
 * only its header. Its data rows are streamed by reading the survey again when the workbook is
 * written, and a survey whose row count no longer matches the join throws AnalysisError at that
 * point.
 */
#include "analysis/survey_workbook.h"

#include <cmath>
#include <numeric>

#include "results/analysis_error.h"
#include "results/question_texts.h"
#include "statistics/profile_tests.h"
#include "formats/file_names.h"
#include "survey/prep_error.h"
#include "survey/survey_file.h"
#include "survey/survey_values.h"

namespace korvan {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Figures as the reports print them, with two decimals; p-values with four. A spreadsheet holds
// no infinite or undefined number: an infinite F ratio is the text "inf", an undefined figure "-".
SheetCell figure_as(double value, const char* format) {
  // NaN is tested before infinity, so an undefined figure prints "-" and only a true infinity
  // prints its signed text.
  if (std::isnan(value)) return std::string("-");
  if (std::isinf(value)) return std::string(value > 0 ? "inf" : "-inf");
  // The value stays a number in the cell, with the format only deciding how it is shown, so a
  // spreadsheet can still compute with it.
  return FormattedNumber{value, format};
}
SheetCell figure(double value) { return figure_as(value, "0.00"); }
SheetCell probability(double value) { return figure_as(value, "0.0000"); }

// An absent figure becomes an empty cell rather than zero or "-".
SheetCell optional_figure(const std::optional<double>& value) {
  if (value) return figure(*value);
  return std::monostate{};
}

// A row of a label and numbers, built cell by cell (GCC's warnings misread lists of variants).
std::vector<SheetCell> labelled_row(const std::string& label, std::initializer_list<double> numbers) {
  std::vector<SheetCell> row;
  row.emplace_back(label);
  for (const double number : numbers) row.emplace_back(number);
  return row;
}

}  // namespace

WorkbookSheet respondents_sheet(const MergeRequest& request, const RespondentTable& respondents,
                                const RunSolutions& solutions, const SurveyJoin& join) {
  WorkbookSheet sheet{"Respondents", {}, 1, 0};
  std::vector<SheetCell> header(respondents.header.names.begin(), respondents.header.names.end());
  for (const std::string& name : merged_column_names(solutions)) header.emplace_back(name);
  sheet.rows.push_back(std::move(header));
  // The streamed row count is the number of rows the join saw, which is the number of rows the
  // callback below must put.
  sheet.streamed_rows = static_cast<long>(join.respondent_of_row.size());
  const std::size_t columns = respondents.header.names.size();
  const char delimiter = respondents.header.delimiter;
  // The callback captures request, solutions and join by reference and runs only when the workbook
  // is written, so all three must outlive the sheet; merge_into_workbook keeps them alive until
  // write_workbook returns.
  sheet.stream_rows = [&request, &solutions, &join, columns, delimiter](const SheetRowSink& put) {
    const auto changed = [&] {
      return AnalysisError(quoted(request.survey_path) + " changed while it was read; nothing is written.");
    };
    // Counts the survey rows read so far and indexes join.respondent_of_row, which holds one entry
    // per survey row.
    std::size_t r = 0;
    std::vector<SheetCell> cells;
    try {
      read_survey(
          request.survey_path, [](const CsvHeader&) {},
          [&](const CsvRow& row) {
            // A survey with more rows than at join time has changed since, and the row could not
            // be matched to a respondent.
            if (r >= join.respondent_of_row.size()) throw changed();
            cells.clear();
            for (const std::string& text : row.cells) {
              // A cell is a number when parse_survey_value reads it (given the survey's
              // delimiter), an empty cell when blank or only spaces and tabs, and text otherwise.
              if (const std::optional<double> number = parse_survey_value(text, delimiter)) {
                cells.emplace_back(*number);
              } else if (text.find_first_not_of(" \t") == std::string::npos) {
                cells.emplace_back(std::monostate{});
              } else {
                cells.emplace_back(text);
              }
            }
            // Pads a short row with empty cells and cuts a long one to the header's width, so the
            // appended solution columns always sit under their headers.
            cells.resize(columns);
            for (const auto& members : solutions.clusters) {
              // A row that joined to no respondent gets an empty cell in every solution column; a
              // joined row gets its respondent's cluster, 0 for an outlier.
              if (join.respondent_of_row[r]) {
                cells.emplace_back(static_cast<double>(members[*join.respondent_of_row[r]]));
              } else {
                cells.emplace_back(std::monostate{});
              }
            }
            put(cells);
            ++r;
          },
          CellBlanks::KEEP);
    } catch (const PrepError& error) {
      // Read failures reach the caller as AnalysisError, like every other refusal here.
      throw AnalysisError(error.what());
    }
    // Fewer rows than at join time also means the survey changed while it was read.
    if (r != join.respondent_of_row.size()) throw changed();
  };
  return sheet;
}

WorkbookSheet solution_sheet(const RunRecord& record, const SectionFigures& section,
                             const std::vector<CategoricalProfile>& categorical, const SolutionOverview& overview) {
  const int k = section.clusters;
  WorkbookSheet sheet{"k" + std::to_string(k), {}, 1, 1};
  std::vector<SheetCell> header = labelled_row("Variable", {});
  for (int c = 1; c <= k; ++c) header.emplace_back("Cluster " + std::to_string(c));
  for (const char* name : {"All", "F", "p-value"}) header.emplace_back(std::string(name));
  sheet.rows.push_back(std::move(header));

  // The clustered respondents are the sum of the cluster sizes and exclude the outliers, so the
  // percentages below sum to 100. For example, sizes 30, 50 and 20 give 30.00, 50.00, 20.00 and
  // 100.00.
  const int clustered = std::accumulate(section.sizes.begin(), section.sizes.end(), 0);
  std::vector<SheetCell> sizes = labelled_row("Size", {});
  std::vector<SheetCell> percents = labelled_row("Percent of the clustered", {});
  for (const int size : section.sizes) {
    sizes.emplace_back(static_cast<double>(size));
    percents.push_back(figure(clustered > 0 ? 100.0 * size / clustered : 0.0));
  }
  sizes.emplace_back(static_cast<double>(clustered));
  percents.push_back(figure(100.0));
  sheet.rows.push_back(std::move(sizes));
  sheet.rows.push_back(std::move(percents));
  // Weighted: the clusters' shares of the respondents' weight, as the which-k sheet gives them.
  const bool weighted = !overview.weighted_by.empty();
  if (weighted) {
    // Only the overview row for this sheet's k is used. Weighted size is share times total weight
    // over 100; for example, a 25 % share of a total weight of 400 gives 100.00.
    for (const SolutionOverviewRow& row : overview.rows) {
      if (row.clusters != k) continue;
      std::vector<SheetCell> weights = labelled_row("Weighted size, by " + overview.weighted_by, {});
      std::vector<SheetCell> shares = labelled_row("Percent of the weight, by " + overview.weighted_by, {});
      for (const double share : row.weighted_percent) {
        weights.push_back(figure(share * overview.total_weight / 100.0));
        shares.push_back(figure(share));
      }
      sheet.rows.push_back(std::move(weights));
      sheet.rows.push_back(std::move(shares));
    }
    sheet.rows.push_back(labelled_row("Effective sample size", {}));
    sheet.rows.back().push_back(figure(overview.effective_sample_size));
  }
  // The engine's F ratios are those of a one-way analysis of variance on the clustered respondents.
  const double df1 = k - 1;
  // For k = 3 and 100 clustered respondents, the F test has 2 and 97 degrees of freedom; these
  // feed each variable's p-value and the printed degrees-of-freedom row.
  const double df2 = clustered - k;
  for (std::size_t v = 0; v < section.grand_means.size(); ++v) {
    std::vector<SheetCell> row =
        labelled_row(v < record.labels.size() ? record.labels[v] : "Variable " + std::to_string(v + 1), {});
    for (const auto& means : section.means) {
      // A cluster whose means stop short of this variable gets an empty cell, so later columns
      // keep their places.
      if (v < means.size()) {
        row.push_back(figure(means[v]));
      } else {
        row.emplace_back(std::monostate{});
      }
    }
    row.push_back(figure(section.grand_means[v]));
    // The F and p-value cells are left off entirely when no F ratio exists for the variable.
    if (v < section.f_ratios.size()) {
      row.push_back(figure(section.f_ratios[v]));
      row.push_back(probability(f_p_value(section.f_ratios[v], df1, df2)));
    }
    sheet.rows.push_back(std::move(row));
  }
  sheet.rows.emplace_back();
  sheet.rows.push_back(labelled_row("Outliers", {static_cast<double>(section.outliers)}));
  sheet.rows.push_back(labelled_row("Degrees of freedom of F", {df1, df2}));
  sheet.rows.push_back(labelled_row("Overall F", {}));
  sheet.rows.back().push_back(figure(section.overall_f));
  sheet.rows.push_back(labelled_row("Variance explained (%)", {}));
  sheet.rows.back().push_back(figure(section.variance_explained));
  for (const CategoricalProfile& profile : categorical) {
    sheet.rows.emplace_back();
    std::vector<SheetCell> header_row = labelled_row(
        profile.name + ": percent of the cluster" + (weighted ? ", weighted by " + overview.weighted_by : ""), {});
    for (int c = 1; c <= k; ++c) header_row.emplace_back("Cluster " + std::to_string(c));
    header_row.emplace_back(std::string("All"));
    sheet.rows.push_back(std::move(header_row));
    // Weighted, the percentages are of the clusters' weights.
    const auto count_of_cell = [&](std::size_t i, std::size_t c) {
      // Weighted counts are used when the sheet is weighted and the profile has this cluster's
      // weighted count. Otherwise the plain count is used, and a cluster beyond the counts
      // contributes 0.
      if (weighted && c < profile.weighted_counts[i].size()) return profile.weighted_counts[i][c];
      return c < profile.counts[i].size() ? static_cast<double>(profile.counts[i][c]) : 0.0;
    };
    // Column totals per cluster over all categories, and their sum, are the denominators of the
    // percentages. A cluster of total 40 with 10 in a category shows 25.00.
    std::vector<double> totals(static_cast<std::size_t>(k), 0.0);
    for (std::size_t i = 0; i < profile.categories.size(); ++i) {
      for (std::size_t c = 0; c < totals.size(); ++c) totals[c] += count_of_cell(i, c);
    }
    const double all = std::accumulate(totals.begin(), totals.end(), 0.0);
    for (std::size_t i = 0; i < profile.categories.size(); ++i) {
      std::vector<SheetCell> row = labelled_row(profile.categories[i], {});
      double in_category = 0.0;
      for (std::size_t c = 0; c < totals.size(); ++c) {
        const double count = count_of_cell(i, c);
        in_category += count;
        // A cluster with no counts at all gets an empty cell instead of dividing by zero.
        if (totals[c] > 0) {
          row.push_back(figure(100.0 * count / totals[c]));
        } else {
          row.emplace_back(std::monostate{});
        }
      }
      // The All column is the category's share of everyone counted, omitted when nobody was
      // counted.
      if (all > 0) row.push_back(figure(100.0 * in_category / all));
      sheet.rows.push_back(std::move(row));
    }
    if (weighted) {
      const RaoScottTest& test = profile.rao_scott;
      // Weighted profiles show the Rao-Scott test only when its F is defined; no chi-square is
      // shown for them.
      if (!std::isnan(test.f)) {
        sheet.rows.push_back(labelled_row("Rao-Scott F", {}));
        sheet.rows.back().push_back(figure(test.f));
        sheet.rows.push_back(labelled_row("Degrees of freedom", {}));
        sheet.rows.back().push_back(figure(test.df1));
        sheet.rows.back().push_back(figure(test.df2));
        sheet.rows.push_back(labelled_row("p-value", {}));
        sheet.rows.back().push_back(probability(test.p_value));
      }
    } else if (profile.test.degrees_of_freedom > 0) {
      sheet.rows.push_back(labelled_row("Chi-square", {}));
      sheet.rows.back().push_back(figure(profile.test.statistic));
      sheet.rows.push_back(labelled_row("Degrees of freedom", {static_cast<double>(profile.test.degrees_of_freedom)}));
      sheet.rows.push_back(labelled_row("p-value", {}));
      sheet.rows.back().push_back(probability(profile.test.p_value));
      sheet.rows.push_back(labelled_row("Cells with an expected count under 5",
                                        {static_cast<double>(profile.test.small_expected_cells)}));
      sheet.rows.push_back(labelled_row("Their share of the cells (%)", {}));
      sheet.rows.back().push_back(figure(100.0 * profile.test.small_expected_cells / profile.test.cells));
      sheet.rows.push_back(labelled_row("Minimum expected count", {}));
      sheet.rows.back().push_back(figure(profile.test.minimum_expected));
    }
    sheet.rows.push_back(labelled_row("Missing", {static_cast<double>(profile.missing)}));
  }
  return sheet;
}

WorkbookSheet which_k_sheet(const SolutionOverview& overview) {
  WorkbookSheet sheet{"Which k", {}, 1, 1};
  std::vector<SheetCell> header;
  for (const char* name : {"Clusters", "Reproducibility", "Mean agreement", "Overall F", "Variance explained (%)",
                           "Smallest cluster", "Smallest (%)", "Outliers", "Marked", "Within SS", "Calinski-Harabasz",
                           "Silhouette", "Gap", "Gap SE", "Stability", "Best replication", "Best explained (%)", "Favoured by"}) {
    header.emplace_back(std::string(name));
  }
  sheet.rows.push_back(std::move(header));
  bool any_marked = false;
  for (const SolutionOverviewRow& row : overview.rows) {
    any_marked = any_marked || row.marked;
    std::vector<SheetCell> cells;
    cells.emplace_back(static_cast<double>(row.clusters));
    // Reproducibility is left blank for a row with copies set; its other figures are still shown.
    cells.push_back(optional_figure(row.copies ? std::nullopt : row.reproducibility));
    cells.push_back(optional_figure(row.mean_agreement));
    cells.push_back(figure(row.overall_f));
    cells.push_back(figure(row.variance_explained));
    cells.emplace_back(static_cast<double>(row.smallest));
    cells.push_back(figure(row.smallest_percent));
    cells.emplace_back(static_cast<double>(row.outliers));
    cells.emplace_back(std::string(row.marked ? "*" : ""));
    // The evidence beside reproducibility, and the criteria that favour this k.
    const FavouredK& favoured = overview.favoured;
    // Sums and the index to 2 decimals, the silhouettes, gaps and stabilities to 4.
    const auto evidence = [](const std::optional<double>& value, bool fine) {
      if (value && std::isinf(*value)) return SheetCell(std::string("inf"));
      if (value && fine) return probability(*value);
      return optional_figure(value);
    };
    cells.push_back(evidence(row.within_ss, false));
    cells.push_back(evidence(row.calinski_harabasz, false));
    cells.push_back(evidence(row.silhouette, true));
    cells.push_back(evidence(row.gap, true));
    cells.push_back(evidence(row.gap_standard_error, true));
    cells.push_back(evidence(row.stability, true));
    cells.push_back(row.best_replication ? SheetCell(static_cast<double>(*row.best_replication)) : SheetCell());
    cells.push_back(optional_figure(row.best_variance_explained));
    std::string favouring;
    // Each criterion names the k it favours. A row lists every criterion that favours its k, in
    // this order, comma-separated; if the gap statistic and silhouette both favour 4, row 4 reads
    // "gap statistic, silhouette".
    const std::pair<const char*, std::optional<int>> criteria[] = {
        {"gap statistic", favoured.gap}, {"reproducibility", favoured.reproducibility},
        {"silhouette", favoured.silhouette}, {"Calinski-Harabasz", favoured.calinski_harabasz},
        {"stability", favoured.stability}};
    for (const auto& [name, k] : criteria) {
      if (k == row.clusters) favouring += (favouring.empty() ? "" : ", ") + std::string(name);
    }
    cells.emplace_back(favouring);
    sheet.rows.push_back(std::move(cells));
  }
  sheet.rows.emplace_back();
  for (const std::string& note : best_replication_notes(overview)) sheet.rows.push_back(labelled_row(note, {}));
  sheet.rows.push_back(labelled_row(overview_reading(overview), {}));
  // Weighted: each solution's clusters' shares of the weight, its smallest one marked under 5 %.
  if (!overview.weighted_by.empty()) {
    sheet.rows.emplace_back();
    sheet.rows.push_back(labelled_row("Weighted by " + overview.weighted_by + "; effective sample size", {}));
    sheet.rows.back().push_back(figure(overview.effective_sample_size));
    std::vector<SheetCell> header_row = labelled_row("Clusters", {});
    for (int c = 1; c <= MAX_CLUSTERS; ++c) header_row.emplace_back("Cluster " + std::to_string(c) + " (% of weight)");
    header_row.emplace_back(std::string("Smallest (% of weight)"));
    sheet.rows.push_back(std::move(header_row));
    for (const SolutionOverviewRow& row : overview.rows) {
      std::vector<SheetCell> cells;
      cells.emplace_back(static_cast<double>(row.clusters));
      for (int c = 0; c < MAX_CLUSTERS; ++c) {
        if (c < static_cast<int>(row.weighted_percent.size())) {
          cells.push_back(figure(row.weighted_percent[static_cast<std::size_t>(c)]));
        } else {
          cells.emplace_back(std::monostate{});
        }
      }
      cells.push_back(figure(row.smallest_weighted_percent.value_or(0.0)));
      sheet.rows.push_back(std::move(cells));
    }
  }
  // The footnote explaining "*" is added only when some row is marked.
  if (any_marked) {
    sheet.rows.emplace_back();
    sheet.rows.push_back(labelled_row("* smallest cluster under the minimum size (" +
                                          std::to_string(overview.min_cluster_size) + ") or under 5% of the " +
                                          (overview.weighted_by.empty() ? "respondents." : "weight."),
                                      {}));
  }
  return sheet;
}

// Checks that the run record and the solutions come from the same batch and returns the record's
// sections in the solutions' order.
std::vector<SectionFigures> record_sections(const RunRecord& record, const RunSolutions& solutions) {
  const std::string record_name = run_record_file_name(solutions.run_number);
  const std::string respid_name = respid_file_name(solutions.run_number);
  const auto refuse = [&](const std::string& why) {
    throw AnalysisError(quoted(record_name) + " " + why + " " + quoted(respid_name) +
                        " holds: the two are of different batches. Run the batch again.");
  };
  // Any mismatch throws through refuse, which names both files.
  if (record.respondents != solutions.respondent_count()) refuse("is of another number of respondents than");
  std::vector<SectionFigures> sections;
  for (int s = 0; s < solutions.solution_count(); ++s) {
    const int k = solutions.clusters_of(s);
    const SectionFigures* found = nullptr;
    // The loop does not stop at the first match, so if the record holds two sections with the same
    // k, the later one is used.
    for (const SectionFigures& section : record.sections) {
      if (section.clusters == k) found = &section;
    }
    if (!found) refuse("lacks the solution of " + std::to_string(k) + " clusters that");
    std::vector<int> sizes(static_cast<std::size_t>(k) + 1, 0);
    // Counts members per cluster with index 0 for outliers. For k = 2 and members {0, 1, 1, 2}
    // this gives {1, 2, 1}, which must match 1 outlier and sizes {2, 1} in the record.
    for (const std::int8_t cluster : solutions.clusters[static_cast<std::size_t>(s)]) ++sizes[static_cast<std::size_t>(cluster)];
    if (sizes.front() != found->outliers || !std::equal(sizes.begin() + 1, sizes.end(), found->sizes.begin(), found->sizes.end())) {
      refuse("gives the solution of " + std::to_string(k) + " clusters other sizes than");
    }
    sections.push_back(*found);
  }
  return sections;
}

MergeCounts merge_into_workbook(const RunSolutions& solutions, const MergeRequest& request) {
  // The output is checked before anything is read, so a refused output costs no reading of the
  // record or survey.
  refuse_merge_output(solutions, request);
  RunRecord record;
  try {
    record = read_run_record(solutions.run_number);
  } catch (const RunRecordError& error) {
    // A missing or unreadable record stops the merge, because the solution sheets' profiles are
    // built from it.
    throw AnalysisError(std::string(error.what()) + " The workbook's profiles come from it.");
  }
  // A sheet's cells have room for the question texts in full.
  record.labels = run_question_texts(record);
  // Checking the record against the solutions comes before the survey is read, so a mismatched
  // batch is refused first.
  const std::vector<SectionFigures> sections = record_sections(record, solutions);
  const RespondentTable respondents = survey_respondents(request);
  const SurveyJoin join = join_survey_rows(solutions, respondents.respondent_numbers, request.survey_path);
  std::vector<WorkbookSheet> sheets{respondents_sheet(request, respondents, solutions, join)};
  // One overview serves every solution sheet and the which-k sheet, so their weighted shares
  // agree.
  const SolutionOverview overview =
      weighted_solution_overview(record, request.unweighted, validity_record_if_any(record.run.run_number));
  for (const SectionFigures& section : sections) {
    std::vector<CategoricalProfile> categorical;
    // Categorical profiles are computed for each solution's k only when categorical variables were
    // asked for, with the request's weighting choice.
    if (!request.categorical.empty()) {
      ProfileRequest profile_request{request.survey_path, request.respondent_column, {}, section.clusters,
                                     request.categorical};
      profile_request.unweighted = request.unweighted;
      categorical = profile_on_other_variables(solutions, profile_request).categorical;
    }
    sheets.push_back(solution_sheet(record, section, categorical, overview));
  }
  sheets.push_back(which_k_sheet(overview));
  // Only here are the respondent rows streamed from the survey, after every other sheet is built.
  write_workbook(request.output_path, sheets);
  return join.counts;
}

}  // namespace korvan
