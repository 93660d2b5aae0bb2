/*
 * Answers questions about files through POSIX calls: whether an entry exists and of what kind,
 * where a link or the running program lies, and whether a file can still grow. The existence tests
 * share entry_status, which follows symbolic links, so a link whose target is gone counts as
 * absent. Those tests and delete_file trim trailing blanks from the name; read_link and
 * room_to_grow take it as given.
 */
#include "filesystem_tools.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "string_utils.h"
#include "units.h"

namespace filesystem_tools {

namespace {

// Status of the entry of the trimmed name; false when there is none.
bool entry_status(std::string_view name, struct stat& st) {
    const std::string n(stringutils::trim_trailing_blanks(name));
    return ::stat(n.c_str(), &st) == 0;
}

}  // namespace

bool file_exists(std::string_view name) {
    struct stat st {};
    return entry_status(name, st);
}

bool file_exists_not_folder(std::string_view name) {
    struct stat st {};
    return entry_status(name, st) && !S_ISDIR(st.st_mode);
}

bool regular_file_exists(std::string_view name) {
    struct stat st {};
    return entry_status(name, st) && S_ISREG(st.st_mode);
}

// Only the return value carries information: the twelve fields are set to 0 whether or not the
// entry exists.
int mystat(std::string_view name, std::array<int, 12>& status) {
    status.fill(0);
    return file_exists(name) ? 0 : ENOENT;
}

void delete_file(std::string_view name) {
    const std::string n(stringutils::trim_trailing_blanks(name));
    ::unlink(n.c_str());
}

std::optional<std::string> read_link(std::string_view link) {
    const std::string l(link);
    // A target that fills the whole buffer may have been cut: read it again
    // into a larger one.
    for (std::size_t size = 256; size <= (std::size_t{1} << 20); size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t n = ::readlink(l.c_str(), buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        // readlink neither ends the text with a zero nor reports a cut, so only a count below the
        // buffer size proves the target complete.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

void getexepath(std::string_view link, std::string& path) {
    const auto target = read_link(link);
    if (!target) {
        units::write_line(units::stderr_unit, "Error reading link");
        std::exit(1);
    }
    // The final "/" is kept: "/opt/app/run" gives "/opt/app/".
    const std::size_t last = target->rfind('/');
    path = last == std::string::npos ? std::string() : target->substr(0, last + 1);
}

void getexepath(std::string& path) { getexepath("/proc/self/exe", path); }

std::string current_directory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means the buffer is too small and is doubled; other errors give an empty string.
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

bool isabs(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Returns 0 or an errno code; the file must already exist, as its present size counts towards the
// limit.
int room_to_grow(std::string_view name, std::uintmax_t bytes) {
    const std::string path(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno;
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        size + bytes > static_cast<std::uintmax_t>(limit.rlim_cur))
        return EFBIG;
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return errno;
    const std::uintmax_t block = fs.f_frsize > 0 ? fs.f_frsize : fs.f_bsize;
    // Rounds up to whole blocks: with blocks of 4096, 5000 bytes need 2. f_bavail counts the
    // blocks open to ordinary users, without those reserved for root.
    if (block > 0 && static_cast<std::uintmax_t>(fs.f_bavail) < (bytes + block - 1) / block) return ENOSPC;
    return 0;
}

}  // namespace filesystem_tools
