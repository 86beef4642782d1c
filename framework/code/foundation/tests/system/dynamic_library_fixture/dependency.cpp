// Gives the fixed value that another fixture library builds on.
extern "C" int vorn_dl_dependency_value() {
    return 7;
}
