// Starts a program in its own place with the smallest possible memory
// behind it. A process's peak resident size (ru_maxrss) includes what the
// process held before it called exec, and a child of fork holds its
// parent's pages: started straight from the benchmark, a program would be
// charged with the benchmark's memory. Linked statically where possible,
// this helper holds next to nothing when it execs the program measured.
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 125;
    ::execv(argv[1], argv + 1);
    return 127;
}
