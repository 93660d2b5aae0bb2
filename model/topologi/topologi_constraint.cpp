#include "model/topologi/topologi_constraint.h"

#include <string>

#include "logging.h"
#include "quenmarglobals.h"

namespace topologi_constraint {

void constraint_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    (void)words;
    (void)masterfile;
    (void)object;
    logging::log_info_c("constraint_output_def is not available in this build.");
    quenmarglobals::error_flag = true;
}

void constraint_init(structur_type&, topologi_typesnvars::constraint_input_type& c) {
    const int entries = c.nctr_fix0 + c.nctr_fix1 + c.nctr_fix2 + c.nctr_fix3 + c.nctr_fix4 + c.nctr_bea1 +
                        c.nctr_bea2 + c.nctr_bea3 + c.nctr_bea4 + c.nctr_bea5;
    if (entries < 1) return;
    logging::log_info_c("topologi_constraint::constraint_init is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace topologi_constraint
