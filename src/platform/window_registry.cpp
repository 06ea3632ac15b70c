#include "platform/window_registry.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace platform::win {
namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
    // Starts away from zero so that no handle looks like a small integer.
    std::uintptr_t next = 0x10000;
};

// Never destroyed: threads may still exit, and drop their windows, while
// static objects are being torn down.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

std::uintptr_t Key(QNFHWND handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

std::shared_ptr<Window> AddWindow(QNFWNDPROC proc, void* userData, std::shared_ptr<Queue> queue) {
    try {
        auto window = std::make_shared<Window>();
        window->owner = CurrentThreadId();
        window->queue = std::move(queue);
        window->userData = userData;
        window->proc.store(proc);
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        std::uintptr_t key = r.next++;
        window->handle = reinterpret_cast<QNFHWND>(key);
        r.windows.emplace(key, window);
        return window;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<Window> LookUpWindow(QNFHWND handle) {
    if (handle == nullptr) return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.windows.find(Key(handle));
    return it == r.windows.end() ? nullptr : it->second;
}

void RemoveWindow(QNFHWND handle) {
    std::shared_ptr<Window> dropped;  // released after the lock
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.windows.find(Key(handle));
    if (it == r.windows.end()) return;
    dropped = std::move(it->second);
    r.windows.erase(it);
}

void RemoveThreadWindows(ThreadId owner) {
    std::vector<std::shared_ptr<Window>> dropped;
    Registry& r = TheRegistry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        for (auto it = r.windows.begin(); it != r.windows.end();) {
            if (it->second->owner == owner) {
                it->second->state.store(kFinal);
                dropped.push_back(std::move(it->second));
                it = r.windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Dropping the last references frees the windows and may free the queue,
    // which must not happen under the registry lock.
    dropped.clear();
}

}  // namespace platform::win
