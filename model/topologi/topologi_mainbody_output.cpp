#include "model/topologi/topologi_mainbody_output.h"

#include <string>

#include "logging.h"
#include "quenmarglobals.h"

namespace topologi_mainbody_output {

void mbdy_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    (void)words;
    (void)masterfile;
    (void)object;
    quenmarglobals::not_available("mbdy_output_def");
}

// Without "mbdy" channels there is nothing to locate or compute.
void mbdy_output_init(output_type&) {}

void mbdy_output_calc(std::string_view, output_type&) {}

}  // namespace topologi_mainbody_output
