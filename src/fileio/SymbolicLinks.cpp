#include "SymbolicLinks.h"

#ifndef _WIN32

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "FileFailures.h"

namespace quillory {

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel follows at most 40 links in one path

// The parts of `path` between its slashes, the last first, so the next to walk is at the back.
void PushParts(const std::string& path, std::vector<std::string>* parts) {
  std::vector<std::string> forward;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) forward.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  parts->insert(parts->end(), forward.rbegin(), forward.rend());
}

// `folder` (which names no link) and `name` inside it; "" stands for the root.
std::string Join(const std::string& folder, const std::string& name) { return folder + '/' + name; }

bool IsProtectedLink(const std::string& folder, const struct stat& link) {
  struct stat st;
  if (::stat(folder.empty() ? "/" : folder.c_str(), &st) != 0) return false;
  const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
  return shared && link.st_uid != ::geteuid() && link.st_uid != st.st_uid;
}

}  // namespace

std::optional<QString> ResolveLinks(const std::string& path, ResolvedPath* resolved) {
  std::vector<std::string> rest;
  PushParts(path, &rest);
  // The part of the path walked so far: "" for the root, "." for the working folder.
  std::string done = path.starts_with('/') ? std::string() : std::string(".");
  int hops = 0;
  while (!rest.empty()) {
    const std::string name = rest.back();
    rest.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      // What is walked holds no link, so its parent is the folder before its last part; above
      // the working folder the path keeps going up.
      const std::size_t slash = done.rfind('/');
      const bool up = done == "." || done == ".." || done.ends_with("/..");
      if (up)
        done += "/..";
      else if (slash != std::string::npos)
        done.resize(slash);
      continue;
    }
    const std::string candidate = Join(done, name);
    struct stat st;
    if (::lstat(candidate.c_str(), &st) != 0) {
      if (errno == ENOENT && rest.empty()) {
        *resolved = {candidate, false, {}};
        return std::nullopt;
      }
      return SystemReason(errno);
    }
    if (S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinkHops) return SystemReason(ELOOP);
      if (IsProtectedLink(done, st))
        return QStringLiteral(
            "it is a symbolic link in a shared folder, owned by another user; it is not followed");
      std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t length = ::readlink(candidate.c_str(), link.data(), link.size());
      if (length < 0) return SystemReason(errno);
      link.resize(static_cast<std::size_t>(length));
      if (link.starts_with('/')) done.clear();
      PushParts(link, &rest);
      continue;
    }
    if (!rest.empty() && !S_ISDIR(st.st_mode)) return SystemReason(ENOTDIR);
    done = candidate;
    if (rest.empty()) {
      *resolved = {candidate, true, st};
      return std::nullopt;
    }
  }
  // The path named a folder itself ("/", ".", "a/..").
  const std::string folder = done.empty() ? std::string("/") : done;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return SystemReason(errno);
  *resolved = {folder, true, st};
  return std::nullopt;
}

}  // namespace quillory

#endif
