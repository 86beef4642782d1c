// Calls a function defined nowhere, so only lazy binding can load it.
extern "C" int vorn_dl_defined_nowhere();

extern "C" int vorn_dl_calls_undefined() {
    return vorn_dl_defined_nowhere();
}
