/*
 * Tests and copies text byte by byte, with the plain blank as padding; only the trims whose names
 * mention tabs also strip tabs. The trims return views of the caller's text, while case
 * conversion, replacement and splitting build new strings. Replacement, counting and splitting
 * take their character arguments as texts and use just the first character, and they share one
 * trailing-blank trim.
 */
#include "string_utils.h"

namespace stringutils {

namespace {

// An empty text counts as a blank, so replace with an empty new_value turns matches into blanks
// instead of deleting them.
char first_char(std::string_view s) { return s.empty() ? ' ' : s.front(); }

bool blank_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::size_t trimmed_length(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return n;
}

std::string_view trim_trailing_blanks(std::string_view s) { return s.substr(0, trimmed_length(s)); }

std::string_view trim_trailing_blanks_and_tabs(std::string_view s) {
    while (!s.empty() && blank_or_tab(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trim_blanks(std::string_view s) {
    const std::size_t b = s.find_first_not_of(' ');
    // An all-blank text must leave here: substr throws when its start is npos.
    if (b == std::string_view::npos) return s.substr(0, 0);
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string_view trim_blanks_and_tabs(std::string_view s) {
    while (!s.empty() && blank_or_tab(s.front())) s.remove_prefix(1);
    return trim_trailing_blanks_and_tabs(s);
}

void cstring2text(const char* s_c, std::string& s) {
    const std::size_t n = s.size();
    std::size_t k = 0;
    if (s_c != nullptr)
        while (k < n && s_c[k] != '\0') {
            s[k] = s_c[k];
            ++k;
        }
    // A null s_c leaves k at 0, so the whole text becomes blanks.
    for (std::size_t i = k; i < n; ++i) s[i] = ' ';
}

std::string cstring2text(const char* s_c, std::size_t n) {
    std::string s(n, ' ');
    cstring2text(s_c, s);
    return s;
}

void text2cstring(std::string_view s_f, char* s_c, int* count) {
    std::size_t k = 0;
    while (k < s_f.size() && s_f[k] != '\0') {
        s_c[k] = s_f[k];
        ++k;
    }
    if (count != nullptr) *count = static_cast<int>(k);
}

std::string string2uppercase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string string2lowercase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string replace(std::string_view str, std::string_view old_value, std::string_view new_value) {
    const char o = first_char(old_value);
    const char n = first_char(new_value);
    // Trimming comes first, so padding is never replaced, but a blank put in for a final character
    // stays: "ab," with "," to " " gives "ab ".
    std::string out(trim_trailing_blanks(str));
    for (char& c : out)
        if (c == o) c = n;
    return out;
}

int count_char(std::string_view str, std::string_view ch) {
    const char c = first_char(ch);
    int count = 0;
    for (char x : trim_trailing_blanks(str))
        if (x == c) ++count;
    return count;
}

farray<std::string, 1> split(std::string_view str, std::string_view split_value, int n) {
    const char sep_char = first_char(split_value);
    farray<std::string, 1> words;
    words.allocate(n + 1);
    std::size_t pos = 0;  // 0-based start of the next word
    for (int k = 1; k <= n; ++k) {
        const std::size_t sep = pos <= str.size() ? str.find(sep_char, pos) : std::string_view::npos;
        // Keeping pos leaves the remainder for the last word: "a,b" with n = 3 gives "a", "", "",
        // "b".
        if (sep == std::string_view::npos) continue;  // no further separator: empty word, pos stays
        words(k) = std::string(str.substr(pos, sep - pos));
        pos = sep + 1;
    }
    words(n + 1) = pos <= str.size() ? std::string(trim_trailing_blanks(str.substr(pos))) : std::string();
    return words;
}

}  // namespace stringutils
