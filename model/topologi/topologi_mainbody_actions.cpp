#include "model/topologi/topologi_mainbody_actions.h"

#include "quenmarglobals.h"

namespace topologi_mainbody_actions {

void mbdy_action_input(const command_words_type&, const masterfile_type*, action_list_type&) {
    quenmarglobals::not_available("topologi_mainbody_actions::mbdy_action_input");
}

void mbdy_action_call(int, action_list_type&, double) {
    quenmarglobals::not_available("topologi_mainbody_actions::mbdy_action_call");
}

}  // namespace topologi_mainbody_actions
