// The mail road, over the records.
#include "submit/su_records.h"
