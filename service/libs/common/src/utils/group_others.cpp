#include "libs/common/utils/group_others.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace libs::common::utils {

namespace {

constexpr std::size_t kFirstBuffer = 4096;
// Far beyond any real entry; an entry that needs more is not read.
constexpr std::size_t kMostBuffer = 1 << 20;

// Looks an entry up with one of the C library's reentrant lookups, `lookup(&entry, buffer, size,
// &found)`, growing the buffer while the entry does not fit. The lookup's error (ERANGE for an
// entry too large to read); `found` is the entry, or null for none.
template <typename Entry, typename Lookup>
int LookUp(Lookup lookup, Entry& entry, std::vector<char>& buffer, Entry*& found) {
    found = nullptr;
    for (buffer.resize(kFirstBuffer); buffer.size() <= kMostBuffer;
         buffer.resize(buffer.size() * 2)) {
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (error != ERANGE) {
            return error;
        }
    }
    found = nullptr;
    return ERANGE;
}

enum class Answer { Yes, No, Unknown };

// Whether the named member is an account other than root and the user.
Answer MemberIsSomeoneElse(const char* name, uid_t user) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer;
    const int error =
        LookUp([name](passwd* into, char* bytes, std::size_t size,
                      passwd** result) { return getpwnam_r(name, into, bytes, size, result); },
               entry, buffer, found);
    if (error != 0 || found == nullptr) {
        return Answer::Unknown;
    }
    return IsSomeoneElse(found->pw_uid, user) ? Answer::Yes : Answer::No;
}

// The group's entry, as getgrgid_r gives it.
int LookUpGroup(gid_t gid, group& entry, std::vector<char>& buffer, group*& found) {
    return LookUp([gid](group* into, char* bytes, std::size_t size,
                        group** result) { return getgrgid_r(gid, into, bytes, size, result); },
                  entry, buffer, found);
}

// Whether the group's entry (null where the database does not know the group) lists an account
// other than root and the user as a member; Unknown when a member names no account.
Answer ListedMembersHoldOthers(const group* found, uid_t user) {
    if (found == nullptr || found->gr_mem == nullptr) {
        return Answer::No;
    }
    for (char** member = found->gr_mem; *member != nullptr; ++member) {
        if (const Answer answer = MemberIsSomeoneElse(*member, user); answer != Answer::No) {
            return answer;
        }
    }
    return Answer::No;
}

// The password database is walked with the process's one enumeration (setpwent, getpwent_r,
// endpwent), which two threads must not share: every walk of this program's holds this lock.
std::mutex passwordWalkMutex;

// Whether an account other than root and the user has the group as its primary group.
Answer PrimaryMembersHoldOthers(gid_t gid, uid_t user) {
    std::lock_guard<std::mutex> lock(passwordWalkMutex);
    setpwent();
    Answer answer = Answer::No;
    std::vector<char> buffer(kFirstBuffer);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < kMostBuffer) {
            buffer.resize(buffer.size() * 2);  // the same entry comes again
            continue;
        }
        if (error == ENOENT || (error == 0 && found == nullptr)) {
            break;  // the end of the database
        }
        if (error != 0) {
            answer = Answer::Unknown;
            break;
        }
        if (found->pw_gid == gid && IsSomeoneElse(found->pw_uid, user)) {
            answer = Answer::Yes;
            break;
        }
    }
    endpwent();
    return answer;
}

// Whether the group is named as the user, whose primary group it is: Debian's user private group.
// Its listed members are looked at on their own.
bool IsUsersPrivateGroup(const group* found, const Vorn::Processes::SessionUser& user) {
    return found != nullptr && found->gr_gid == user.gid && user.name == found->gr_name;
}

GroupMembers Members(Answer answer) {
    return answer == Answer::Yes ? GroupMembers::Others : GroupMembers::Unknown;
}

}  // namespace

bool IsSomeoneElse(uid_t uid, uid_t user) {
    return uid != 0 && uid != user;
}

GroupMembers GroupHoldsOthers(gid_t gid, const Vorn::Processes::SessionUser& user,
                              AccountList list) {
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer;
    if (LookUpGroup(gid, entry, buffer, found) != 0) {
        return GroupMembers::Unknown;
    }
    if (const Answer listed = ListedMembersHoldOthers(found, user.uid); listed != Answer::No) {
        return Members(listed);
    }
    if (const Answer primary = PrimaryMembersHoldOthers(gid, user.uid); primary != Answer::No) {
        return Members(primary);
    }
    if (list == AccountList::Complete || IsUsersPrivateGroup(found, user)) {
        return GroupMembers::NobodyElse;
    }
    return GroupMembers::Unknown;
}

}  // namespace libs::common::utils
