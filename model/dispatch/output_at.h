// Radial aerodynamic tables written at a given simulation time (the
// output_at requests).
#pragma once

#include "model/aeroload/aeroload_output_at.h"
#include "model/genout/genout_typesnvars.h"

namespace output_at {

// Entry of a request: words are those of its opening line (word 3 the group,
// word 4 the time); the request is an element the caller has appended to
// genout_typesnvars::gloutput_at.
void masteroutput_at(masterfile_type*& masterfile, const command_words_type& words, output_type& request);

// Writes the table of every request whose time has come at time t.
void calc_output_at(const output_at_list_type& requests, double t);

// Writes one table to its file "<filename>.dat".
void write_output_at(const output_at_table_type& table);

}  // namespace output_at
