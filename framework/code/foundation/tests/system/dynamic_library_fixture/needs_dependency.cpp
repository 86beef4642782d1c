// Adds one to the dependency's 7, so it needs that library.
extern "C" int vorn_dl_dependency_value();

extern "C" int vorn_dl_needs_dependency_value() {
    return vorn_dl_dependency_value() + 1;
}
