// The scratch header compiled as the public headers are for the header check.
#include "hidden_reach_scratch.h"
