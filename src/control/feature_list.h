// The server's answer to FEAT, kept as text: one feature a line.
#pragma once

#include <string>
#include <string_view>

namespace qnf {

// The features of a FEAT reply's text as the reply reader keeps it (the lines
// of a multi-line reply separated by LF, white space runs made one blank):
// every line between the first and the last, trimmed, each ending in LF.
// Empty for a one-line reply.
std::string FeatureLines(std::string_view replyText);

// Whether a feature line's first word is `word`, in any case ("MLST" is
// listed by "MLST type*;size*;").
bool ListsFeature(std::string_view lines, std::string_view word);

}  // namespace qnf
