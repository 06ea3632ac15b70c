// Standard error is shared by the progress bar, which redraws one line in place, and by
// messages and the -v trace, which must not be written into the middle of that line.
#pragma once

#include <string_view>

namespace qnftp {

// Redraws the status line (a terminal line without its line end).
void DrawStatusLine(std::string_view text);
// Ends the status line, if one is drawn, so that the next output starts on a line of its own.
void EndStatusLine();
// One full line on standard error, after ending any status line.
void PrintLine(std::string_view text);

}  // namespace qnftp
