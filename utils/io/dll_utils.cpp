/*
 * Turns a library name from the input into a loaded handle and looks up procedures in it. The name
 * is cut to a base name, combined with a fixed list of directory prefixes and offered to the
 * loader until one candidate loads; that library is then asked for its version through the same
 * symbol look-up that callers use. Handles and addresses are plain integers with 0 meaning
 * failure, and a severity argument decides whether a failure is only logged or ends the process.
 * No state is kept here, so the caller holds the handle until it passes it to closedll.
 */
#include "dll_utils.h"

#include <array>
#include <cstdlib>

#include "dfwin.h"
#include "filesystem_tools.h"
#include "logging.h"
#include "path_utils.h"
#include "string_utils.h"

namespace dll_utils {

namespace {

// Endings a library name may carry, tested in this order; the last one is
// also the ending of every candidate.
const std::array<std::string_view, 3> ext = {"_64.dll", ".dll", ".so"};

// Length of the version text a library reports through get_version.
constexpr std::size_t version_length = 255;

// Name without trailing blanks and without a final zero byte.
std::string clean_name(std::string_view name) {
    // Blanks are trimmed on both sides of the zero byte: "foo \0 " becomes "foo". Only one zero
    // byte is removed.
    std::string_view n = stringutils::trim_trailing_blanks(name);
    if (!n.empty() && n.back() == '\0') n = stringutils::trim_trailing_blanks(n.substr(0, n.size() - 1));
    return std::string(n);
}

bool ends_with(std::string_view s, std::string_view end) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// Version of a loaded library, "unknown" when it offers no get_version.
std::string library_version(std::intptr_t handle) {
    // Severity 0, since a library without get_version is still usable and must not raise a
    // warning.
    const std::intptr_t proc = loadsymbol1(handle, "get_version", 0);
    if (proc == 0) return "unknown";
    // The library does not know the size of the buffer: give it ample room
    // beyond the 255 characters that are read back.
    std::string buffer(4096, ' ');
    // A library may write its text without a zero byte; the blanks already in the buffer then
    // follow it and are trimmed off.
    reinterpret_cast<void (*)(char*)>(proc)(buffer.data());
    return std::string(stringutils::trim_trailing_blanks(stringutils::cstring2text(buffer.c_str(), version_length)));
}

}  // namespace

std::string library_base_name(std::string_view name) {
    std::string base = clean_name(name);
    const std::string lower = stringutils::string2lowercase(base);
    // The longer ending has to be tested before ".dll": "Foo_64.DLL" gives "Foo", whereas ".dll"
    // first would leave "Foo_64". The break limits the removal to one ending.
    for (std::string_view e : ext)
        if (ends_with(lower, e)) {
            base.resize(base.size() - e.size());
            break;
        }
    return base;
}

std::vector<std::string> search_prefixes(std::string_view base_name) {
    if (filesystem_tools::isabs(base_name)) return {""};
    // Callers append the base name directly, so each non-empty prefix has to bring its own final
    // slash.
    std::vector<std::string> prefixes = {"", filesystem_tools::current_directory() + "/"};
    if (const char* appimage = std::getenv("APPIMAGE")) {
        const std::string_view value = stringutils::trim_trailing_blanks(appimage);
        if (!value.empty()) {
            const std::size_t last = value.rfind('/');
            // "/opt/app/x.AppImage" gives "/opt/app/"; a value without a slash gives the empty
            // prefix once more.
            prefixes.emplace_back(last == std::string_view::npos ? std::string() : std::string(value.substr(0, last + 1)));
        }
    }
    std::string exe;
    filesystem_tools::getexepath(exe);
    prefixes.push_back(exe);
    return prefixes;
}

// loaddll1 builds the same names itself in its first pass, so a change to the pattern has to be
// made in both.
std::vector<std::string> first_pass_candidates(std::string_view name) {
    const std::string base = library_base_name(name);
    std::vector<std::string> candidates;
    for (const auto& prefix : search_prefixes(base)) candidates.push_back(prefix + base + ".so");
    return candidates;
}

std::intptr_t loaddll1(std::string_view name, int severity) {
    const std::string base = library_base_name(name);
    const std::vector<std::string> prefixes = search_prefixes(base);
    // The exact spelling is tried in all directories before any case-insensitive look-up, so an
    // exact match in the last directory wins over a case variant in the first.
    for (int pass = 1; pass <= 2; ++pass) {
        for (const auto& prefix : prefixes) {
            std::string candidate = prefix + base + ".so";
            if (pass == 2) {
                std::string fixed = path_utils::fix_path(prefix, base + ".so");
                if (fixed == candidate) continue;  // tried in the first pass
                candidate = std::move(fixed);
            }
            const std::intptr_t handle = dfwin::loadlibrary(candidate.c_str());
            if (handle == 0) {
                // The file check only chooses the wording after the loader has refused; it never
                // prevents an attempt.
                logging::log_info_c((filesystem_tools::file_exists(candidate) ? "DLL loading failed: "
                                                                               : "DLL does not exist: ") +
                                    candidate);
                continue;
            }
            logging::log_info_c("DLL loaded with success " + candidate);
            const std::string version = library_version(handle);
            logging::log_info_c("Using " + candidate + ", version: " + version);
            return handle;
        }
    }
    // With severity 2 log_error_c does not return, so callers see 0 only for the other severities.
    if (severity == 1)
        logging::log_warning_c("DLL load failed with warning");
    else if (severity == 2)
        logging::log_error_c("DLL load failed with error");
    return 0;
}

std::intptr_t loaddll2(std::string_view name) { return loaddll1(name, 1); }

// Severities other than 0 and 1 end the process here, while loaddll1 does so only for 2.
std::intptr_t loadsymbol1(std::intptr_t handle, std::string_view name, int severity) {
    const std::string symbol = clean_name(name);
    const std::intptr_t address = dfwin::getprocaddress(handle, symbol.c_str());
    if (address != 0) return address;
    const std::string message = "Symbol not found in dll: " + symbol;
    if (severity == 0)
        logging::log_info_c(message);
    else if (severity == 1)
        logging::log_warning_c(message);
    else
        logging::log_error_c(message);
    return 0;
}

std::intptr_t loadsymbol2(std::intptr_t handle, std::string_view name) { return loadsymbol1(handle, name, 1); }

void closedll(std::intptr_t handle) { dfwin::freelibrary(handle); }

}  // namespace dll_utils
