// A service that reaches past the boundary.
#include "services/machine.h"
#include "platform/records/event_log.h"
