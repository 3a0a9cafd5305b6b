#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace wrenix::support {

// What stands at the path itself, a link not followed; a failed look-up fails the test.
inline struct stat status_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status;
}

inline ino_t inode_of(const std::string& path) {
  return status_of(path).st_ino;
}

}  // namespace wrenix::support
