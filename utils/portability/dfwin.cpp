#include "dfwin.h"

#include <dlfcn.h>

namespace dfwin {

std::intptr_t loadlibrary(const char* name) { return reinterpret_cast<std::intptr_t>(dlopen(name, RTLD_LAZY)); }

std::intptr_t getprocaddress(std::intptr_t handle, const char* name) {
    return reinterpret_cast<std::intptr_t>(dlsym(reinterpret_cast<void*>(handle), name));
}

bool freelibrary(std::intptr_t handle) {
    if (handle == 0) return false;
    return dlclose(reinterpret_cast<void*>(handle)) == 0;
}

}  // namespace dfwin
