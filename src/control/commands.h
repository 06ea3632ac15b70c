// Helpers shared by the login, file-system and query commands.
#pragma once

#include <cstddef>

#include "qnfcli32.h"

namespace qnf {

// Sends `command` with `argument`, which must be neither null nor empty
// (ERROR_FTP_PARAMETER, nothing sent). Returns the reply code or FTP_ERROR.
INT CommandWithArgument(HCLIENT hClient, const char* command, const char* argument);

// The path of a 257 reply's text, copied into out (capacity bytes, always
// terminated): the quoted name with each doubled quote made single. A text
// that does not begin with a quote gives its first word.
void ExtractDirectoryPath(const char* replyText, char* out, std::size_t capacity);

// The FTP_SERVER_* type named in an upper-cased SYST reply text, and the
// options that type adds (FTP_SERVER_UNKNOWN and none when no word matches).
int ServerTypeFromText(const char* upperText, DWORD* optionsAdded);

}  // namespace qnf
