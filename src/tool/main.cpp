#include "tool/tool.h"

int main(int argc, char** argv) { return tool::toolProcessMain(argc, argv); }
