// Run-time binding by name: a module is a table of exported names, looked up
// the way a dynamic library's entry points are. The socket layer is the
// built-in module "WSOCK32.DLL", local files are "FILES"; tests may put
// another table in their place.
#pragma once

#include <cstddef>

namespace platform {

struct ModuleExport {
    const char* name;
    void* proc;
};

struct Module {
    const char* name;
    const ModuleExport* exports;
    std::size_t count;
};

// Loads a module by name (case-insensitive); null when there is none.
const Module* LoadModule(const char* name);

// Loads a shared library by file name through the system's own search
// (dlopen), once; it stays loaded. An override of that name wins, as for
// LoadModule. Null when there is none.
const Module* LoadSharedModule(const char* fileName);

// The entry point of that name, or null when the module lacks it.
void* GetProcAddress(const Module* module, const char* name);

// Makes LoadModule return `replacement` for its name from now on (null
// restores the built-in module). For tests.
void OverrideModule(const char* name, const Module* replacement);

}  // namespace platform
