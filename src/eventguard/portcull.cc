#include "eventguard/portcull.h"
