#pragma once

#include <QCoreApplication>
#include <functional>

#include "vorn/test_support/eventually.h"

// Runs Qt's events until the condition holds; false when it never does in the usual wait.
inline bool ProcessUntil(const std::function<bool()>& condition) {
    return Vorn::Testing::Eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    });
}
