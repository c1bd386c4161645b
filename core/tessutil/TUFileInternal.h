/*
 * TUFileInternal.h - checks shared by the file and stream utilities of the core.
 */
#ifndef TU_FILE_INTERNAL_H
#define TU_FILE_INTERNAL_H

#include <cstdint>

namespace tu {

/* Before a file is created or appended to: its folder must exist (127 with the folder) and be a
 * folder (128 with the path); reported under location.  0 when the file may be opened. */
int16_t check_folder_for_write(const char *path, uint32_t location);

}  // namespace tu

#endif
