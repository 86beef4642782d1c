// Uses the extras through their installed header and library.
#include <sstream>

#include "vorn/extras/config/json_file_configuration.h"

bool ExtrasWork() {
    std::istringstream in(R"({"window": {"size": 3}})");
    Vorn::JsonFileConfiguration config(in);
    return config.GetString("window.size", "") == "3";
}
