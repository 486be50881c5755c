#pragma once
// A word to the person at the desktop where standard error goes unseen (a
// saver started on idle): a desktop notification, at most once per login.
#include <string>

namespace tb {

// Shows `summary` and `body` through org.freedesktop.Notifications on the
// session bus, unless a notice under `key` was shown since this login
// began (a mark in $XDG_RUNTIME_DIR, which the login's end clears). False
// if none was sent (sent before, or no one serves notifications).
bool NoticeOncePerLogin(const std::string& key, const std::string& summary, const std::string& body);

}  // namespace tb
