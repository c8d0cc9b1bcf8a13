// clusprep's full-screen form, the road of the main menu's option 3: the export's file name, the
// run number, the respondent column and the preprocessing options, then the column picker, then
// a summary of what was written.
#pragma once

namespace korvan {

// Runs the form until the files are written or the user leaves; ends the program either way.
[[noreturn]] void prepare_data_form();

}  // namespace korvan
