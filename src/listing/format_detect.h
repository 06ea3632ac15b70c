// Recognising a listing's layout from the first token of a line.
#pragma once

#include <string_view>

#include "qnfcli32.h"

namespace qnf {

// The directory format the first token shows, helped by the server type;
// FTP_DIRECTORY_AUTO when no layout claims it.
DWORD DetectDirectoryFormat(int serverType, std::string_view firstToken);

}  // namespace qnf
