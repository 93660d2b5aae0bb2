/*
 * Lets a user library act on the wind through named actions. Input checks the action name and
 * stores it in the list; calculation later finds the name by its index and passes the value on
 * through the shared wind settings, where the wind query picks up the offsets.
 */
#include "model/windturb/windturb_actions.h"

#include <string>

#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/windturb/windturb_typesnvars.h"
#include "string_utils.h"

namespace windturb_actions {

using windturb_typesnvars::gwsd;

void wind_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions) {
    // The record is appended before the name is checked, so the failing path at the end has to
    // take it back.
    genout_tools::inc_action_sensor(actions, 1);
    action_sensor_type& rec = actions.sensor(actions.count);
    rec.words(1) = input_tools::cut(input_tools::word(words, 1), 50);
    const std::string& w2 = input_tools::word(words, 2);
    if (w2 == "printvar" || w2 == "windspeed_u" || w2 == "winddir") {
        rec.words(2) = input_tools::cut(w2, 50);
        // Assigning zero already marks the offset as present, so queries before the library's
        // first value use no offset.
        if (w2 == "windspeed_u") gwsd.action_windspeed_u = 0.0;
        if (w2 == "winddir") gwsd.action_winddir = 0.0;
        return;
    }
    input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << masterfile->line_nr
                                       << " Masterfile name: " << stringutils::trim_trailing_blanks(masterfile->name));
    input_tools::log_line_content(masterfile);
    input_tools::log_text("Action sensor neglected");
    genout_tools::decr_action_sensor(actions, 1);
}

void wind_action_calc(int i, const action_list_type& actions, double value) {
    // The direction value is stored without conversion and later added to a yaw angle in radians,
    // so the library must deliver radians.
    const std::string_view w = stringutils::trim_trailing_blanks(actions.sensor(i).words(2));
    if (w == "printvar")
        input_tools::log_line(ffmt::line() << "local_test_var =" << value);
    else if (w == "windspeed_u")
        gwsd.action_windspeed_u = value;
    else if (w == "winddir")
        gwsd.action_winddir = value;
}

}  // namespace windturb_actions
