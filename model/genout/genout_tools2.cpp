/*
 * Hands out file unit numbers, splits file names and makes the folders an output file needs.
 * Folder creation normalises the path with the text replacement, then walks it from the outermost
 * level inwards, because a folder can only be made once its parent exists. The unit counter is the
 * only state kept between calls.
 */
#include "model/genout/genout_tools2.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/string_utils.h"

namespace genout_tools2 {

int last_unit = 8765;

namespace {

// The error_code overload makes a failed lookup return false instead of throwing.
bool is_folder(const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p.empty() ? std::string(".") : p, ec);
}

// The folder a prefix stands for, for messages: absolute and without its
// trailing "/".
std::string folder_name(const std::string& prefix) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(prefix.empty() ? std::string(".") : prefix, ec);
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

void getfreeunit(int& unit) {
    // Storing the result at once makes two calls in a row differ even when the first unit has not
    // been opened yet.
    int candidate = last_unit + 1;
    while (candidate <= 2000000000 && units::is_open(candidate)) ++candidate;
    last_unit = candidate;
    unit = candidate;
}

std::string get_path(std::string_view filename) {
    const std::string name(stringutils::trim_trailing_blanks(filename));
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return std::string();
    // "res/run1/a.dat" gives "res/run1/".
    return name.substr(0, slash + 1);
}

void create_dirs_of_model_path(std::string_view path_in) {
    std::string path(stringutils::trim_trailing_blanks(path_in));

    // Folders are made below this prefix of the current folder ("" is the
    // current folder itself, "../" its parent); the process's current folder
    // is never changed.
    std::string base;
    if (path.rfind("../", 0) == 0) {
        base = "../";
        path = path.substr(3);
    }
    path = replacestr(path, "\\", "/");
    if (path.rfind("./", 0) == 0) path = path.substr(2);

    const std::size_t last_slash = path.rfind('/');
    if (last_slash == std::string::npos) return;
    // For "res/run1/out.dat" this is "res/run1": the loop makes "res/", and "run1", which has no
    // slash after it, is left for the code below the loop.
    const std::string folder = path.substr(0, last_slash);
    if (folder.empty()) return;  // a file in the root folder: nothing to make

    // Components: text up to and including the next "/"; a leading "/" is a
    // component of its own. The last component has no "/".
    std::string prefix = base;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = folder.find('/', start);
        if (slash == std::string::npos) break;
        const std::string component = folder.substr(start, slash - start + 1);
        start = slash + 1;

        logging::log_info_c("Creating file folder " + component);
        const std::string target = prefix + component;
        if (!is_folder(target)) {
            if (::mkdir(target.c_str(), 0777) == 0) {
                logging::log_info_c("Folder \"" + component + "\" created.");
            } else {
                // Saved first, since building and logging the message may change errno.
                const int err = errno;
                if (err == EACCES) {
                    logging::log_error_c("Folder creation of '" + component + "' failed. Permission denied");
                } else if (err == EEXIST) {
                    // Something of this name exists but was no folder when tested above, so the
                    // test below decides whether the walk can use it.
                    logging::log_info_c("'" + component + "' already exists");
                } else {
                    logging::log_error_ci("Folder creation of '" + component + "' failed. Error: ", err);
                }
            }
        }
        if (!is_folder(target))
            logging::log_error_c("Not able to create or enter subfolder: " + folder_name(prefix) + "/" + component);
        // The prefix grows by one level each round, so the next folder is made inside this one.
        prefix = target;
    }

    const std::string last = folder.substr(start);
    logging::log_info_c("Creating file folder " + last);
    ::mkdir((prefix + last).c_str(), 0777);  // an existing folder is fine
    logging::log_info_c("Created folder: '" + last + "'");
}

std::string replacestr(std::string_view text, std::string_view search, std::string_view replacement) {
    if (text.empty()) return std::string();
    // An empty search text would match at every position without moving on, and the loop would
    // never end.
    if (search.empty()) return std::string(text);
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(search, from);
        if (at == std::string_view::npos) {
            out.append(text.substr(from));
            return out;
        }
        out.append(text.substr(from, at - from));
        out.append(replacement);
        // Resuming behind the match leaves inserted text unsearched: "aa" to "b" turns "aaa" into
        // "ba".
        from = at + search.size();
    }
}

}  // namespace genout_tools2
