// Damage done to a case's files.
#include "tests/fuzz_program/program_mutations.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <vector>

namespace program_fuzz {

namespace {

// A newline at the end of the text adds no empty last line, while a last line without one still
// counts: "a\n\nb" gives "a", "" and "b". An empty text gives no lines at all, which callers meet
// as an empty vector.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t e = text.find('\n', at);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(at, e - at));
        at = e + 1;
    }
    return out;
}

// Ends each line with a newline, the last one too, so splitting and joining a text whose last line
// lacks one adds it. No lines give an empty text.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    return t;
}

// Word positions (start, length) of a line, up to `end`.
std::vector<std::pair<std::size_t, std::size_t>> words(const std::string& l, std::size_t end) {
    std::vector<std::pair<std::size_t, std::size_t>> w;
    // The clamp lets callers pass any end, past the line too. A word that runs across the end is
    // cut there: "nsec 37;" with end 7 gives (0, 4) and (5, 2), so replacing the second leaves the
    // semicolon in place.
    end = std::min(end, l.size());
    std::size_t k = 0;
    while (k < end) {
        while (k < end && std::isspace(static_cast<unsigned char>(l[k]))) ++k;
        if (k >= end) break;
        const std::size_t b = k;
        while (k < end && !std::isspace(static_cast<unsigned char>(l[k]))) ++k;
        w.emplace_back(b, k - b);
    }
    return w;
}

// The part of a model line before its comment.
std::size_t code_end(const std::string& l) { return std::min(l.find(';'), l.size()); }

bool is_number(const std::string& w) {
    // The test of the first character keeps out words that strtod would take as numbers, such as
    // "nan" or "inf"; mutate_model then treats them as words.
    if (w.empty() || !(std::isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-' || w[0] == '+' || w[0] == '.'))
        return false;
    char* end = nullptr;
    std::strtod(w.c_str(), &end);
    // The whole word must be used up: "1e9" is a number, "12abc" is not.
    return end != w.c_str() && *end == '\0';
}

bool is_integer(const std::string& w) {
    // A leading '$' or '#' belongs to a set label such as "$1" and is skipped. A sign is not
    // accepted, so "-1" is no count, and neither is a lone "$".
    std::size_t k = (w[0] == '$' || w[0] == '#') ? 1 : 0;
    if (k >= w.size()) return false;
    for (; k < w.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(w[k]))) return false;
    return true;
}

// A row of numbers in a data file (three or more, nothing else).
bool is_data_row(const std::string& l) {
    const auto w = words(l, l.size());
    if (w.size() < 3) return false;
    for (auto [b, n] : w)
        if (!is_number(l.substr(b, n))) return false;
    return true;
}

// Keeps a quoted line readable in the note: tabs, control characters and bytes beyond ASCII become
// '?', and what exceeds 90 characters is cut and marked with "...".
std::string clip(const std::string& s) {
    std::string t;
    for (char c : s) t += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
    return t.size() > 90 ? t.substr(0, 90) + "..." : t;
}

// Repeated names are weights: the op, ae and pc files are each drawn 2 times in 11, the five st
// files once in 11 each. Each name must be a key of the case's files, since mutate looks it up
// with at(), which throws otherwise.
const std::vector<std::string> data_names = {
    "data/nrel5mw_op.dat",       "data/nrel5mw_op.dat",     "data/nrel5mw_ae.dat",       "data/nrel5mw_ae.dat",
    "data/nrel5mw_pc.dat",       "data/nrel5mw_pc.dat",     "data/nrel5mw_tower_st.dat", "data/nrel5mw_towertop_st.dat",
    "data/nrel5mw_shaft_st.dat", "data/nrel5mw_hub_st.dat", "data/nrel5mw_blade_st.dat"};

// Replacements for case 1 of mutate_model. Many are words that have a meaning elsewhere in a
// model, so the damaged line still looks plausible; "BLADE1" differs from "blade1" in letter case
// only.
const std::vector<std::string> other_words = {
    "xyz",       "tower",       "towertop",  "shaft",       "hub1",        "hub2",    "blade1",
    "blade3",    "last",        "bearing1",  "bearing2",    "fix0",        "fix1",    "c2_def",
    "main_body", "end",         "begin",     "only",        "collective",  "true",    "false",
    "dynamic",   "nobladeonly", "bladeonly", "timoschenko", "mbdy_c2_def", "ae_file", "abc",
    "BLADE1",    "'",           "#"};

// Besides a path that is not among the case's data files, these hold a device that never reaches
// an end, a folder, files of another kind than the line may expect, an input with no bytes and a
// pair of quotes.
const std::vector<std::string> new_file_names = {"./data/missing.dat",
                                                 "/dev/zero",
                                                 "./data",
                                                 "./data/nrel5mw_pc.dat",
                                                 "./data/nrel5mw_ae.dat",
                                                 "./data/nrel5mw_op.dat",
                                                 "./data/nrel5mw_tower_st.dat",
                                                 "./data/nrel5mw_blade_st.dat",
                                                 "/dev/null",
                                                 "''"};

}  // namespace

