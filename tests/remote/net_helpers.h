// Loopback helpers for the TCP tests: listeners on 127.0.0.1 at a port the
// network proxy can name (below 32768), raw connections, and bounded waits.
#pragma once

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A listening socket on 127.0.0.1; port 0 and fd -1 when none could be made.
// Made with listening false, it only holds the port: connections to it are
// refused, and no other process can take the port meanwhile.
struct LoopbackListener {
  int fd = -1;
  int port = 0;
  explicit LoopbackListener(bool listening = true) {
    // Start somewhere different per process so parallel tests rarely meet.
    int start = 20000 + int(getpid() % 10000);
    for (int i = 0; i < 2000 && fd < 0; ++i) {
      int candidate = 20000 + (start - 20000 + i * 7) % 12000;
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(uint16_t(candidate));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
          (!listening || listen(s, 64) == 0)) {
        fd = s;
        port = candidate;
      } else {
        close(s);
      }
    }
  }
  ~LoopbackListener() {
    if (fd >= 0)
      close(fd);
  }
  // Accepts one connection, waiting at most the given time; -1 on time-out.
  int Accept(int milliseconds = 5000) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, milliseconds) <= 0)
      return -1;
    return accept(fd, nullptr, nullptr);
  }
  // Gives the port up, so that a server can bind it.
  int Release() {
    close(fd);
    fd = -1;
    return port;
  }
};

// A raw client connection to 127.0.0.1:port, or -1.
inline int ConnectLoopback(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Reads until the peer closes, `most` bytes have arrived or the time runs
// out.
inline std::vector<uint8_t> ReadAll(int fd, int milliseconds = 5000, size_t most = SIZE_MAX) {
  std::vector<uint8_t> out;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (out.size() < most) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       end - std::chrono::steady_clock::now())
                       .count());
    if (left <= 0)
      break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0)
      break;
    uint8_t b[4096];
    ssize_t n = read(fd, b, std::min(sizeof b, most - out.size()));
    if (n <= 0)
      break;
    out.insert(out.end(), b, b + n);
  }
  return out;
}

// Little-endian 32-bit words as the scene messages carry them.
inline void PutInt32(std::vector<uint8_t> &b, int32_t v) {
  uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i)
    b.push_back(uint8_t(u >> (8 * i)));
}

inline int32_t GetInt32(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

#include "foundation/arg_list.h"

inline KvArgList NetArgs(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}
