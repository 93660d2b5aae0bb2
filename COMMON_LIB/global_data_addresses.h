// Addresses of module variables as the common library itself sees them.
// Every deliverable must reach the one instance of each variable that the
// common library holds; comparing these addresses with those seen from a
// program or another library shows whether it does.
#pragma once

#include <string_view>

namespace global_data_addresses {

// Address of the variable named "module::variable", or nullptr for a name
// that is not in the list (one representative variable of each module and
// the records the driver's writers read).
void* address_of(std::string_view name);

}  // namespace global_data_addresses