// Two of the six draws fall to the fixed list, the other four scale, negate or shift the value.
// std::to_string writes six decimals and no exponent, so 3.8540 becomes "38.540000" in case 0, and
// a value as small as 1e-8 becomes "0.000000" in case 3.
std::string mutator::other_number(const std::string& w) {
    static const std::vector<std::string> fixed = {
        "0",   "-1",  "1e30", "-1e30", "1e300", "-1e300", "2147483647", "-2147483648", "1e9",   "1e-30",
        "nan", "NaN", "inf",  "-inf",  "abc",   "1,5",    "1e400",      "0.0",         "999999"};
    const double x = std::strtod(w.c_str(), nullptr);
    switch (pick(6)) {
        case 0:
            return std::to_string(x * 10.0);
        case 1:
            return std::to_string(-x);
        case 2:
            return std::to_string(x + 1.0);
        case 3:
            return std::to_string(x * 0.1);
        default:
            return fixed[pick(fixed.size())];
    }
}

// Changes a count so that it no longer agrees with the rows that follow: 127 becomes 128, 126 or
// 254, or one draw in four a fixed text. The '$' or '#' is taken off before the arithmetic and put
// back, so "$1" can become "$2" and still be a set label.
std::string mutator::other_count(const std::string& w) {
    static const std::vector<std::string> fixed = {"0", "-1", "2147483647", "1e9", "2147483648", "abc", "1.5"};
    const std::string prefix = (w[0] == '$' || w[0] == '#') ? w.substr(0, 1) : "";
    const long n = std::strtol(w.c_str() + prefix.size(), nullptr, 10);
    switch (pick(4)) {
        case 0:
            return prefix + std::to_string(n + 1);
        case 1:
            return prefix + std::to_string(n - 1);
        case 2:
            return prefix + std::to_string(2 * n);
        default:
            return prefix + fixed[pick(fixed.size())];
    }
}

