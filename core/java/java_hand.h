/*
 * java_hand.h - the proxy methods written by hand, whose slots have shapes of their
 * own (the stream reads and writes of a data pool, the transmit marks of a node).
 */
#ifndef JAVA_HAND_H
#define JAVA_HAND_H

#include "pwx_object.h"

/* The stream slots are called as the data-pool stubs call them: the address of the stub's
 * copy of the caller's buffer pointer, a length word the stubs pass as 0, the item size
 * and count.  A C reader's room is size x count bytes. */
int32_t PWXSunJava_com_zyr_io_DataPool_DPRead(PWSObject *object, void **buffer, int32_t length, int32_t size,
                                              int32_t count);
int32_t PWXSunJava_com_zyr_io_DataPool_DPWrite(PWSObject *object, const void *buffer, int32_t length, int32_t size,
                                               int32_t count);
char *PWXSunJava_com_zyr_io_DataPool_DPGets(PWSObject *object, char **buffer, int32_t size);
int16_t PWXSunJava_com_zyr_io_DataPool_DPBigRead(PWSObject *object, void **buffer, int32_t *length);
int16_t PWXSunJava_com_zyr_xfdl_formNodeP_UFLMarkTransmitFlags(PWSObject *object, PWSObject *source, uint32_t mode,
                                                              uintptr_t codes, uintptr_t unused, uintptr_t refs,
                                                              uintptr_t count);

#endif
