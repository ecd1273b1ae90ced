#pragma once
// Whether a group is its user's own private group. Many systems give each user a group of their own
// and a file-creation mask that lets the group write, so every folder the player makes is writable
// by that group; when nobody else is in it, that write bit hands no one else anything.
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvel::plugins {

struct UserAccount {
    std::string name;
    gid_t primary_group = 0;
};

struct GroupAccount {
    std::string name;
    gid_t gid = 0;
    std::vector<std::string> members;  // as the group database lists them
    // The accounts whose primary group it is: they belong to it without being listed as members.
    std::vector<std::string> primary_of = {};
};

// True when `group` is named as `user`, is the user's primary group, and neither lists another
// member nor is another account's primary group.
bool is_private_group(const UserAccount& user, const GroupAccount& group);

// The same, looked up in the account databases for the user `uid` and the group `gid`; false when
// either cannot be found.
bool is_private_group_of(uid_t uid, gid_t gid);

}  // namespace orvel::plugins
