/*
 * Maps between privilege numbers, names and the Luid that a WinPrivilege holds, by way of the
 * privilege table. The wide-character functions convert their text and leave the work to the
 * narrow ones. Functions that return a Result report an unknown privilege as ENOENT with an empty
 * value instead of throwing.
 */
#include "vorn/system/win_privilege.h"

#include <cerrno>

#include "privilege_table.h"
#include "vorn/string/text_conversion.h"

namespace Vorn {

namespace {

std::error_code Success() {
    return std::error_code(0, std::system_category());
}

std::error_code NoSuchPrivilege() {
    return std::error_code(ENOENT, std::system_category());
}

}  // namespace

std::wstring WinPrivilege::GetPrivilegeNameW(uint32_t number) {
    return Utf8ToWide(GetPrivilegeName(number));
}

std::string WinPrivilege::GetPrivilegeName(uint32_t number) {
    const PrivilegeEntry* entry = PrivilegeByNumber(number);
    return entry != nullptr ? entry->name : std::string();
}

WinPrivilege::Result<std::shared_ptr<WinPrivilege>> WinPrivilege::FromNameW(
    const std::wstring& name) {
    return FromName(WideToUtf8(name));
}

WinPrivilege::Result<std::shared_ptr<WinPrivilege>> WinPrivilege::FromName(
    const std::string& name) {
    uint32_t number = 0;
    if (!PrivilegeNumberOfName(name.c_str(), number)) {
        return {NoSuchPrivilege(), nullptr};
    }
    Luid luid;
    // The Luid's low part is the table number plus one, so number 0 is stored as 1.
    luid.lowPart = number + 1;
    return {Success(), std::make_shared<WinPrivilege>(luid)};
}

WinPrivilege::Result<std::shared_ptr<WinPrivilege>> WinPrivilege::FromId(uint32_t number) {
    // Goes through the name, so a number without a table entry is looked up as an empty name.
    return FromName(GetPrivilegeName(number));
}

WinPrivilege::Result<std::string> WinPrivilege::GetName() const {
    uint32_t number = 0;
    if (!PrivilegeNumberOfLuid(luid_, number)) {
        return {NoSuchPrivilege(), std::string()};
    }
    return {Success(), GetPrivilegeName(number)};
}

WinPrivilege::Result<std::wstring> WinPrivilege::GetNameW() const {
    auto name = GetName();
    return {name.first, Utf8ToWide(name.second)};
}

}  // namespace Vorn
