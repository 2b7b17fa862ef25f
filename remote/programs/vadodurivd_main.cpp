// vadodurivd: runs the TCP scene server.  Each connection from a network
// scene proxy is served by a child process that renders on this machine,
// with every file the peer names kept inside the data directory.
#include <cerrno>
#include <climits>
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
               "                  [-t seconds] [-s pixels]\n"
               "  -p port       TCP port to listen on (default %d)\n"
               "  -a address    IPv4 address to listen on (default 127.0.0.1;\n"
               "                0.0.0.0 listens on every address)\n"
               "  -d directory  data directory: every file a client's scene reads or\n"
               "                writes is taken relative to it (default: the working\n"
               "                directory)\n"
               "  -c children   connections served at once (default 32)\n"
               "  -t seconds    idle time after which a connection is dropped\n"
               "                (default 300; 0 never)\n"
               "  -s pixels     largest image width and height (default 16384)\n",
               int(KvNetSceneProxyPort));
}

// A whole decimal number within [low, high].
bool Number(const char *text, long low, long high, long &value) {
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < low || v > high) return false;
  value = v;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  KvNetServerOptions options;
  long port = (unsigned short)KvNetSceneProxyPort;
  int c;
  while ((c = getopt(argc, argv, "p:a:d:c:t:s:h")) != -1) {
    long value = 0;
    switch (c) {
      case 'p':
        if (!Number(optarg, 1, 65535, value)) {
          std::fprintf(stderr, "vadodurivd: invalid port \"%s\"\n", optarg);
          return 1;
        }
        port = value;
        break;
      case 'a': options.address = optarg; break;
      case 'd': options.dataDirectory = optarg; break;
      case 'c':
        if (!Number(optarg, 1, 4096, value)) {
          std::fprintf(stderr, "vadodurivd: invalid child count \"%s\"\n", optarg);
          return 1;
        }
        options.maxChildren = value;
        break;
      case 't':
        if (!Number(optarg, 0, 86400, value)) {
          std::fprintf(stderr, "vadodurivd: invalid idle time \"%s\"\n", optarg);
          return 1;
        }
        options.idleSeconds = value;
        break;
      case 's':
        if (!Number(optarg, 1, 65535, value)) {
          std::fprintf(stderr, "vadodurivd: invalid image size \"%s\"\n", optarg);
          return 1;
        }
        options.maxImageSize = value;
        break;
      case 'h': Usage(stdout); return 0;
      default: Usage(stderr); return 1;
    }
  }
  if (optind < argc) {
    Usage(stderr);
    return 1;
  }
  if (std::strcmp(options.address, "0.0.0.0") == 0) options.address = nullptr;
  // The port is kept as the proxy's signed 16-bit value; the server reads it
  // back as unsigned.
  KvNetSceneProxyPort = short((unsigned short)port);
  std::fprintf(stderr, "vadodurivd: listening on %s port %ld, data directory %s\n",
               options.address ? options.address : "every address", port,
               options.dataDirectory ? options.dataDirectory : ".");
  KvNetServer(options);
  return 1;
}
