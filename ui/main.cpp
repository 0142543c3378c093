// Hopolo: the program. It keeps its list in the folder it is started in.

#include "ui/program.h"

int main(int argc, char** argv)
{
    return hopolo::RunProgram(argc, argv);
}
