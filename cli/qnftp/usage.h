// The --help and --version texts.
#pragma once

namespace qnftp {

void PrintHelp();
void PrintVersion();

}  // namespace qnftp
