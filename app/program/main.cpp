/*
 * Hands the command line to RunKorvin and returns its result.
 */
#include "app/program/startup.h"

int main(int argc, char** argv) {
    return korvin::RunKorvin(argc, argv);
}
