// The process entry of obrynth: everything happens in the engine's main.
#include "startup/engine_main.h"

int main(int argc, char** argv) { return startup::runEngineProcess(argc, argv); }
