/*
 * PWSClientDefaultConfig.cpp - what a program of one's own asks of the core when it
 * writes no pws_client_config itself: the interface version of the kit it was built
 * with, and one search for the core library.  Only the staged kit carries it (the
 * system's own deliverables each have theirs written by the build); a program that
 * defines pws_client_config keeps its own.
 */
#include "pws_client.h"
#include "pws_startup.h"

extern "C" __attribute__((weak)) const PWSClientConfig pws_client_config = {PWS_VEK_VERSION, PWS_LOCATOR_ONCE};
