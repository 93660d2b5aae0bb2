#include "path_utils.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

#include "filesystem_tools.h"
#include "logging.h"
#include "string_utils.h"

namespace path_utils {

namespace {

using stringutils::trim_trailing_blanks;

// The entry `name` of the directory `dir`, as the look-up reports it.
std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

bool has_kind(const std::string& path, bool is_directory) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    return is_directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

// The entry of `dir` whose name equals `name` without regard to the case of
// the 26 letters. A name written exactly as on disk wins; among several
// entries that differ only in case the first in byte order is taken, so the
// answer does not depend on the order in which the directory lists them.
std::optional<std::string> scan_directory(const std::string& dir, std::string_view name, bool is_directory) {
    const std::string wanted = stringutils::string2lowercase(name);
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "/" : dir.c_str()), &::closedir);
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view entry(e->d_name);
        if (entry == "." || entry == "..") continue;
        if (entry.size() != wanted.size() || stringutils::string2lowercase(entry) != wanted) continue;
        if (!has_kind(join(dir, entry), is_directory)) continue;
        if (entry == name) return std::string(entry);
        if (!best || entry < *best) best = std::string(entry);
    }
    return best;
}

}  // namespace

std::string fix_path(std::string_view prefix, std::string_view path) {
    std::string p = stringutils::replace(prefix, "\\", "/");
    if (!p.empty() && p.back() != '/') p += '/';
    const std::string q = stringutils::replace(path, "\\", "/");
    return get_case_sensitive_path(p, q);
}

std::string get_case_sensitive_path(std::string_view prefix_path, std::string_view path) {
    const std::string_view prefix = trim_trailing_blanks(prefix_path);
    const std::string_view name = trim_trailing_blanks(path);
    const std::string joined = std::string(prefix) + std::string(name);
    // An empty name names no file, not the folder it would be looked up in.
    if (name.empty() || filesystem_tools::file_exists(joined)) return joined;

    const int n = stringutils::count_char(name, "/");
    const farray<std::string, 1> components = stringutils::split(name, "/", n);

    std::string r;
    if (prefix.empty())
        r = filesystem_tools::isabs(name) ? "" : ".";
    else
        r = std::string(prefix.back() == '/' ? prefix.substr(0, prefix.size() - 1) : prefix);

    std::string found;
    int error = 0;
    for (int i = 1; i <= n; ++i) {
        if (trim_trailing_blanks(components(i)) == ".") continue;
        get_case_sensitive_name(r, components(i), true, found, error);
        if (error != 0) return joined;
        r = std::string(trim_trailing_blanks(found));
    }
    get_case_sensitive_name(r, components(n + 1), false, found, error);
    r = std::string(trim_trailing_blanks(found));

    if (filesystem_tools::file_exists(r) && r != joined && r != "./" + joined) {
        const std::string shown = r.compare(0, prefix.size(), prefix) == 0 ? r.substr(prefix.size()) : r;
        logging::log_warning_c("Used 'find' iteratively to find '" + std::string(name) + "' in '" +
                               std::string(prefix) + "'" + "\n" + "Correct (case sensitive) filename is '" + shown +
                               "'. Please fix the input to avoid this warning and the potential resource demanding "
                               "use of find");
    }
    return r;
}

void get_case_sensitive_name(std::string_view path, std::string_view name, bool is_directory,
                             std::string& case_sensitive_name, int& error) {
    const std::string dir(trim_trailing_blanks(path));
    const std::string_view wanted = trim_trailing_blanks(name);
    case_sensitive_name.clear();
    error = 0;
    if (dir.empty() && wanted.empty()) {
        case_sensitive_name = "/";  // the root, first component of an absolute path
        return;
    }
    if (wanted == ".") {
        case_sensitive_name = dir;
        return;
    }
    if (wanted == "..") {
        case_sensitive_name = dir + "/..";
        return;
    }
    case_sensitive_name = dir + "/" + std::string(wanted);
    logging::log_info_c("find " + dir + " -maxdepth 1 -type " + (is_directory ? "d" : "f") + " -iname '" +
                        std::string(wanted) + "'");
    const auto entry = wanted.empty() ? std::nullopt : scan_directory(dir, wanted, is_directory);
    if (!entry) {
        error = 1;
        return;
    }
    case_sensitive_name = join(dir, *entry);
}

std::string get_path(std::string_view path) {
    const std::string_view p = trim_trailing_blanks(path);
    const std::size_t last = p.rfind('/');
    return last == std::string_view::npos ? std::string() : std::string(p.substr(0, last + 1));
}

void create_dirs_of_system_path(std::string_view path) {
    // The levels of the directory part, relative to the folder they are made
    // in: the current directory for a path beneath it or a relative path, the
    // root for any other full path.
    const std::string here = filesystem_tools::current_directory();
    const std::string dir = get_path(path);
    std::string current = here.empty() ? std::string(".") : here;
    std::string_view levels = dir;
    if (filesystem_tools::isabs(dir)) {
        if (!here.empty() && here != "/" && dir.compare(0, here.size() + 1, here + "/") == 0) {
            levels.remove_prefix(here.size() + 1);
        } else {
            current.clear();
            levels.remove_prefix(1);
        }
    }
    if (!levels.empty() && levels.back() == '/') levels.remove_suffix(1);

    // Every level but the last is announced, made when missing and entered;
    // one that cannot be entered ends the run.
    for (std::size_t k = levels.find('/'); k != std::string_view::npos; k = levels.find('/')) {
        const std::string level(levels.substr(0, k));
        levels.remove_prefix(k + 1);
        if (level.empty() || level == ".") continue;
        const std::string made = current + "/" + level;
        if (level != "..") {
            logging::log_info_c("Creating file folder " + level + "/");
            ::mkdir(made.c_str(), 0777);
            if (!has_kind(made, true)) logging::log_error_c("Not able to create or enter subfolder: " + made + "/");
        }
        current = made;
    }
    // The last level is made without a message; a failure is left to the
    // writer that opens a file in it.
    if (!levels.empty() && levels != "." && levels != "..") ::mkdir((current + "/" + std::string(levels)).c_str(), 0777);
}

std::size_t last_dot_of_file_name(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string_view::npos) return 0;
    if (slash != std::string_view::npos && dot < slash) return 0;
    return dot + 1;
}

std::string stem_of(std::string_view path) {
    const std::string_view p = stringutils::trim_blanks(path);
    const std::size_t pos = last_dot_of_file_name(p);
    return std::string(pos == 0 ? p : p.substr(0, pos - 1));
}

std::string extension_of(std::string_view path, std::size_t width) {
    const std::string_view p = stringutils::trim_blanks(path);
    const std::size_t pos = last_dot_of_file_name(p);
    if (pos == 0) return {};
    return std::string(stringutils::trim_blanks(p.substr(pos, width)));
}

}  // namespace path_utils
