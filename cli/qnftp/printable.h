// Text from a server on our terminal: control bytes would let the server retitle the window,
// clear it or move the cursor, so they are shown as escapes (ESC as \x1b).
#pragma once

#include <string>
#include <string_view>

namespace qnftp {

// Bytes below 0x20 and 0x7F as \xHH; everything else (UTF-8 included) as it is.
std::string Printable(std::string_view text);

}  // namespace qnftp
