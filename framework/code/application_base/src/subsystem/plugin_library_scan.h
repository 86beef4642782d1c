#pragma once

#include <functional>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Vorn {

class ApplicationBase;
class Configuration;

// What the subsystem and module loaders share: finding the libraries of a folder, deciding whether
// a place may hold code we load, and the dependency order.

struct PluginLibrary {
    std::string name;  // file name without extension
    std::string path;
};

// The libraries of folder whose extension is ".so" in any letter case and whose name ends with
// suffix (exactly), in file name order. Empty when the folder cannot be listed.
std::vector<PluginLibrary> ListPluginLibraries(const std::string& folder,
                                               const std::string& suffix);

// Empty when path (a folder or a library) is owned by this process's user or root and writable by
// nobody else; otherwise why it must not be loaded from.
std::string UntrustedReason(const std::string& path);

// The application a loader works for: the one it was given, else the process-wide one.
ApplicationBase* PluginApplication(ApplicationBase* given);
// The configuration a loader reads: the one it was given, else the application's; may be null.
Configuration* PluginConfiguration(Configuration* given, ApplicationBase* application);

// The object as its holders see it. With unloading on, dropping it writes "Uninstantiate <name>"
// to standard output and hands it back to its library; otherwise it is left to the library.
template <typename Object>
std::shared_ptr<Object> WrapPluginObject(Object* object, const std::string& name, bool unload,
                                         void (*uninstantiate)()) {
    if (!unload) {
        return std::shared_ptr<Object>(object, [](Object*) {});
    }
    return std::shared_ptr<Object>(object, [name, uninstantiate](Object*) {
        std::cout << "Uninstantiate " << name << std::endl;
        if (uninstantiate != nullptr) {
            uninstantiate();
        }
    });
}

using DependencyMap = std::map<std::string, std::set<std::string>>;

// Whether `later` goes before `earlier`: only when it declares dependencies, names not `earlier`,
// and `earlier` names it.
bool GoesBefore(const std::string& later, const std::string& earlier,
                const DependencyMap& dependencies);

// Sorts by halves: the first n/2 entries and the rest are sorted alike, then merged by walking the
// first part and moving each entry of the second in front of the current one when GoesBefore says
// so. The test is no ordering, so the exact merge decides the result.
template <typename Item>
void SortByDependencies(std::list<Item>& items, const DependencyMap& dependencies,
                        const std::function<std::string(const Item&)>& nameOf) {
    if (items.size() < 2) {
        return;
    }
    std::list<Item> second;
    second.splice(second.begin(), items, std::next(items.begin(), items.size() / 2), items.end());
    SortByDependencies(items, dependencies, nameOf);
    SortByDependencies(second, dependencies, nameOf);
    auto current = items.begin();
    while (current != items.end() && !second.empty()) {
        if (GoesBefore(nameOf(second.front()), nameOf(*current), dependencies)) {
            items.splice(current, second, second.begin());
        } else {
            ++current;
        }
    }
    items.splice(items.end(), second);
}

}  // namespace Vorn
