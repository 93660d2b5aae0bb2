// Value operations of an output channel: the "$calc" modifier of a sensor
// line, parsed into a chain of arithmetic operations that every value of the
// channel passes before it reaches a result file or a user library.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace genout_calc {

// The operations of a chain: value x, operand c.
double oper_plus(double& x, double& c);      // x + c
double oper_minus(double& x, double& c);     // x - c
double oper_times(double& x, double& c);     // x * c
double oper_div(double& x, double& c);       // x / c, no check of c
double oper_power(double& x, double& c);     // x raised to c
double oper_sgnpower(double& x, double& c);  // sign of x times |x raised to c|
double oper_abs(double& x, double& c);       // |x|
double oper_sin(double& x, double& c);       // sine, x in radians
double oper_cos(double& x, double& c);       // cosine, x in radians
double oper_tan(double& x, double& c);       // tangent, x in radians

// A new chain from the first word of the line that begins with "$calc", or
// null when the line has none or the modifier holds an operation that is not
// known (then one line on standard error). Chains are never released.
sensor_calc_type* genout_calc_get_operations(const command_words_type& words);

// The value after every operation of the chain, in order (the value itself
// for an empty chain).
double genout_calc_do_operations(const sensor_calc_type* calc, double value);

// The chains of calculated sensors of the last model freed.
void reset_state();

}  // namespace genout_calc
