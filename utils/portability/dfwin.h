// Thin layer over the platform's dynamic loader.
#pragma once

#include <cstdint>

namespace dfwin {

// dlopen of the zero-terminated file name with lazy binding; 0 on failure.
std::intptr_t loadlibrary(const char* name);
// Address of the zero-terminated procedure name defined by the library itself
// (not by a library it depends on); 0 when absent.
std::intptr_t getprocaddress(std::intptr_t handle, const char* name);
// dlclose; true when the loader reports success. Handle 0 is refused.
bool freelibrary(std::intptr_t handle);

}  // namespace dfwin
