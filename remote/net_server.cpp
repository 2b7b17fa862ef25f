// KvNetServer: accepts connections on the scene port and forks one child per
// connection.  The parent reaps its finished children, retries transient
// accept failures, drops a connection it cannot fork for or that exceeds the
// child limit, and goes on.  Each child replays the stream on its own scene
// without translating handles, since the peer holds the scene's own.
#include "remote/net_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/error.h"
#include "remote/binary_server.h"
#include "remote/net_scene_proxy.h"
#include "remote/scene_messages.h"
#include "remote/tcp.h"
#include "scene/scene.h"
#include "scene/scene_path.h"
#include "scene/scene_proxy.h"

namespace {

const char *const kLocation = "KvNetServer";

// Creates the element of a creation message and returns its handle.
long Create(KvScene &scene, const KvSceneMessage &m) {
  switch (m.code) {
    case KV_MSG_NEW_CAMERA:
      return scene.NewCamera(m.name, m.args);
    case KV_MSG_NEW_IMAGER:
      return scene.NewImager(m.name, m.args);
    case KV_MSG_NEW_INTERFACE:
      return scene.NewInterface(m.name, m.args);
    case KV_MSG_NEW_INTERIOR:
      return scene.NewInterior(m.name, m.args);
    case KV_MSG_NEW_LIGHT:
      return scene.NewLight(m.name, m.args);
    case KV_MSG_NEW_MATERIAL:
      return scene.NewMaterial(m.name, m.args);
    case KV_MSG_NEW_OBJECT:
      return scene.NewObject(m.name, m.args);
    case KV_MSG_NEW_PATTERN:
      return scene.NewPattern(m.name, m.args);
    case KV_MSG_NEW_TEXTURE:
      return scene.NewTexture(m.name);
    default:
      return scene.NewTrimmer(m.name, m.args);
  }
}

// Replays one message other than Begin, End and the creations.
void Apply(KvScene &scene, const KvSceneMessage &m, long maxImageSize) {
  switch (m.code) {
    case KV_MSG_IMAGER_BEGIN:
      scene.ImagerBegin(m.handle);
      break;
    case KV_MSG_IMAGER_END:
      scene.ImagerEnd();
      break;
    case KV_MSG_INTERIOR_BEGIN:
      scene.InteriorBegin(m.handle);
      break;
    case KV_MSG_INTERIOR_END:
      scene.InteriorEnd();
      break;
    case KV_MSG_LIGHT_ON:
      scene.LightOn(m.handle);
      break;
    case KV_MSG_LIGHT_OFF:
      scene.LightOff(m.handle);
      break;
    case KV_MSG_LIGHT_BEGIN:
      scene.LightBegin();
      break;
    case KV_MSG_LIGHT_END:
      scene.LightEnd();
      break;
    case KV_MSG_MATERIAL_BEGIN:
      scene.MaterialBegin(m.handle);
      break;
    case KV_MSG_MATERIAL_END:
      scene.MaterialEnd();
      break;
    case KV_MSG_ADD_OBJECT:
      scene.AddObject(m.handle);
      break;
    case KV_MSG_TRANSFORM_BEGIN:
      scene.TransformBegin(m.transform);
      break;
    case KV_MSG_TRANSFORM_END:
      scene.TransformEnd();
      break;
    case KV_MSG_RADIOSITY:
      scene.Radiosity();
      break;
    case KV_MSG_RENDER:
      if (m.width < 1 || m.width > maxImageSize || m.height < 1 || m.height > maxImageSize)
        KvStreamFault(kLocation, KvFormatMessage("image size %ld x %ld is outside 1 to %ld",
                                                 m.width, m.height, maxImageSize));
      scene.Render(m.handle, m.width, m.height, m.window[0], m.window[1], m.window[2], m.window[3]);
      break;
    default:
      break;
  }
}

bool IsCreation(long code) { return code >= KV_MSG_NEW_CAMERA && code <= KV_MSG_NEW_TRIMMER; }

// Accept failures that concern one connection or a passing shortage.
bool Transient(int error) {
  switch (error) {
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case EPERM:
      return true;
    default:
      return false;
  }
}

// Read and write time limits of a connection; 0 lifts them.
void SetTimeouts(int fd, long seconds) {
  struct timeval tv;
  tv.tv_sec = seconds > 0 ? seconds : 0;
  tv.tv_usec = 0;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The children being served, with their peer addresses.
std::map<pid_t, in_addr_t> gChildren;

// Reaps every finished child.
void Reap() {
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
    gChildren.erase(pid);
}

long ConnectionsFrom(in_addr_t address) {
  long n = 0;
  for (const auto &child : gChildren)
    n += child.second == address;
  return n;
}

// The report a child writes when its life ends by the clock, made before
// the alarm can come.
char gLifeMessage[160];
size_t gLifeMessageLength;

void LifeEnded(int) {
  (void)!write(2, gLifeMessage, gLifeMessageLength);
  _exit(1);
}

// Ends the child after `seconds` of life (0: never), whatever it is doing.
void LimitLife(long seconds) {
  if (seconds <= 0)
    return;
  gLifeMessageLength = size_t(
      std::snprintf(gLifeMessage, sizeof gLifeMessage,
                    "\nError (KvFault):\n%s\nconnection ended after its time limit of %ld s\n\n",
                    kLocation, seconds));
  if (gLifeMessageLength >= sizeof gLifeMessage)
    gLifeMessageLength = sizeof gLifeMessage - 1;
  struct sigaction action {};
  action.sa_handler = LifeEnded;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  alarm(unsigned(seconds));
}

}  // namespace

void KvNetServeConnection(int fd, const char *dataRoot, const KvNetServerOptions &options) {
  KvNetIOStream stream(fd);
  KvBinaryMessageReader reader(stream, kLocation, options.maxValueBytes);
  KvSceneMessage m;
  // A connection that does not open promptly gives its place back soon.
  long opening = options.openingSeconds;
  if (opening <= 0 || (options.idleSeconds > 0 && options.idleSeconds < opening))
    opening = options.idleSeconds;
  SetTimeouts(fd, opening);
  if (reader.ReadCode() != KV_MSG_BEGIN)
    KvStreamFault(kLocation, "wrong starting message");
  SetTimeouts(fd, options.idleSeconds);

  KvScene *scene = new KvScene(10240);
  if (!KvSetSceneDataRoot(scene, dataRoot))
    KvStreamFault(kLocation, KvFormatMessage("cannot use data directory \"%s\"", dataRoot));
  for (;;) {
    m.code = reader.ReadCode();
    if (m.code == KV_MSG_END)
      break;
    if (m.code <= KV_MSG_BEGIN)
      reader.Unrecognized(m.code);
    reader.ReadBody(m);
    if (IsCreation(m.code))
      KvWriteInt32(stream, Create(*scene, m), kLocation);
    else
      Apply(*scene, m, options.maxImageSize);
  }
  KvDeleteCameras(scene);
  delete scene;
}

void KvNetServer() { KvNetServer(KvNetServerOptions()); }

void KvNetServer(const KvNetServerOptions &options) {
  nw_init("Vadoduriv", 0);

  const char *directory = options.dataDirectory ? options.dataDirectory : ".";
  char *root = realpath(directory, nullptr);
  struct stat st;
  if (!root || stat(root, &st) != 0 || !S_ISDIR(st.st_mode))
    KvStreamFault(kLocation, KvFormatMessage("cannot use data directory \"%s\"", directory));
  long maxChildren = options.maxChildren > 0 ? options.maxChildren : 1;

  int listener = nw_make_socket_at((unsigned short)KvNetSceneProxyPort, options.address);
  if (listener < 0)
    KvStreamFault(kLocation, "cannot create connection port");
  if (listen(listener, 5) < 0)
    KvStreamFault(kLocation, "cannot listen for connections");

  for (;;) {
    Reap();
    // Wake at least once a second to reap children that ended meanwhile.
    struct pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0)
      continue;

    struct sockaddr_in peer;
    socklen_t length = sizeof peer;
    int fd = accept(listener, reinterpret_cast<struct sockaddr *>(&peer), &length);
    if (fd < 0) {
      int error = errno;
      if (!Transient(error))
        KvStreamFault(kLocation, "error accepting connection");
      // Out of descriptors or memory: give the children a moment.
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
        usleep(100000);
      continue;
    }
    std::fprintf(stderr, "Server: connect from host %s, port %d.\n", inet_ntoa(peer.sin_addr),
                 int(ntohs(peer.sin_port)));

    Reap();
    long children = long(gChildren.size());
    if (children >= maxChildren) {
      std::fprintf(stderr, "Server: %ld connections already served, closing host %s, port %d.\n",
                   children, inet_ntoa(peer.sin_addr), int(ntohs(peer.sin_port)));
      close(fd);
      continue;
    }
    // One address cannot take every place.
    long fromPeer = ConnectionsFrom(peer.sin_addr.s_addr);
    if (options.maxPerPeer > 0 && fromPeer >= options.maxPerPeer) {
      std::fprintf(stderr, "Server: %ld connections already served for host %s, closing port %d.\n",
                   fromPeer, inet_ntoa(peer.sin_addr), int(ntohs(peer.sin_port)));
      close(fd);
      continue;
    }
    // Replies are small and awaited: send them at once.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Nothing buffered may be written twice, by the parent and the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
      KvReportError("forking error", kLocation, 0);
      close(fd);
      continue;
    }
    if (pid == 0) {
      close(listener);
      LimitLife(options.lifeSeconds);
      KvNetServeConnection(fd, root, options);
      std::exit(0);
    }
    close(fd);
    gChildren[pid] = peer.sin_addr.s_addr;
  }
}
