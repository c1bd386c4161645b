// The browser, over both.
#include "mail/ml_road.h"