// Applies at most one damage and returns its description. The line indices in `code` hold only
// while no line has been added or removed, which is why the function returns right after the first
// change.
std::string mutator::mutate_model(std::string& model) {
    std::vector<std::string> lines = split_lines(model);
    std::vector<std::size_t> code;  // lines with something before their comment
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!words(lines[i], code_end(lines[i])).empty()) code.push_back(i);
    if (code.empty()) return "model: nothing to damage";
    // Drawn uniformly, so repeats are weights: a number is replaced 4 times in 14, cases 1 to 4
    // come 2 times in 14 each, a begin/end line or a file name once in 14 each.
    static const int weights[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6};
    std::ostringstream note;
    // A kind of damage that finds nothing to act on uses `continue`, which leaves the switch and
    // draws a new line and a new kind. Each `continue` must come before the note is written to, or
    // the note would describe damage that was not done.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::size_t i = code[pick(code.size())];
        std::string& l = lines[i];
        const auto w = words(l, code_end(l));
        // Built before the line is touched, so the note quotes the old text. Line numbers start at
        // 1 and count the model as it stands on entry to this call.
        const std::string where = "model line " + std::to_string(i + 1) + " [" + clip(l) + "]";
        switch (weights[pick(sizeof weights / sizeof weights[0])]) {
            case 0: {  // a number replaced
                std::vector<std::pair<std::size_t, std::size_t>> nums;
                for (auto p : w)
                    if (is_number(l.substr(p.first, p.second))) nums.push_back(p);
                if (nums.empty()) continue;
                const auto [b, n] = nums[pick(nums.size())];
                const std::string by = other_number(l.substr(b, n));
                note << where << ": number " << l.substr(b, n) << " -> " << by;
                l.replace(b, n, by);
                break;
            }
            case 1: {  // a word replaced
                std::vector<std::pair<std::size_t, std::size_t>> ws;
                for (auto p : w)
                    if (!is_number(l.substr(p.first, p.second))) ws.push_back(p);
                if (ws.empty()) continue;
                const auto [b, n] = ws[pick(ws.size())];
                std::string by = other_words[pick(other_words.size())];
                // The other line may be any code line, this one included, and its word is not
                // filtered, so a number can land where a word stood.
                if (chance(30)) {
                    // A word of the model itself, from another line.
                    const std::string& o = lines[code[pick(code.size())]];
                    const auto ow = words(o, code_end(o));
                    if (!ow.empty()) {
                        const auto [ob, on] = ow[pick(ow.size())];
                        by = o.substr(ob, on);
                    }
                }
                note << where << ": word " << l.substr(b, n) << " -> " << by;
                l.replace(b, n, by);
                break;
            }
            case 2:
                note << where << ": deleted";
                // From here on `l` no longer names the deleted line, so the note has to be written
                // first.
                lines.erase(lines.begin() + static_cast<long>(i));
                break;
            case 3:
                note << where << ": doubled";
                // `l` is an element of the same vector; insert by const reference is required to
                // cope with that, even when the storage moves.
                lines.insert(lines.begin() + static_cast<long>(i), l);
                break;
            case 4: {  // swapped with the next code line or any
                // `i` was drawn from `code`, so it is found. The last code line has no successor
                // and falls back to a random partner; a draw of the line itself is rejected below.
                const std::size_t k = std::find(code.begin(), code.end(), i) - code.begin();
                const std::size_t j = chance(50) && k + 1 < code.size() ? code[k + 1] : code[pick(code.size())];
                if (j == i) continue;
                note << where << ": swapped with line " << j + 1 << " [" << clip(lines[j]) << "]";
                std::swap(lines[i], lines[j]);
                break;
            }
            case 5: {  // a begin or end line removed
                // These candidates come from the whole model, not from line `i`, as such lines are
                // few and a random line would seldom be one.
                std::vector<std::size_t> be;
                for (std::size_t c : code) {
                    const auto cw = words(lines[c], code_end(lines[c]));
                    // `code` holds only lines with at least one word, so cw[0] exists.
                    const std::string first = lines[c].substr(cw[0].first, cw[0].second);
                    if (first == "begin" || first == "end") be.push_back(c);
                }
                if (be.empty()) continue;
                const std::size_t k = be[pick(be.size())];
                note << "model line " << k + 1 << " [" << clip(lines[k]) << "]: deleted (begin/end)";
                lines.erase(lines.begin() + static_cast<long>(k));
                break;
            }
            default: {  // a file name changed
                std::vector<std::size_t> named;
                for (std::size_t c : code)
                    if (lines[c].find("filename") != std::string::npos) named.push_back(c);
                if (named.empty()) continue;
                const std::size_t k = named[pick(named.size())];
                std::string& fl = lines[k];
                const auto fw = words(fl, code_end(fl));
                // "filename" may have been found in a comment, so a second word before the
                // semicolon is not certain. In "filename ./data/nrel5mw_tower_st.dat;" the second
                // word is the path without its semicolon, which survives the replacement.
                if (fw.size() < 2) continue;
                const std::string by = new_file_names[pick(new_file_names.size())];
                note << "model line " << k + 1 << " [" << clip(fl) << "]: file name -> " << by;
                fl.replace(fw[1].first, fw[1].second, by);
                break;
            }
        }
        // Reached by a `break` from the switch, that is, after a change was made; until then the
        // caller's model is untouched.
        model = join_lines(lines);
        return note.str();
    }
    return "model: no mutation applied";
}

