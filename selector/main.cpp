/*
 * Lets programMain pick runSelector or, for a non-empty option value, runRestore.
 */
#include "program_main.h"
#include "selector.h"

int main(int argc, char** argv) {
    return programMain(argc, argv, {kSelectorSyntax, runSelector, runRestore}, systemPlatform());
}
