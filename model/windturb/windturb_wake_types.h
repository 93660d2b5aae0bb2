// The wake record of the wake model of upstream turbines. The wake model
// completes it.
#pragma once

struct wake_data_type {};