// Sorts the lines into rows of numbers and headers with counts, then applies one damage in the
// same retry scheme as mutate_model.
std::string mutator::mutate_data(const std::string& name, std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    std::vector<std::size_t> rows, counts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Tested first, so a line of three or more numbers is a row even if they are all whole,
        // and its values are not offered as counts.
        if (is_data_row(lines[i])) {
            rows.push_back(i);
            continue;
        }
        // Counts: whole numbers among the first words of a header line.
        const auto w = words(lines[i], lines[i].size());
        for (std::size_t k = 0; k < std::min<std::size_t>(3, w.size()); ++k)
            if (is_integer(lines[i].substr(w[k].first, w[k].second))) {
                // Packs line and word into one number; k is at most 2, so 8 leaves room. Word 1 of
                // line index 5 is stored as 41, and case 3 gets back 41 / 8 = 5 and 41 % 8 = 1.
                counts.push_back(i * 8 + k);
            } else {
                break;
            }
    }
    std::ostringstream note;
    note << name << ": ";
    // Replaced numbers and changed counts come 3 times in 12 each, the other six kinds once in 12
    // each.
    static const int weights[] = {0, 1, 2, 2, 2, 3, 3, 3, 4, 5, 6, 7};
    for (int attempt = 0; attempt < 20; ++attempt) {
        switch (weights[pick(sizeof weights / sizeof weights[0])]) {
            case 0: {  // rows cut
                if (lines.size() < 2) continue;
                // At least one line goes; a draw of 0 leaves the file empty.
                const std::size_t keep = pick(lines.size());
                note << "cut after line " << keep;
                lines.resize(keep);
                break;
            }
            case 1: {  // a column missing
                if (rows.empty()) continue;
                const std::size_t i = rows[pick(rows.size())];
                const auto w = words(lines[i], lines[i].size());
                // Taking the last value leaves the row short; taking an earlier one also moves the
                // values after it one column to the left for a reader that splits at blanks.
                const auto [b, n] = chance(60) ? w.back() : w[pick(w.size())];
                note << "line " << i + 1 << ": value " << lines[i].substr(b, n) << " removed";
                lines[i].erase(b, n);
                break;
            }
            case 2: {  // a number replaced
                if (rows.empty()) continue;
                const std::size_t i = rows[pick(rows.size())];
                const auto w = words(lines[i], lines[i].size());
                const std::size_t k = pick(w.size());
                const auto [b, n] = w[k];
                const std::string by = other_number(lines[i].substr(b, n));
                note << "line " << i + 1 << " column " << k + 1 << ": " << lines[i].substr(b, n) << " -> " << by;
                lines[i].replace(b, n, by);
                break;
            }
            case 3: {  // a count changed
                if (counts.empty()) continue;
                const std::size_t c = counts[pick(counts.size())];
                const std::size_t i = c / 8;
                // The lines have not changed since `counts` was filled, so the word positions come
                // out the same. The pair is copied, so it outlives the temporary vector.
                const auto [b, n] = words(lines[i], lines[i].size())[c % 8];
                const std::string by = other_count(lines[i].substr(b, n));
                note << "line " << i + 1 << " [" << clip(lines[i]) << "]: count " << lines[i].substr(b, n) << " -> "
                     << by;
                lines[i].replace(b, n, by);
                break;
            }
            case 4: {  // rows swapped
                if (rows.size() < 2) continue;
                // Drawing from one less than the number of rows guarantees that rows[k + 1]
                // exists. Headers are not in `rows`, so the next row may belong to the following
                // set.
                const std::size_t k = pick(rows.size() - 1);
                const std::size_t i = rows[k];
                const std::size_t j = chance(60) ? rows[k + 1] : rows[pick(rows.size())];
                if (i == j) continue;
                note << "lines " << i + 1 << " and " << j + 1 << " swapped";
                std::swap(lines[i], lines[j]);
                break;
            }
            case 5: {  // a decimal comma
                if (rows.empty()) continue;
                const std::size_t i = rows[pick(rows.size())];
                // Searches from a random column for the next point. In "  8.00    0.000   9.1552"
                // a start at index 5 finds index 11, giving "0,000" and column 12 in the note; a
                // start beyond the last point finds none and the attempt is repeated.
                const std::size_t dot = lines[i].find('.', pick(lines[i].size()));
                if (dot == std::string::npos) continue;
                note << "line " << i + 1 << ": decimal comma at column " << dot + 1;
                lines[i][dot] = ',';
                break;
            }
            case 6: {  // binary bytes
                text = join_lines(lines);
                const std::size_t n = 1 + pick(16);
                // The end of the text is a valid place too, so an empty file can also receive
                // bytes.
                const std::size_t at = pick(text.size() + 1);
                std::string bytes;
                for (std::size_t k = 0; k < n; ++k) bytes.push_back(static_cast<char>(pick(256)));
                // Overwriting needs all n bytes to fit and keeps the file's length; otherwise the
                // bytes are inserted and the rest moves back.
                if (chance(50) && at + n <= text.size()) {
                    text.replace(at, n, bytes);
                    note << n << " bytes overwritten at offset " << at;
                } else {
                    text.insert(at, bytes);
                    note << n << " bytes inserted at offset " << at;
                }
                // Returns here because the bytes are in `text` only: the join after the switch
                // would rebuild it from `lines` and lose them. Emptying the file below returns
                // early for the same reason.
                return note.str();
            }
            default:
                note << "emptied";
                text.clear();
                return note.str();
        }
        text = join_lines(lines);
        return note.str();
    }
    return note.str() + "no mutation applied";
}

// One damage in 70% of cases, two in 19.5% (65% of the remaining 30%) and three in 10.5%. Each
// works on the result of the one before and may hit the same file, so a later note's line numbers
// count the already damaged text. The fuzz test seeds one mutator per case, so adding or
// reordering draws changes what a noted seed produces.
std::string mutator::mutate(case_files& c) {
    const int n = chance(70) ? 1 : chance(65) ? 2 : 3;
    std::string notes;
    for (int k = 0; k < n; ++k) {
        if (chance(50)) {
            notes += mutate_model(c.model()) + "\n";
        } else {
            const std::string& name = data_names[pick(data_names.size())];
            notes += mutate_data(name, c.files.at(name)) + "\n";
        }
    }
    return notes;
}

}  // namespace program_fuzz
