#include "model/modules/body_typesnvars.h"
