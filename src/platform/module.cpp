/*
 * Resolves module names to modules, and entry names to pointers. An override registered through
 * OverrideModule is tried first; after that LoadModule turns to the built-in tables and
 * LoadSharedModule to libraries opened with dlopen. GetProcAddress serves both kinds and tells a
 * shared library by its null export table.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/security_provider.h"
#include "platform/winsock.h"

namespace platform {
namespace {

// Guards g_overrides and g_libraries. It is not re-entrant: Override expects the caller to hold
// it, while HandleOf takes it itself.
std::mutex g_lock;
// Holds the callers' pointers, not copies, so a replacement must outlive its registration.
std::vector<const Module*> g_overrides;

// A shared library has no export table: its names are looked up with dlsym.
struct SharedLibrary {
    std::string name;
    void* handle;
    Module module;
};
std::list<SharedLibrary> g_libraries;  // stable addresses; never unloaded

const Module* Override(const char* name) {
    for (const Module* m : g_overrides)
        if (strcasecmp(m->name, name) == 0) return m;
    return nullptr;
}

void* HandleOf(const Module* module) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const SharedLibrary& lib : g_libraries)
        if (&lib.module == module) return lib.handle;
    return nullptr;
}

const Module* BuiltIn(const char* name) {
    // Built on the first call and kept for the process, so the pointers returned below stay valid.
    static const Module sockets = ws::SocketModule();
    static const Module provider = security::SecurityModule();
    static const Module certificates = security::CertificateModule();
    static const Module localFiles = files::FileModule();
    if (strcasecmp(name, sockets.name) == 0) return &sockets;
    if (strcasecmp(name, provider.name) == 0) return &provider;
    if (strcasecmp(name, certificates.name) == 0) return &certificates;
    if (strcasecmp(name, localFiles.name) == 0) return &localFiles;
    return nullptr;
}

}  // namespace

const Module* LoadModule(const char* name) {
    if (name == nullptr) return nullptr;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (const Module* m = Override(name)) return m;
    }
    return BuiltIn(name);
}

const Module* LoadSharedModule(const char* fileName) {
    if (fileName == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    if (const Module* m = Override(fileName)) return m;
    for (const SharedLibrary& lib : g_libraries)
        if (lib.name == fileName) return &lib.module;
    // RTLD_NOW makes a library with unresolved symbols fail here and not at a later call;
    // RTLD_LOCAL keeps its symbols from serving other libraries.
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    // The entry goes into the list first and gets its module afterwards, because module.name must
    // point at the string in its final place; moving a short string can move its characters.
    SharedLibrary& lib = g_libraries.emplace_back(SharedLibrary{fileName, handle, {}});
    lib.module = Module{lib.name.c_str(), nullptr, 0};
    return &lib.module;
}

void* GetProcAddress(const Module* module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    if (module->exports == nullptr) {
        void* handle = HandleOf(module);
        return handle != nullptr ? ::dlsym(handle, name) : nullptr;
    }
    for (std::size_t i = 0; i < module->count; ++i)
        if (std::strcmp(module->exports[i].name, name) == 0) return module->exports[i].proc;
    return nullptr;
}

void OverrideModule(const char* name, const Module* replacement) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Dropping the old entry first keeps at most one override per name. Lookup goes by the
    // replacement's own name field, so that must be the name it stands in for.
    for (auto it = g_overrides.begin(); it != g_overrides.end(); ++it) {
        if (strcasecmp((*it)->name, name) == 0) {
            g_overrides.erase(it);
            break;
        }
    }
    if (replacement != nullptr) g_overrides.push_back(replacement);
}

}  // namespace platform
