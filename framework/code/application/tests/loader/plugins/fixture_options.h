#pragma once

// What a fixture library is told by its build: its name, the names it depends on (comma
// separated) and how it behaves.
#include <sstream>
#include <string>
#include <vector>

#define FIXTURE_NORMAL 0
#define FIXTURE_REFUSES 1     // the object says no through CanLoad
#define FIXTURE_GIVES_NULL 2  // the entry point returns null
#define FIXTURE_NO_EXPORT 3   // the entry point is missing

inline std::vector<std::string> FixtureDependencies() {
    std::vector<std::string> names;
    std::istringstream list(FIXTURE_DEPENDENCIES);
    for (std::string name; std::getline(list, name, ',');) {
        names.push_back(name);
    }
    return names;
}
