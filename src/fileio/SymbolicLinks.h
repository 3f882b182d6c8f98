#pragma once

#ifndef _WIN32

#include <sys/stat.h>

#include <QString>
#include <optional>
#include <string>

namespace quillory {

// What a path names once every symbolic link in it has been followed.
struct ResolvedPath {
  std::string path;  // names no symbolic link, in any of its folders or at its end
  bool exists = false;
  struct stat st {};
};

// Follows the symbolic links of `path`, in its folders as well as at its end, the way the kernel
// does, and refuses one that the kernel's rule for shared folders forbids: in a sticky folder
// that everyone may write to, a link is followed only by its owner, or when the folder's owner
// owns it too. Anyone could have planted such a link to make this program read or write a file
// of its user's elsewhere. A path whose last part does not exist resolves to where it would be
// made. Nothing on success; otherwise the reason, ready for a message.
std::optional<QString> ResolveLinks(const std::string& path, ResolvedPath* resolved);

}  // namespace quillory

#endif
