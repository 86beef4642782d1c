// Option processing: the options of the program and its subsystems, and the argument keys.
#include "application_log.h"
#include "application_state.h"
#include "vorn/application/application.h"
#include "vorn/foundation/exception.h"
#include "vorn/option/option_processor.h"

namespace Vorn {

// Only the low byte counts: 0 and 256 both turn the Unix style off, 1 turns it on.
void Application::SetOptionStyle(int style) {
    state_->unixOptionStyle = (style & 0xFF) != 0;
}

void Application::SetConfigSearchMode(int mode) {
    state_->configSearchMode = mode;
}

// SearchConfigFiles reads this key, so a new name has an effect only if it is set before
// AutoLoadConfigFile.
void Application::SetConfigName(const std::string& name) {
    GetInternalConfiguration()->SetString("application.configname", name);
}

std::vector<std::string>& Application::GetArgs() {
    return state_->args;
}

// Meant to be called from an option's callback: ProcessOptions tests the flag before each word,
// leaves the rest unparsed and skips the check for required options.
void Application::EndOptionProcessing() {
    state_->optionProcessingEnded = true;
}

void Application::RegisterOptions(OptionSet& options) {}

void Application::RegisterOptionHandles() {
    state_->core.RegisterOptions(state_->options);
    state_->internal.RegisterOptions(state_->options);
    state_->custom.RegisterOptions(state_->options);
    RegisterOptions(state_->options);
}

// Splits the command line into options, which go to their callbacks, and other words, which end up
// in remainingArgs for Main. The first element, the program's own name, is dropped.
void Application::ProcessOptions(const std::vector<std::string>& args) {
    std::vector<std::string> words(args);
    if (!words.empty()) {
        words.erase(words.begin());
    }
    try {
        if (!words.empty()) {
            // Recorded before parsing, so args and application.argv also hold the words that are
            // later consumed as options.
            AddArguments(words);
        }
        OptionProcessor processor(state_->options);
        processor.SetUnixStyle(state_->unixOptionStyle);
        auto word = words.begin();
        while (word != words.end() && !state_->optionProcessingEnded) {
            std::string name;
            std::string value;
            bool consumed = false;
            try {
                consumed = processor.Process(*word, name, value);
            } catch (const UnknownOptionException&) {
                if (!state_->ignoreUnknownOptions) {
                    throw;
                }
            }
            if (!consumed) {
                ++word;
                continue;
            }
            if (!name.empty()) {
                HandleOption(name, value);
            }
            // erase returns the position of the following word, so the iterator must not be
            // advanced as well.
            word = words.erase(word);
        }
        if (!state_->optionProcessingEnded) {
            processor.CheckRequired();
        }
        state_->remainingArgs.insert(state_->remainingArgs.end(), words.begin(), words.end());
    } catch (const FrameworkException& e) {
        state_->optionProcessingFailed = true;
        WriteEvent(3, std::string("Vorn Process Option Exception:") + e.what());
        VORN_APPLICATION_LOG("Vorn::Application::ProcessOptions", LogError)
            << "Process Option Exception:" << e.what();
        // The failure is recorded for OptionProcessingFailed, but the caller still receives the
        // exception.
        throw;
    } catch (...) {
        state_->optionProcessingFailed = true;
        throw;
    }
}

bool Application::OptionProcessingFailed() const {
    return state_->optionProcessingFailed;
}

void Application::HandleOption(const std::string& name, const std::string& value) {
    const Option& option = state_->options.GetOption(name);
    if (const OptionCallback callback = option.Callback()) {
        callback(name, value);
    }
}

// Numbering continues from the earlier count: after a call with 3 words, the next call's first
// word becomes application.argv[3].
void Application::AddArguments(const std::vector<std::string>& words) {
    Configuration& internal = *GetInternalConfiguration();
    const int base = internal.GetInt("application.argc", 0);
    internal.SetInt("application.argc", base + static_cast<int>(words.size()));
    for (std::size_t i = 0; i < words.size(); ++i) {
        internal.SetString("application.argv[" + std::to_string(base + static_cast<int>(i)) + "]",
                           words[i]);
    }
    state_->args.insert(state_->args.end(), words.begin(), words.end());
}

}  // namespace Vorn
