/*
 * Passes the arguments to fenwold::Start and returns its exit code.
 */
#include "fenwold/start.h"

int main(int argc, char** argv)
{
    return fenwold::Start(argc, argv);
}
