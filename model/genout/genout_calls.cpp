/*
 * Answers the output steps with a log line and raises the shared error flag. The set-up, step and
 * end calls do so only when at least one output block is counted, so a model without output passes
 * silently; make_output does so unconditionally.
 */
#include "model/genout/genout_calls.h"

#include <string>

#include "logging.h"
#include "quenmarglobals.h"

namespace genout_calls {

void make_output(output_type& object, bool flag) {
    (void)object;
    (void)flag;
    logging::log_info_c("make_output is not available in this build.");
    quenmarglobals::error_flag = true;
}

namespace {

// Only output blocks have something to set up or write.
void not_available(const char* name) {
    if (genout_typesnvars::gloutputs.count < 1) return;
    logging::log_info_c(std::string(name) + " is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace

void init_output() { not_available("genout_calls::init_output"); }
void do_output() { not_available("genout_calls::do_output"); }
void end_output() { not_available("genout_calls::end_output"); }

}  // namespace genout_calls
