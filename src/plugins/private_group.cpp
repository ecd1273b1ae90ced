#include "plugins/private_group.h"

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <mutex>
#include <optional>
#include <pwd.h>

namespace orvel::plugins {

namespace {

// The reentrant look-ups (scans run on worker threads) want a buffer of their own; a group with a
// long member list can need more than a first guess, so the buffer grows until the entry fits.
template <class Entry, class Lookup>
bool lookup_entry(Lookup&& lookup, Entry& entry, std::vector<char>& buffer) {
    if (buffer.empty()) buffer.resize(16 * 1024);
    for (;;) {
        Entry* found = nullptr;
        const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 22)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && found != nullptr;
    }
}

std::optional<UserAccount> user_account(uid_t uid) {
    struct passwd entry {};
    std::vector<char> buffer;
    const bool found = lookup_entry(
        [uid](struct passwd* e, char* b, std::size_t n, struct passwd** out) { return ::getpwuid_r(uid, e, b, n, out); },
        entry, buffer);
    if (!found) return std::nullopt;
    return UserAccount{entry.pw_name, entry.pw_gid};
}

std::optional<GroupAccount> group_account(gid_t gid) {
    struct group entry {};
    std::vector<char> buffer;
    const bool found = lookup_entry(
        [gid](struct group* e, char* b, std::size_t n, struct group** out) { return ::getgrgid_r(gid, e, b, n, out); },
        entry, buffer);
    if (!found) return std::nullopt;
    GroupAccount group{entry.gr_name, entry.gr_gid, {}};
    for (char** member = entry.gr_mem; member && *member; ++member) group.members.emplace_back(*member);
    return group;
}

// The names of the accounts whose primary group is `gid`. The account database is walked with one
// shared position, so walks are taken one at a time.
std::vector<std::string> accounts_with_primary_group(gid_t gid) {
    static std::mutex walking;  // guards the database's walking position
    std::lock_guard lock(walking);
    std::vector<std::string> names;
    std::vector<char> buffer;
    struct passwd entry {};
    const auto next = [](struct passwd* e, char* b, std::size_t n, struct passwd** out) { return ::getpwent_r(e, b, n, out); };
    ::setpwent();
    while (lookup_entry(next, entry, buffer))
        if (entry.pw_gid == gid) names.emplace_back(entry.pw_name);
    ::endpwent();
    return names;
}

}  // namespace

bool is_private_group(const UserAccount& user, const GroupAccount& group) {
    if (user.name.empty() || group.name != user.name || group.gid != user.primary_group) return false;
    const auto only_the_user = [&](const std::vector<std::string>& names) {
        return std::all_of(names.begin(), names.end(), [&](const std::string& name) { return name == user.name; });
    };
    return only_the_user(group.members) && only_the_user(group.primary_of);
}

bool is_private_group_of(uid_t uid, gid_t gid) {
    const auto user = user_account(uid);
    if (!user) return false;
    auto group = group_account(gid);
    if (!group) return false;
    group->primary_of = accounts_with_primary_group(gid);
    return is_private_group(*user, *group);
}

}  // namespace orvel::plugins
