/*
 * tess_url_main.cpp - the entry of the submission program: everything happens in
 * the front end of the module framework.
 */
#include "tess_url/tm_environments.h"

int main(int argc, char **argv) { return TMWinModuleMain(argc, argv); }
