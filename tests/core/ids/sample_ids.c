/* The generated ids headers compiled as C: the names are plain enumerators there. */
#include "pws_ids.h"
#include "sample_ids.h"

const unsigned sample_c_ids[] = {PWS_FN_SampleOpen, PWS_FN__SampleHelper, PWS_MSG_SAMPLE_BROKEN, PWS_FN_TULCreate,
                                 PWS_MSG_INVALID_PARAMETERS};
