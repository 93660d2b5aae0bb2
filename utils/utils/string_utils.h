// Small text routines shared by every deliverable: conversion between
// zero-terminated byte strings (the form in which text crosses the C-callable
// interfaces to user libraries and to a host program) and the system's
// blank-padded texts, the trims, case conversion, replacement and counting of one
// character, and splitting at a separator character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "farray.h"

namespace stringutils {

// Length of the text without its trailing blanks.
std::size_t trimmed_length(std::string_view s);

// The trims. Each returns a view into its argument, so the argument must
// outlive the result.
// The text without its trailing blanks (the trimmed text of a blank-padded field).
std::string_view trim_trailing_blanks(std::string_view s);
// The text without its trailing blanks and tabs.
std::string_view trim_trailing_blanks_and_tabs(std::string_view s);
// The text without its leading and trailing blanks.
std::string_view trim_blanks(std::string_view s);
// The text without its leading and trailing blanks and tabs.
std::string_view trim_blanks_and_tabs(std::string_view s);

// Fills all of `s` (its current length n) from the zero-terminated bytes
// `s_c`: the bytes before the first zero byte, at most n of them, then
// blanks. No more than n bytes of `s_c` are read.
void cstring2text(const char* s_c, std::string& s);
// The same into a new text of n characters.
std::string cstring2text(const char* s_c, std::size_t n);

// Copies the characters of `s_f` (its full length, trailing blanks included)
// up to its first zero byte into `s_c`. No terminating zero byte is written;
// the bytes of `s_c` after the copied ones are left as they were. `count`,
// when given, receives the number of bytes copied. `s_c` holds at least
// s_f.size() bytes.
void text2cstring(std::string_view s_f, char* s_c, int* count = nullptr);

// Copies with the 26 letters converted; every other byte is left unchanged.
std::string string2uppercase(std::string_view s);
std::string string2lowercase(std::string_view s);

// The trimmed text with every occurrence of the first character of
// `old_value` replaced by the first character of `new_value`.
std::string replace(std::string_view str, std::string_view old_value, std::string_view new_value);

// Occurrences of the first character of `ch` in the trimmed text.
int count_char(std::string_view str, std::string_view ch);

// Splits `str` at the first character of `split_value` into n+1 words,
// indexed 1 to n+1. Word k <= n is the piece before the k-th separator found
// (empty when no further separator exists); word n+1 is the rest of the text
// without its trailing blanks.
farray<std::string, 1> split(std::string_view str, std::string_view split_value, int n);

}  // namespace stringutils
