/*
 * Prints one solution counted against another as a text table with rows 0 to a and columns 0 to b,
 * where 0 is the outlier cluster. count_figures first turns every count into a six-character
 * field. pair_table_text then places those fields under column headings and between two rules,
 * with row totals down the right and column totals along the bottom. The overload that takes a
 * PairTable runs both steps, without a caption.
 */
#include "engine/pair_table.h"

#include "output/text_format.h"

namespace korvan {

PairTableFigures count_figures(const PairTable& pair, int a, int b) {
  PairTableFigures figures;
  for (int r = 0; r <= a; ++r) {
    const auto row = static_cast<std::size_t>(r);
    for (int c = 0; c <= b; ++c) figures.cells[row][static_cast<std::size_t>(c)] = string_printf("%6d", pair.cells[row][static_cast<std::size_t>(c)]);
    figures.row_totals[row] = string_printf("%6d", pair.row_totals[row]);
  }
  // The grand total adds the column totals for columns 0 to b only, not the row totals.
  int total = 0;
  for (int c = 0; c <= b; ++c) {
    const auto column = static_cast<std::size_t>(c);
    figures.column_totals[column] = string_printf("%6d", pair.column_totals[column]);
    total += pair.column_totals[column];
  }
  figures.grand_total = string_printf("%6d", total);
  return figures;
}

std::string pair_table_text(const PairTableFigures& figures, int a, int b, bool for_report, const std::string& caption) {
  // The report form starts with a line holding one blank; the screen form starts with two bare
  // line ends.
  std::string text = for_report ? "\n \n         " : "\n\n         ";
  text += string_printf("TABULATION OF %d GROUP vs %d GROUP SOLUTIONS", a, b);
  text += "   (Cluster 0 = outliers)\n";
  text += caption;
  text += "\n     ";
  for (int c = 0; c <= b; ++c) text += string_printf("%6d", c);
  text += "   Total";
  // The rule is built once and printed both above and below the body. For b = 2 it holds three "
  // ----" segments, then "    ----" under Total.
  const std::string rule = [&] {
    std::string line = "\n     ";
    for (int c = 0; c <= b; ++c) line += "  ----";
    return line + "    ----";
  }();
  text += rule;
  for (int r = 0; r <= a; ++r) {
    const auto row = static_cast<std::size_t>(r);
    text += string_printf("\n %2d |", r);
    for (int c = 0; c <= b; ++c) text += figures.cells[row][static_cast<std::size_t>(c)];
    text += " |" + figures.row_totals[row];
  }
  text += rule;
  text += "\nTotal";
  for (int c = 0; c <= b; ++c) text += figures.column_totals[static_cast<std::size_t>(c)];
  text += " |" + figures.grand_total + "\n";
  if (for_report) text += "\n\n";
  return text;
}

std::string pair_table_text(const PairTable& pair, int a, int b, bool for_report) {
  return pair_table_text(count_figures(pair, a, b), a, b, for_report);
}

}  // namespace korvan
