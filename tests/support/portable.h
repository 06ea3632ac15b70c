// What the tests need from the system beyond the C++ library, the same on Linux and on
// Windows: fresh directories, environment variables, the process id.
#pragma once

#include <string>

namespace qnf::test {

// A new directory under the temporary directory (/tmp on Linux), its name starting with
// `prefix`; empty on failure.
std::string MakeTempDirectory(const std::string& prefix);
// Sets `name`, or removes it when `value` is null.
void SetEnvironment(const char* name, const char* value);
int ProcessId();

}  // namespace qnf::test
