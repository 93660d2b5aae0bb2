// Radial tables of a rotor's blades at a given simulation time: the reader
// of an "aero" output_at request and the evaluation of its quantities
// section by section.
#pragma once

#include <string>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

// The radial table of one due request.
struct output_at_table_type {
    std::string filename;              // result file name without ".dat"
    std::string rotorname;             // blank when the request names no rotor
    int nsensor = 0;                   // quantity columns n
    farray<std::string, 1> string;     // labels string(0..n), 75 characters
    farray<double, 2> dat;             // dat(0..n, 1..m), one row per section of blade 1
};

namespace aeroload_output_at {

// Value of a cell that has nothing to report: a blade or grid point the rotor
// lacks, an induction state the rotor does not keep.
constexpr double no_value = 9990.0;

// Reads the lines of an "aero" request after its opening line (words) up to
// its "end" line into the request.
void aero_output_at(const command_words_type& words, masterfile_type*& masterfile, output_type& request);

// Fills the table of a due request from the rotor state of the last step.
// Returns false, with the table not filled, when the model has no aero block
// or the named rotor does not exist; the request then writes no file.
bool aero_calc_output_at(rotor_list_type* rotors, aeinp_list_type* aeinps, const output_type& request,
                         output_at_table_type& table);

}  // namespace aeroload_output_at
