#include "vorn/application/log_hook.h"

#include <atomic>

namespace Vorn {

namespace {
// Written once during Init and read from every thread that logs.
std::atomic<LogHook> processLogHook{nullptr};
}  // namespace

void SetLogHook(LogHook hook) {
    processLogHook.store(hook);
}

LogHook GetLogHook() {
    return processLogHook.load();
}

HookLogRecord::HookLogRecord(const char* sourceFile, int line, const char* function, int level)
    : hook_(GetLogHook()),
      sourceFile_(sourceFile),
      line_(line),
      function_(function),
      level_(level) {}

HookLogRecord::~HookLogRecord() {
    if (hook_ != nullptr) {
        hook_(sourceFile_, line_, function_, level_, text_.str().c_str());
    }
}

}  // namespace Vorn
