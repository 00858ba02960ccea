/*
 * Starts the transfer by passing its syntax and stage runner to programMain.
 */
#include "program_main.h"
#include "transfer.h"

int main(int argc, char** argv) { return programMain(argc, argv, {kTransferSyntax, runTransfer}, systemPlatform()); }
