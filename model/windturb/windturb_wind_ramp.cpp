/*
 * Grows a list of wind ramps one element at a time and evaluates a ramp at a given time. Both
 * public evaluators share one helper and differ in the value returned before t0: 1 or 0.
 */
#include "model/windturb/windturb_wind_ramp.h"

#include "model/windturb/windturb_tools.h"

namespace windturb_wind_ramp {

void inc_wind_ramp(wind_ramp_list_type& list) {
    if (list.nramp <= 0) {
        list.wind_ramp.allocate(1);
        list.nramp = 1;
        return;
    }
    list.wind_ramp.grow(list.nramp + 1);
    ++list.nramp;
}

namespace {

double ramp_value(const wind_ramp_type& r, double time, double before) {
    if (time < r.t0) return before;
    // With t0 equal to t1 the ramp is a step: time = t0 skips this line and gives f1.
    if (time < r.t1 && r.t1 > r.t0) return windturb_tools::intpol(time, r.t0, r.t1, r.f0, r.f1);
    return r.f1;
}

}  // namespace

double getwindrampfactor(const wind_ramp_type& ramp, double time) { return ramp_value(ramp, time, 1.0); }

double getwindrampabsolute(const wind_ramp_type& ramp, double time) { return ramp_value(ramp, time, 0.0); }

}  // namespace windturb_wind_ramp
