// A call from another file, as the program makes it: some toolchains build the clones but leave
// them out of reach of other files, or have no loader to pick one.
int twice(int n);

int main(int argc, char** /*argv*/) { return twice(argc) == 2 ? 0 : 1; }
