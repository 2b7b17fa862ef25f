// vadodurivd: runs the TCP scene server.  Each connection from a network
// scene proxy is served by a child process that renders on this machine,
// with every file the peer names kept inside the data directory.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "remote/net_scene_proxy.h"
#include "remote/net_server.h"

namespace {

void Usage(FILE *out) {
  std::fprintf(out,
               "usage: vadodurivd [-p port] [-a address] [-d directory] [-c children]\n"
               "                  [-n connections] [-o seconds] [-t seconds] [-b seconds]\n"
               "                  [-l seconds] [-s pixels] [-m mebibytes]\n"
               "  -p port       TCP port to listen on (default %d)\n"
               "  -a address    IPv4 address to listen on (default 127.0.0.1;\n"
               "                0.0.0.0 listens on every address)\n"
               "  -d directory  data directory: every file a client's scene reads or\n"
               "                writes is taken relative to it (default: the working\n"
               "                directory)\n"
               "  -c children   connections served at once (default 32)\n"
               "  -n connections\n"
               "                connections served at once for one client address\n"
               "                (default 4; 0 no limit)\n"
               "  -o seconds    time a new connection has to send its whole opening\n"
               "                message (default 10; 0 only the idle rules)\n"
               "  -t seconds    idle time after which a connection is dropped; a message\n"
               "                that has begun must bring 16384 bytes in each such time\n"
               "                (default 300; 0 never)\n"
               "  -b seconds    time a connection may spend outside its renders, sending\n"
               "                and building its scene, from its start (default 600;\n"
               "                0 no limit)\n"
               "  -l seconds    time a connection may last in all, its renders included\n"
               "                (default 3600; 0 no limit)\n"
               "  -s pixels     largest image width and height (default 16384)\n"
               "  -m mebibytes  parameter values one connection may send in all\n"
               "                (default 64; 0 no limit)\n",
               int(KvNetSceneProxyPort));
}

// A whole decimal number within [low, high].
bool Number(const char *text, long low, long high, long &value) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < low || v > high)
    return false;
  value = v;
  return true;
}

// The line a supervisor waits for: printed once the socket listens, so that
// a port another process holds never looks served.
void Listening(const KvNetServerOptions &options) {
  std::fprintf(stderr, "vadodurivd: listening on %s port %u, data directory %s\n",
               options.address ? options.address : "every address",
               unsigned((unsigned short)KvNetSceneProxyPort),
               options.dataDirectory ? options.dataDirectory : ".");
}

}  // namespace

int main(int argc, char **argv) {
  KvNetServerOptions options;
  long port = (unsigned short)KvNetSceneProxyPort;
  long valueMebibytes = long(options.maxValueBytes >> 20);
  // The numeric options: letter, what a bad value is called, range, field.
  const struct {
    int letter;
    const char *what;
    long low, high;
    long *field;
  } numbers[] = {{'p', "port", 1, 65535, &port},
                 {'c', "child count", 1, 4096, &options.maxChildren},
                 {'n', "connection count", 0, 4096, &options.maxPerPeer},
                 {'o', "opening time", 0, 86400, &options.openingSeconds},
                 {'t', "idle time", 0, 86400, &options.idleSeconds},
                 {'b', "building time", 0, 31 * 86400, &options.buildSeconds},
                 {'l', "time limit", 0, 31 * 86400, &options.lifeSeconds},
                 {'s', "image size", 1, 65535, &options.maxImageSize},
                 {'m', "value size", 0, 1 << 20, &valueMebibytes}};
  int c;
  while ((c = getopt(argc, argv, "p:a:d:c:n:o:t:b:l:s:m:h")) != -1) {
    if (c == 'a') {
      options.address = optarg;
    } else if (c == 'd') {
      options.dataDirectory = optarg;
    } else if (c == 'h') {
      Usage(stdout);
      return 0;
    } else {
      bool known = false;
      for (const auto &n : numbers) {
        if (n.letter != c)
          continue;
        known = true;
        if (!Number(optarg, n.low, n.high, *n.field)) {
          std::fprintf(stderr, "vadodurivd: invalid %s \"%s\"\n", n.what, optarg);
          return 1;
        }
      }
      if (!known) {
        Usage(stderr);
        return 1;
      }
    }
  }
  if (optind < argc) {
    Usage(stderr);
    return 1;
  }
  options.maxValueBytes = (long long)valueMebibytes << 20;
  if (std::strcmp(options.address, "0.0.0.0") == 0)
    options.address = nullptr;
  // The port is kept as the proxy's signed 16-bit value; the server reads it
  // back as unsigned.
  KvNetSceneProxyPort = short((unsigned short)port);
  // A log whose reader is gone costs only the log, from the first line on
  // (the server ignores SIGPIPE from here on too).
  std::signal(SIGPIPE, SIG_IGN);
  options.listening = Listening;
  KvNetServer(options);
  return 1;
}
