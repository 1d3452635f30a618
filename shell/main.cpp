/*
 * Entry point: passes arguments to LumideskMain and returns its result.
 */
#include "shell/Lumidesk.h"

int main(int argc, char** argv) { return LumideskMain(argc, argv); }
