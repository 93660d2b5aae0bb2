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

}  // namespace genout_calls
