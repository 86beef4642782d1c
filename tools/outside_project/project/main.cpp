// Uses a few framework calls through the installed headers and library; exits 1 on a wrong answer.
#include <iostream>
#include <string>

#include "vorn/foundation/exception.h"
#include "vorn/string/format.h"
#include "vorn/string/text_conversion.h"

// In extras_use.cpp: reads a JSON document with the extras' configuration; true when it worked.
bool ExtrasWork();

int main() {
    const std::string formatted = Vorn::Format("%s-%04?x", std::string("vorn"), 0x4B0u);
    const std::wstring wide = Vorn::Utf8ToWide("\xC3\xA9t\xC3\xA9");
    bool thrown = false;
    try {
        VORN_THROW(Vorn::NotFoundException, "outside");
    } catch (const Vorn::FrameworkException& e) {
        thrown = e.ClassName() == "Vorn::NotFoundException";
    }
    if (formatted != "vorn-04b0" || wide != L"\u00E9t\u00E9" || !thrown || !ExtrasWork()) {
        std::cerr << "outside project: unexpected results: " << formatted << "\n";
        return 1;
    }
    std::cout << "outside project: the installed framework works\n";
    return 0;
}
