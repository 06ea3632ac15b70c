// Modules on Windows: the built-in socket and file tables, and the system's
// own DLLs loaded by name with LoadLibrary (the security provider's and
// certificate functions, the trace component).
#include "platform/module.h"

#include <windows.h>

#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/winsock.h"

namespace platform {
namespace {

std::mutex g_lock;
std::vector<const Module*> g_overrides;

// A loaded DLL has no table here: its names are looked up with GetProcAddress.
struct SharedLibrary {
    std::string name;
    HMODULE handle;
    Module module;
};
std::list<SharedLibrary> g_libraries;  // stable addresses; never unloaded

// The system DLLs that LoadModule binds by name rather than from a table.
const char* const kSystemModules[] = {"SECUR32.DLL", "CRYPT32.DLL"};

const Module* Override(const char* name) {
    for (const Module* m : g_overrides)
        if (::_stricmp(m->name, name) == 0) return m;
    return nullptr;
}

HMODULE HandleOf(const Module* module) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const SharedLibrary& lib : g_libraries)
        if (&lib.module == module) return lib.handle;
    return nullptr;
}

const Module* BuiltIn(const char* name) {
    static const Module sockets = ws::SocketModule();
    static const Module localFiles = files::FileModule();
    if (::_stricmp(name, sockets.name) == 0) return &sockets;
    if (::_stricmp(name, localFiles.name) == 0) return &localFiles;
    return nullptr;
}

// Loads under g_lock.
const Module* LoadLibraryLocked(const char* fileName) {
    for (const SharedLibrary& lib : g_libraries)
        if (::_stricmp(lib.name.c_str(), fileName) == 0) return &lib.module;
    HMODULE handle = ::LoadLibraryA(fileName);
    if (handle == nullptr) return nullptr;
    SharedLibrary& lib = g_libraries.emplace_back(SharedLibrary{fileName, handle, {}});
    lib.module = Module{lib.name.c_str(), nullptr, 0};
    return &lib.module;
}

}  // namespace

const Module* LoadModule(const char* name) {
    if (name == nullptr) return nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (const Module* m = Override(name)) return m;
        for (const char* system : kSystemModules)
            if (::_stricmp(name, system) == 0) return LoadLibraryLocked(name);
    }
    return BuiltIn(name);
}

const Module* LoadSharedModule(const char* fileName) {
    if (fileName == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    if (const Module* m = Override(fileName)) return m;
    return LoadLibraryLocked(fileName);
}

void* GetProcAddress(const Module* module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    if (module->exports == nullptr) {
        HMODULE handle = HandleOf(module);
        return handle != nullptr ? reinterpret_cast<void*>(::GetProcAddress(handle, name))
                                 : nullptr;
    }
    for (std::size_t i = 0; i < module->count; ++i)
        if (std::strcmp(module->exports[i].name, name) == 0) return module->exports[i].proc;
    return nullptr;
}

void OverrideModule(const char* name, const Module* replacement) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto it = g_overrides.begin(); it != g_overrides.end(); ++it) {
        if (::_stricmp((*it)->name, name) == 0) {
            g_overrides.erase(it);
            break;
        }
    }
    if (replacement != nullptr) g_overrides.push_back(replacement);
}

}  // namespace platform
