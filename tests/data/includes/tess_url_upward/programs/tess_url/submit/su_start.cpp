// A start that names the browser it starts: the include an upward call would need.
#include "submit/su_records.h"
#include "browser/br_bridge.h"
