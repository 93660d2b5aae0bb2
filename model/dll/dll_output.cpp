#include "model/dll/dll_output.h"

#include <string>

#include "logging.h"
#include "quenmarglobals.h"

namespace dll_output {

void ctr_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    (void)words;
    (void)masterfile;
    (void)object;
    quenmarglobals::not_available("ctr_output");
}

}  // namespace dll_output
