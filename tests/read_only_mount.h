// SPDX-License-Identifier: GPL-3.0-or-later
// A folder seen read-only at another path, as a read-only share is: a bind
// mount remounted read-only (root may write any file, but not on a
// read-only mount), undone when it goes out of scope. The mounts are made in
// a mount namespace of the test process's own when it can have one (a
// process of one thread), so that nothing of them outlives it; else in the
// system's. Without the right to mount, Mounted() is false and Why() says
// why, for GTEST_SKIP.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

class TReadOnlyMount {
 public:
  TReadOnlyMount(const std::string& source, const std::string& target) : target_(target) {
    static const bool own = ::unshare(CLONE_NEWNS) == 0 &&
                            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    (void)own;
    ::mkdir(target.c_str(), 0755);
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      why_ = std::string("mount --bind: ") + std::strerror(errno);
      return;
    }
    if (::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      why_ = std::string("mount -o remount,bind,ro: ") + std::strerror(errno);
      ::umount2(target.c_str(), MNT_DETACH);
      return;
    }
    mounted_ = true;
  }
  ~TReadOnlyMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  TReadOnlyMount(const TReadOnlyMount&) = delete;
  TReadOnlyMount& operator=(const TReadOnlyMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

 private:
  std::string target_;
  std::string why_;
  bool mounted_ = false;
};
