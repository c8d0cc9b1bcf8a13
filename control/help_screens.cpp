/*
 * Holds the help text for each editor topic as fixed tables of placed lines, and draws one table
 * on a cleared screen. help_lines maps a topic number to its table. The menu and run-name topics
 * use the negative constants, and the edit screen's fields use their own numbers, which follow the
 * order of FIELDS in the run editor. show_help draws the common heading, the chosen lines and a
 * reverse-video prompt on the last row, then waits for a key.
 */
#include "control/help_screens.h"

#include <array>
#include <span>

#include "console/screen_pieces.h"
#include "control/editor_screen.h"

namespace korvan {

namespace {

// One line of a help text: its row, its leading blanks and its text.
struct HelpLine {
  // The tables use rows 6 to 21, so no line reaches the heading drawn on row 3.
  int row;
  // Passed to print_at as the column where the text starts. Headings use a larger value than the
  // body's 5.
  int blanks;
  // Points at a string literal, which lets every table be constexpr.
  const char* text;
};

// Topic HELP_MENU. It has no heading line of its own, only the screen title on row 3. Its
// paragraphs are set apart by the skipped rows 7, 11 and 15.
constexpr std::array MENU_HELP = {
    HelpLine{6, 5, "KORVAN can do a single clustering, or several in a batch."},
    HelpLine{8, 5, "If you want to specify and run a single clustering, first choose option"},
    HelpLine{9, 5, "3 to DELETE ALL values.  Then choose option 1 to REVIEW, SET, or CHANGE "},
    HelpLine{10, 5, "values, and on the next screen, specify the run you want to make."},
    HelpLine{12, 5, "If you are preparing a batch of several runs, they will be executed"},
    HelpLine{13, 5, "in order of their run numbers, which are specified on the next screen."},
    HelpLine{14, 5, "Run numbers must be sequential (as in 1,2,3...), with none skipped."},
    HelpLine{16, 5, "You can delete all the specifications already entered for any run by"},
    HelpLine{17, 5, "choosing option 2 to DELETE values for one run. You can specify a new"},
    HelpLine{18, 5, "run, or modify or inspect specifications for a run, by choosing option"},
    HelpLine{19, 5, "1 to REVIEW, SET, or CHANGE values."},
};

// Topic HELP_RUN_NAME, opened from the title field. The 60-character limit named here is only
// text; the field's width comes from MAX_TITLE_LENGTH in the run editor.
constexpr std::array RUN_NAME_HELP = {
    HelpLine{6, 35, "Run Name:"},
    HelpLine{8, 5, "Enter a name for this run that will appear on the printed output"},
    HelpLine{9, 5, "to identify it.  The name can be up to 60 characters long."},
};

// Field 1. Each field table opens with its heading on row 6 and starts its body on row 8.
constexpr std::array RUN_NUMBER_HELP = {
    HelpLine{6, 34, "Run number:"},
    HelpLine{8, 5, "Enter a run number.  If you are only going to do one run, use"},
    HelpLine{9, 5, "the number 1.  If you are setting up a batch of runs, use"},
    HelpLine{10, 5, "sequential numbers, starting with 1."},
};

// Field 2. The ranges quoted in these texts are fixed strings, while the editor accepts values by
// RUN_VALUE_RANGES, so a changed range needs its text changed by hand.
constexpr std::array RESPONDENTS_HELP = {
    HelpLine{6, 29, "Number of respondents:"},
    HelpLine{8, 5, "If you know the exact number of respondents to be clustered, enter"},
    HelpLine{9, 5, "that number.  If you enter a larger number (such as 32,000), all"},
    HelpLine{10, 5, "of the respondents in the data file will be included.  If you enter"},
    HelpLine{11, 5, "a smaller number, only that many respondents will be included."},
    HelpLine{13, 5, "We suggest that you use a sample of a few hundred respondents in"},
    HelpLine{14, 5, "the preliminary stages of a project to decide approximately how"},
    HelpLine{15, 5, "many clusters to consider and how to pre-process the data.  Then,"},
    HelpLine{16, 5, "in the final stages, you should include all the respondents."},
};

// Field 3. Row 11 is left empty to set the last sentence apart.
constexpr std::array VARIABLES_HELP = {
    HelpLine{6, 30, "Number of variables:"},
    HelpLine{8, 5, "Enter the number of variables that you will use for clustering."},
    HelpLine{9, 5, "This may be a fewer than exist in the data file from which you"},
    HelpLine{10, 5, "will select them."},
    HelpLine{12, 5, "Don't count the respondent number as a variable."},
};

// Fields 4 and 5 share their heading column and first two body lines, and differ only in smallest
// versus largest.
constexpr std::array MIN_CLUSTERS_HELP = {
    HelpLine{6, 26, "Minimum number of clusters:"},
    HelpLine{8, 5, "You can ask for several cluster solutions at the same time, such"},
    HelpLine{9, 5, "as solutions with two clusters, three clusters, etc.  The number"},
    HelpLine{10, 5, "to be entered here is the smallest number of clusters for which you"},
    HelpLine{11, 5, "want a solution.  The smallest number permitted is 2."},
};

constexpr std::array MAX_CLUSTERS_HELP = {
    HelpLine{6, 26, "Maximum number of clusters:"},
    HelpLine{8, 5, "You can ask for several cluster solutions at the same time, such"},
    HelpLine{9, 5, "as solutions with two clusters, three clusters, etc.  The number"},
    HelpLine{10, 5, "to be entered here is the largest number of clusters for which you"},
    HelpLine{11, 5, "want a solution.  The largest number permitted is 10."},
};

// Field 6. The rule of one replication with start option 5 is not stated here; validate_field
// enforces it with its own warning.
constexpr std::array REPLICATIONS_HELP = {
    HelpLine{6, 28, "Number of replications:"},
    HelpLine{8, 5, "KORVAN can make several different replications of each clustering,"},
    HelpLine{9, 5, "from different starting points.  It examines the similarities among"},
    HelpLine{10, 5, "replications of each clustering and chooses the most representative."},
    HelpLine{12, 5, "The largest number of replications you can have is 10.  We suggest"},
    HelpLine{13, 5, "that you use fewer in the initial stages of a project, as you decide"},
    HelpLine{14, 5, "how many clusters to consider and how to pre-process the data."},
    HelpLine{15, 5, "Later, in your final clusterings, increase the number to 10."},
};

// Field 7. Option lines start at column 7. The continuation of option 5 starts at 15, which is 7
// plus the 8 characters of "Enter 5 ", so it lines up under "if".
constexpr std::array START_STRATEGY_HELP = {
    HelpLine{6, 28, "Starting point strategy:"},
    HelpLine{8, 5, "KORVAN offers several different starting point strategies:"},
    HelpLine{10, 7, "Enter 1 for `distance-based' starting points"},
    HelpLine{11, 7, "Enter 2 for `hierarchical-based' starting points"},
    HelpLine{12, 7, "Enter 3 for `density-based' starting points"},
    HelpLine{13, 7, "Enter 4 for a combination of the above methods"},
    HelpLine{14, 7, "Enter 5 if you are providing a file with information"},
    HelpLine{15, 15, "specifying an initial solution."},
    HelpLine{17, 5, "We suggest option 4 for almost all applications."},
    HelpLine{19, 5, "Consult Appendix A of the manual for details."},
};

// Field 8. The default of 100 named here is only text; the default a new run gets comes from
// new_run_defaults.
constexpr std::array MAX_ITERATIONS_HELP = {
    HelpLine{6, 25, "Maximum number of iterations:"},
    HelpLine{8, 5, "KORVAN starts with an approximate solution and produces a series"},
    HelpLine{9, 5, "of improved solutions.  It continues doing so until no further"},
    HelpLine{10, 5, "improvement is possible or it encounters a limit which you set."},
    HelpLine{12, 5, "The largest improvements occur during the first few iterations."},
    HelpLine{13, 5, "The default limit is 100 iterations, but few solutions require that"},
    HelpLine{14, 5, "many.  We suggest retaining the limit of 100 iterations unless"},
    HelpLine{15, 5, "your data set is very large and you are in the preliminary stages"},
    HelpLine{16, 5, "of your project."},
};

// Field 9. The batch driver pauses after a section only when this value is non-zero and the run
// has more than one replication.
constexpr std::array PAUSE_HELP = {
    HelpLine{6, 31, "Pause each screen?"},
    HelpLine{8, 5, "If you are going to watch the analysis, you can make the computer"},
    HelpLine{9, 5, "pause after every screen-full of data, and wait for you to press a"},
    HelpLine{10, 5, "key.  On the other hand, if you want the job to run unattended, or"},
    HelpLine{11, 5, "as quickly as possible, you would not want it to pause after each"},
    HelpLine{12, 5, "screen.  Enter 1 if you want it to pause, or 0 if not."},
};

// Field 10. With twelve lines it reaches row 21, the lowest row any table uses.
constexpr std::array MIN_CLUSTER_SIZE_HELP = {
    HelpLine{6, 25, "Minimum desired cluster size"},
    HelpLine{8, 5, "Sometimes, especially when there are many clusters, some can become"},
    HelpLine{9, 5, "very small.  This option lets you specify the smallest cluster size"},
    HelpLine{10, 5, "you will accept.  Solutions with smaller clusters will not be chosen"},
    HelpLine{11, 5, "unless all solutions contain smaller clusters."},
    HelpLine{13, 5, "This option can help avoid trivial solutions that may have high"},
    HelpLine{14, 5, "reproducibility but which you would never accept."},
    HelpLine{16, 5, "Using this option does not change how the clustering algorithm works,"},
    HelpLine{17, 5, "but merely causes the most reproducible solution to be selected from"},
    HelpLine{18, 5, "the subset of solutions that qualify."},
    HelpLine{20, 5, "You can turn this option off by entering a value of zero or one, or"},
    HelpLine{21, 5, "enter the number which is the smallest cluster size you would accept."},
};

// Field 11. The batch driver passes this value to report_page_break as the page length of the
// clusout report.
constexpr std::array LINES_PER_PAGE_HELP = {
    HelpLine{6, 29, "Lines per printer page"},
    HelpLine{8, 5, "This value controls the number of lines that will be sent to your"},
    HelpLine{9, 5, "printer before a `top of form' indicator is sent.  If your printer"},
    HelpLine{10, 5, "is set to use small characters and can handle more than 60 lines"},
    HelpLine{11, 5, "per page, enter the number of lines per page that you want."},
};

// Field 13. The batch driver records an outlier threshold for a section only when this value is
// non-zero.
constexpr std::array OUTLIER_DISTANCE_HELP = {
    HelpLine{6, 32, "Outlier distance"},
    HelpLine{8, 5, "This option lets you specify how far a respondent must be from"},
    HelpLine{9, 5, "the nearest cluster to be considered an `outlier' and not be included"},
    HelpLine{10, 5, "in any cluster.  The default of 3 means to treat a respondent as an"},
    HelpLine{11, 5, "outlier if he/she is more than 3 times as far from the nearest cluster"},
    HelpLine{12, 5, "as the average respondent.  A large value, such as 10, means to accept"},
    HelpLine{13, 5, "nearly everyone in a cluster.  A small value, such as 1, means to"},
    HelpLine{14, 5, "accept only respondents closer than the average.  We suggest using the"},
    HelpLine{15, 5, "default value of 3."},
    HelpLine{17, 5, "A value of zero means to turn the outlier option off and classify all"},
    HelpLine{18, 5, "respondents in clusters, no matter how dissimilar they may be."},
};

// The colour field (12) has no help of its own: F1 there opens the colour table.
std::span<const HelpLine> help_lines(std::int16_t topic) {
  // Labels 1 to 11 and 13 are the edit screen's field numbers k. Any other topic, 12 included,
  // yields an empty span, and show_help then draws only the heading and the prompt.
  switch (topic) {
    case HELP_MENU: return MENU_HELP;
    case HELP_RUN_NAME: return RUN_NAME_HELP;
    case 1: return RUN_NUMBER_HELP;
    case 2: return RESPONDENTS_HELP;
    case 3: return VARIABLES_HELP;
    case 4: return MIN_CLUSTERS_HELP;
    case 5: return MAX_CLUSTERS_HELP;
    case 6: return REPLICATIONS_HELP;
    case 7: return START_STRATEGY_HELP;
    case 8: return MAX_ITERATIONS_HELP;
    case 9: return PAUSE_HELP;
    case 10: return MIN_CLUSTER_SIZE_HELP;
    case 11: return LINES_PER_PAGE_HELP;
    case 13: return OUTLIER_DISTANCE_HELP;
    default: return {};
  }
}

}  // namespace

std::uint16_t show_help(std::int16_t topic) {
  clear_screen();
  // The cursor stays hidden; the run editor redraws its screen and sets its own cursor shape
  // afterwards.
  hide_cursor();
  print_at(3, 20, "Explanation of SET CONTROL VALUES Menu");
  for (const HelpLine& line : help_lines(topic)) print_at(line.row, line.blanks, line.text);
  print_at(SCREEN_ROWS - 1, 28, "Press any key to continue.");
  // The prompt row is painted reverse after its text is written.
  paint_rows(ATTRIBUTE_REVERSE, SCREEN_ROWS - 1, SCREEN_ROWS - 1);
  // Drops keys typed before the screen appeared, so they cannot close it unread.
  flush_keys();
  // The run editor ignores the returned key and redraws its own screen.
  return get_key();
}

}  // namespace korvan
