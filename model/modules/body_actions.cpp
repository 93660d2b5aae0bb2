#include "model/modules/body_actions.h"

#include "quenmarglobals.h"

namespace body_actions {

void body_action_input(const command_words_type&, const masterfile_type*, action_list_type&) {
    quenmarglobals::not_available("body_actions::body_action_input");
}

void body_action_call(int, action_list_type&, double) {
    quenmarglobals::not_available("body_actions::body_action_call");
}

}  // namespace body_actions
