#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vorn {
class Configuration;
}

namespace libs {
namespace button {

// Where the button functions keep their settings: the configuration file of the data folder
// ("application.datapath.ini" of the application's configuration). Null when the application or
// that layer is missing; the functions then run on their defaults and save nothing.
std::shared_ptr<Vorn::Configuration> DataFolderSettings();

// The integer at `key`, or `defaultValue` when there is no store, no such key or no integer there.
int ReadSetting(const std::shared_ptr<Vorn::Configuration>& settings, const std::string& key,
                int defaultValue);

// Saves the integer; a store that is missing or refuses the write is logged, never thrown, since
// the callers run on the hot-key, timer and pen threads.
void WriteSetting(const std::shared_ptr<Vorn::Configuration>& settings, const std::string& key,
                  int value);
// Saves several integers in one step where the store can (a file is written once, with all of
// them), else one after the other, which is logged; failures as WriteSetting.
void WriteSettings(const std::shared_ptr<Vorn::Configuration>& settings,
                   const std::vector<std::pair<std::string, int>>& values);

}  // namespace button
}  // namespace libs
