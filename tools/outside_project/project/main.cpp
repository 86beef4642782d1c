// Uses a few framework calls through the installed headers and library; exits 1 on a wrong answer.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "vorn/foundation/exception.h"
#include "vorn/identity/account_identity.h"
#include "vorn/identity/file_system_identity.h"
#include "vorn/string/format.h"
#include "vorn/string/text_conversion.h"

// In extras_use.cpp: reads a JSON document with the extras' configuration; true when it worked.
bool ExtrasWork();

// Acts with this program's own account's rights, which it holds already: true when the framework
// says so, with the account's groups.
bool IdentityWorks() {
    gid_t group = 0;
    std::vector<gid_t> groups;
    if (!Vorn::GroupsOfUser(getuid(), group, groups)) {
        return false;
    }
    const Vorn::AccountIdentity own(geteuid(), getegid(), groups, Vorn::IdentityReach::Effective);
    return own.Taken();
}

int main() {
    const std::string formatted = Vorn::Format("%s-%04?x", std::string("vorn"), 0x4B0u);
    const std::wstring wide = Vorn::Utf8ToWide("\xC3\xA9t\xC3\xA9");
    bool thrown = false;
    try {
        VORN_THROW(Vorn::NotFoundException, "outside");
    } catch (const Vorn::FrameworkException& e) {
        thrown = e.ClassName() == "Vorn::NotFoundException";
    }
    if (formatted != "vorn-04b0" || wide != L"\u00E9t\u00E9" || !thrown || !ExtrasWork() ||
        !IdentityWorks()) {
        std::cerr << "outside project: unexpected results: " << formatted << "\n";
        return 1;
    }
    std::cout << "outside project: the installed framework works\n";
    return 0;
}
