// The typing tool from option 6's table screen (key T): a form for the solution and the number of
// questions, then the accuracy at every number of questions as a text chart beside the chosen
// questions and their labels. typing.NN.json and typing.NN.xlsx are written as clustype writes them.
#pragma once

#include <string>
#include <vector>

#include "formats/typing_record.h"
#include "results/run_solutions.h"

namespace korvan {

// Runs the form until the user goes back to the table. `solutions` must know its first
// solution's number of clusters; `clusters` is offered as the solution to type.
void typing_tool_screen(const RunSolutions& solutions, int clusters);

// clustype without arguments: the run's number, then the typing tool's form. Ends the program.
[[noreturn]] void typing_tool_form();

// The result screen's rows 2 to 22 for a record: the chart on the left, the questions on the right.
std::vector<std::string> typing_result_lines(const TypingRecord& record);

}  // namespace korvan
