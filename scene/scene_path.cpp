// Data root of a scene and the one check that every file-opening element
// goes through.
#include "scene/scene_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/error.h"
#include "scene/internal_scene.h"
#include "scene/scene.h"

void KvSceneDirectories::Close() {
  for (auto &entry : fds)
    close(entry.second);
  fds.clear();
}

bool KvSetSceneDataRoot(KvScene *scene, const char *root) {
  if (!scene)
    return false;
  KvInternalScene *s = scene->GetInternal();
  if (!root || !*root) {
    s->dataDirectories.Close();
    s->dataRoot.clear();
    return true;
  }
  char *resolved = realpath(root, nullptr);
  if (!resolved)
    return false;
  int fd = open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::free(resolved);
    return false;
  }
  s->dataDirectories.Close();
  s->dataDirectories.fds[""] = fd;
  s->dataRoot = resolved;
  std::free(resolved);
  return true;
}

const char *KvGetSceneDataRoot(const KvScene *scene) {
  if (!scene || scene->GetInternal()->dataRoot.empty())
    return nullptr;
  return scene->GetInternal()->dataRoot.c_str();
}

namespace {

// Links followed in one name before it counts as a loop.
constexpr int kMaxLinks = 40;
// Directories a scene keeps open for its names.
constexpr size_t kMaxDirectories = 256;

// True when the relative name has no ".." part.
bool StaysBelow(const char *name) {
  const char *p = name;
  while (*p) {
    const char *end = std::strchr(p, '/');
    size_t length = end ? size_t(end - p) : std::strlen(p);
    if (length == 2 && p[0] == '.' && p[1] == '.')
      return false;
    if (!end)
      break;
    p = end + 1;
  }
  return true;
}

// Appends the parts of a path to the front of the queue, in order.
void PushFront(std::deque<std::string> &queue, const std::string &path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos)
      end = path.size();
    if (end > at)
      parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  for (auto p = parts.rbegin(); p != parts.rend(); ++p)
    queue.push_front(*p);
}

std::string Join(const std::vector<std::string> &parts) {
  std::string path;
  for (const std::string &p : parts)
    path += (path.empty() ? "" : "/") + p;
  return path;
}

// The outcome of walking a name below the root.
enum class Walk { kInside, kOutside, kLink, kTooMany };

// Walks `name` from the root's descriptor: `directory` becomes the path from
// the root of the directory that holds the file, `fd` a descriptor of it
// (kept in the scene), `rest` the file's name in it, followed by any parts
// below a directory that does not exist (the open then fails).
Walk WalkName(KvSceneDirectories &dirs, const std::string &root, const char *name, bool output,
              int &fd, std::string &rest) {
  std::deque<std::string> queue;
  PushFront(queue, name);
  std::vector<std::string> where;
  // Descriptors of the directories in `where`, below the root's.
  std::vector<int> open;
  auto current = [&] { return open.empty() ? dirs.fds[""] : open.back(); };
  auto closeAll = [&] {
    for (int d : open)
      close(d);
    open.clear();
  };
  int links = 0;
  rest.clear();
  while (!queue.empty()) {
    std::string part = queue.front();
    queue.pop_front();
    if (part == ".")
      continue;
    if (part == "..") {
      // Only a link's target can climb; the root is the top.
      if (where.empty()) {
        closeAll();
        return Walk::kOutside;
      }
      where.pop_back();
      close(open.back());
      open.pop_back();
      continue;
    }
    bool last = queue.empty();
    struct stat st;
    if (fstatat(current(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // A file still to be made, or a missing directory that fails the open.
      rest = part;
      for (const std::string &p : queue)
        rest += "/" + p;
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      if (last && output) {
        closeAll();
        return Walk::kLink;
      }
      if (++links > kMaxLinks) {
        closeAll();
        return Walk::kOutside;
      }
      // One byte more than the link's size, to see a target that grew.
      std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 2);
      ssize_t n = readlinkat(current(), part.c_str(), target.data(), target.size() - 1);
      if (n < 0 || size_t(n) >= target.size() - 1) {
        closeAll();
        return Walk::kOutside;
      }
      std::string to(target.data(), size_t(n));
      if (!to.empty() && to[0] == '/') {
        // An absolute target stays inside only when it names the root's
        // own path.
        if (to.compare(0, root.size(), root) != 0 ||
            (to.size() > root.size() && to[root.size()] != '/')) {
          closeAll();
          return Walk::kOutside;
        }
        closeAll();
        where.clear();
        to = to.substr(root.size());
      }
      PushFront(queue, to);
      continue;
    }
    if (last) {
      rest = part;
      break;
    }
    int next = openat(current(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // Not a directory (or replaced meanwhile): the open fails on it.
      rest = part;
      for (const std::string &p : queue)
        rest += "/" + p;
      break;
    }
    where.push_back(part);
    open.push_back(next);
  }
  // Keep one descriptor per directory for the scene's life.
  std::string key = Join(where);
  auto known = dirs.fds.find(key);
  if (known != dirs.fds.end()) {
    fd = known->second;
    closeAll();
    return Walk::kInside;
  }
  if (dirs.fds.size() >= kMaxDirectories) {
    closeAll();
    return Walk::kTooMany;
  }
  fd = open.back();
  open.pop_back();
  closeAll();
  dirs.fds[key] = fd;
  return Walk::kInside;
}

}  // namespace

bool KvResolveScenePath(const KvScene *scene, const char *name, std::string &path,
                        const char *location, bool output) {
  const char *root = KvGetSceneDataRoot(scene);
  if (!root) {
    path = name ? name : "";
    return true;
  }
  Walk walk = Walk::kOutside;
  if (name && *name && name[0] != '/' && StaysBelow(name)) {
    int fd = -1;
    std::string rest;
    walk = WalkName(scene->GetInternal()->dataDirectories, root, name, output, fd, rest);
    if (walk == Walk::kInside) {
      path = "/proc/self/fd/" + std::to_string(fd) + (rest.empty() ? "" : "/" + rest);
      return true;
    }
  }
  const char *text = name ? name : "";
  std::string message =
      walk == Walk::kLink ? KvFormatMessage("file name \"%s\" is a link", text)
      : walk == Walk::kTooMany
          ? KvFormatMessage("file name \"%s\" is in one directory too many", text)
          : KvFormatMessage("file name \"%s\" is outside the data directory", text);
  KvError error(message.c_str(), location, 1);
  scene->GetErrorHandler()(error);
  path.clear();
  return false;
}

int KvOutputOpenFlags(const char *path) {
  static const char kFds[] = "/proc/self/fd/";
  const size_t n = sizeof kFds - 1;
  if (!path || std::strncmp(path, kFds, n) != 0)
    return 0;
  const char *p = path + n;
  if (*p < '0' || *p > '9')
    return 0;
  while (*p >= '0' && *p <= '9')
    p++;
  return p[0] == '/' && p[1] ? O_NOFOLLOW : 0;
}
