/*
 * tessform_main.cpp - the entry of the viewer program.
 */
#include "tessform/app/wx/ta_wx.h"

int main(int argc, char **argv) { return tessform::TessformMain(argc, argv); }
