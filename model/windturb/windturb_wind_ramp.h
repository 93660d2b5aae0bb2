// Wind ramps: the growth of the ramp list and the ramp values at a time.
#pragma once

#include "model/windturb/windturb_typesnvars.h"

namespace windturb_wind_ramp {

// Grows the list by one element, keeping the others; the new last element is the caller's to fill.
void inc_wind_ramp(wind_ramp_list_type& list);
// Factor of a "factor" ramp: 1 before t0, linear from f0 to f1 up to t1, f1 after.
double getwindrampfactor(const wind_ramp_type& ramp, double time);
// Value of an "absolute" ramp: 0 before t0, linear from f0 to f1 up to t1, f1 after.
double getwindrampabsolute(const wind_ramp_type& ramp, double time);

}  // namespace windturb_wind_ramp
