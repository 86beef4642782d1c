// Stands in at link time for the real library that the witness under a system library's name
// passes on to; the test links this name to the real library.
int vorn_root_witness_real_name(void) {
    return 0;
}
