// EBCDIC translation of TYPE E transfers. Line ends are handled apart from
// the tables: the single EBCDIC byte 0x17 stands for CR LF.
#pragma once

namespace qnf {

constexpr unsigned char kEbcdicLineEnd = 0x17;

extern const unsigned char kAsciiToEbcdic[256];
extern const unsigned char kEbcdicToAscii[256];

}  // namespace qnf
