// The report viewer: a list of the folder's reports, newest first, and a full-screen pager for
// one of them. Esc (or q in the pager) goes back to where the user came from.
#pragma once

#include <string>

namespace korvan {

// The list of reports; Enter opens the chosen one in the pager. Returns on Esc.
void view_reports();

// The pager on one report file, showing its newest report; returns on Esc or q. False when the
// file cannot be read, which the caller says.
bool view_report_file(const std::string& name);

}  // namespace korvan
