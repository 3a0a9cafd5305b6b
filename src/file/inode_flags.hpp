#pragma once

#include <system_error>

namespace wrenix::file {

// Gives the file open as `to` the inode flags of the one open as `from` that a file's owner
// may set (`chattr`: nodump, noatime, no copy-on-write, compression, synchronous writes),
// while `to` is still empty, as no copy-on-write requires. Succeeds when they are equal after
// (a file system without the flags has none to give); fails when they cannot be given.
std::error_code copy_inode_flags(int from, int to);

}  // namespace wrenix::file
