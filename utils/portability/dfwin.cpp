#include "dfwin.h"

#include <dlfcn.h>
#include <link.h>

namespace dfwin {

std::intptr_t loadlibrary(const char* name) { return reinterpret_cast<std::intptr_t>(dlopen(name, RTLD_LAZY)); }

std::intptr_t getprocaddress(std::intptr_t handle, const char* name) {
    void* library = reinterpret_cast<void*>(handle);
    void* address = dlsym(library, name);
    if (address == nullptr) return 0;
    // dlsym also searches the libraries this one depends on: a procedure the
    // user library does not define itself ("exit", say) would be taken from
    // the C library. Only the library's own procedures count.
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info{};
    if (dlinfo(library, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(address, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP) == 0 || found != own)
        return 0;
    return reinterpret_cast<std::intptr_t>(address);
}

bool freelibrary(std::intptr_t handle) {
    if (handle == 0) return false;
    return dlclose(reinterpret_cast<void*>(handle)) == 0;
}

}  // namespace dfwin
