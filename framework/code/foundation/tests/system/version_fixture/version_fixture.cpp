// A library with one export, so that it links; the tests only read its file.
extern "C" int vorn_version_fixture_answer() {
    return 42;
}
