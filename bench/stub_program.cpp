// The transfer program of the listing's benchmark: TELVORA.EXE hands over
// to it, and it ends at once, so that the run costs the listing and no more.
int main() { return 0; }
