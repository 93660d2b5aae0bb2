// Met-mast wind: the sub-block that describes the mast, the data file of
// its wind series and the contribution of the series to the free wind.
#pragma once

#include "model/genout/genout_typesnvars.h"
#include "model/windturb/windturb_typesnvars.h"

namespace met_mast_wind {

// Reads one met-mast sub-block (the file positioned after its opening line)
// up to its "end" line into the description fields of mmwd.
void get_met_mast_wind_input(met_mast_wind_type& mmwd, masterfile_type*& masterfile);
// Reads the data file of the record (called by the wind initialisation).
void met_mast_wind_init(met_mast_wind_type& mmwd);
void read_met_mast_wind(met_mast_wind_type& mmwd);
// Adds the met-mast wind at the global position to the wind-frame vector
// wspm. A record without level or without positive time step adds nothing.
void get_met_mast_wind(const met_mast_wind_type& mmwd, const vec3& pos_g, vec3& wspm);

// No error of the met-mast reader, as before any model was read.
void reset_state();

}  // namespace met_mast_wind
