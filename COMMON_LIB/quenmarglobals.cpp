#include "quenmarglobals.h"

namespace quenmarglobals {

bool error_flag = false;
bool runcomputation = false;
bool steadystate_computed = false;
bool can_draw = false;
std::int16_t iprog = 0;
std::string textversion;

}  // namespace quenmarglobals
