// The version text of the analysis program.
#pragma once

namespace write_version_mod {

// Composes quenmarglobals::textversion ("Quenmar2 (Version 2.16") and writes
// " Using " with it to the log.
void write_textversion();

}  // namespace write_version_mod
