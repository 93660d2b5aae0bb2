// A cap on the memory a piece of code may take, for tests that a damaged
// count or length in a file does not make a reader reserve memory the file
// cannot fill. The code runs in a death-test child whose address space may
// grow by a set amount only; a larger reservation fails there.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace test_support {

// AddressSanitizer reserves its shadow memory up front and cannot run under
// an address-space cap; its own allocation limit (ASAN_OPTIONS
// max_allocation_size_mb) takes the place of the check there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_cap_works = false;
#else
constexpr bool address_cap_works = true;
#endif

// Lets the process's address space grow by at most extra_mb from now on.
inline void cap_address_space(std::size_t extra_mb) {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlim_t cap = now + static_cast<rlim_t>(extra_mb) * 1024 * 1024;
    const rlimit r{cap, cap};
    ::setrlimit(RLIMIT_AS, &r);
}

}  // namespace test_support
