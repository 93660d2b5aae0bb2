// Damage done to a case's files: to the model file (numbers replaced by
// other, huge, negative or non-numbers or by words, words replaced, lines
// deleted, doubled or swapped, `begin`/`end` lines removed, file names
// changed, /dev/zero among them) or to one data file (rows cut, columns
// missing, numbers replaced, counts changed, rows swapped, decimal commas,
// binary bytes, the file emptied). Each mutation returns a note of what it
// did, kept with a failing case.
#pragma once

#include <random>
#include <string>

#include "tests/fuzz_program/program_run.h"

namespace program_fuzz {

class mutator {
   public:
    explicit mutator(unsigned seed) : rng_(seed) {}

    // One to three mutations of the model file or of one data file; the
    // notes, one line each.
    std::string mutate(case_files& c);

    // Single mutations (also used by the table of damaged models).
    std::string mutate_model(std::string& model);
    std::string mutate_data(const std::string& name, std::string& text);

    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

   private:
    std::string other_number(const std::string& w);
    std::string other_count(const std::string& w);
    std::mt19937 rng_;
};

}  // namespace program_fuzz
