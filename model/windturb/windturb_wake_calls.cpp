#include "model/windturb/windturb_wake_calls.h"

#include <string>

#include "logging.h"
#include "quenmarglobals.h"

namespace windturb_wake_calls {

namespace {

void not_available(const std::string& name) {
    logging::log_info_c(name + " is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace

void windturb_wake_getwsp(double time, wake_data_type& wake, double factor, const vec3& posm, const vec3& pos_g, vec3& wspm) {
    (void)time;
    (void)wake;
    (void)factor;
    (void)posm;
    (void)pos_g;
    (void)wspm;
    not_available("windturb_wake_getwsp");
}

void windturb_wake_init(wake_data_type& wake, const global_vars::global_type& global, double scale_time_start) {
    (void)wake;
    (void)global;
    (void)scale_time_start;
    not_available("windturb_wake_init");
}

void wind_wake_output(const command_words_type&, const masterfile_type*, output_type&) {
    not_available("windturb_wake_calls::wind_wake_output");
}

void wind_wake_calc_output(const wake_data_type*, std::string_view, output_type&) {}

}  // namespace windturb_wake_calls
