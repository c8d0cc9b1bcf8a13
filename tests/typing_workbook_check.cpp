// Writes, in the folder given, the typing tool of the small study of typing_fixture.h as a test
// copy of its workbook, typing-check.xlsx: 200 respondents' answers pasted into "Many
// respondents" (drawn by a fixed generator within each question's range, so that every segment
// turns up) and the first one's typed into "Enter answers"; and expected.txt, the segment
// clustype's own rule gives each of them, one per line. typing_workbook_calc.sh has a
// spreadsheet engine compute the workbook and compares.
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "analysis/typing_tool.h"
#include "statistics/validity_random.h"
#include "typing_fixture.h"

int main(int argc, char** argv) {
  using namespace korvan;
  if (argc != 2) {
    std::fprintf(stderr, "usage: typing_workbook_check FOLDER\n");
    return 2;
  }
  try {
    std::filesystem::current_path(argv[1]);
    korvan::testing::write_typing_study();
    RunSolutions solutions = read_run_solutions(1);
    fix_first_clusters(solutions, std::nullopt);
    TypingRequest request;
    request.clusters = 3;
    request.questions = 3;  // three questions, so that noise moves some answers across the lines
    request.threads = 2;
    const TypingTool tool = make_typing_tool(solutions, request);
    const TypingRecord& record = tool.record;
    ValidityGenerator generator(99);
    std::vector<std::vector<double>> pasted;
    std::ofstream expected("expected.txt");
    for (int r = 0; r < 200; ++r) {
      std::vector<double> answers;
      for (const TypingQuestion& question : record.questions) {
        // Rounded to a hundredth, as answers are typed.
        const double value = question.lowest + draw_unit(generator) * (question.highest - question.lowest);
        answers.push_back(std::round(value * 100.0) / 100.0);
      }
      expected << tool.rule.classify(answers.data()) << "\n";
      pasted.push_back(answers);
    }
    std::vector<WorkbookSheet> sheets = typing_workbook_sheets(record, pasted);
    for (std::size_t j = 0; j < record.questions.size(); ++j) sheets[0].rows[6][j + 1] = InputCell{pasted[0][j]};
    write_workbook("typing-check.xlsx", sheets);
    std::ofstream questions("questions.txt");
    questions << record.questions.size() << "\n";
  } catch (const std::exception& error) {
    std::fprintf(stderr, "typing_workbook_check: %s\n", error.what());
    return 1;
  }
  return 0;
}
