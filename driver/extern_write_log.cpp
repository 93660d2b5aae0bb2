#include "extern_write_log.h"

#include <string>

#include "utils/io/logging.h"
#include "utils/utils/string_utils.h"

namespace {

// A C text as a text of `width` characters (up to its first NUL, at most
// `width` of them, the rest blank).
std::string c_text(const char* s, std::size_t width) {
    if (s == nullptr) return std::string(width, ' ');
    return stringutils::cstring2text(s, width);
}

// Source name of the last call, kept between calls.
std::string source_name(50, ' ');

}  // namespace

extern "C" void extern_write_log(const char* message, const std::int32_t* length, const char* source,
                                 const std::int8_t* error, const std::int8_t* warning) {
    const std::int32_t n = length != nullptr ? *length : 0;
    const std::string text = c_text(message, n > 0 ? static_cast<std::size_t>(n) : 0);
    const bool err = error != nullptr && (*error & 1) != 0;
    const bool warn = warning != nullptr && (*warning & 1) != 0;
    source_name = c_text(source, 50);
    logging::main_write_log(text, err, warn, source_name);
}
