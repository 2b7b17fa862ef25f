// The TCP support layer.  Writes to a socket never raise SIGPIPE: a closed
// peer is a failed write like any other.
#include "remote/tcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/select.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

int nw_daemon = 0;
struct sockaddr_in nw_tcp_srv_addr;
struct servent nw_tcp_serv_info;
struct hostent nw_tcp_host_info;

namespace {

int messagesOn = 0;
const char *programName = nullptr;
int startCount = 0;

const char *const kPrefixes[4] = {"WARNING: ", "ERROR: ", "FATAL: ", "ABNORMAL: "};

// "SYSTEM ERROR: ..." for the error number saved by the caller.
void SystemErrorLine(int error) {
  if (nw_daemon || error == 0)
    return;
  const char *text = error > 0 ? strerrordesc_np(error) : nullptr;
  if (text)
    std::fprintf(stderr, "SYSTEM ERROR: %s  (errno = %d)\n", text, error);
  else
    std::fprintf(stderr, "SYSTEM ERROR: (errno = %d)\n", error);
}

void FlushBoth() {
  std::fflush(stdout);
  std::fflush(stderr);
}

[[noreturn]] void EndByLevel(int level) {
  if (level == 2)
    std::exit(1);
  std::abort();
}

// One write of the buffer: send without SIGPIPE on a socket, write on any
// other descriptor.
ssize_t WriteSome(int fd, const void *buf, size_t n) {
  ssize_t r = send(fd, buf, n, MSG_NOSIGNAL);
  if (r < 0 && errno == ENOTSOCK)
    r = write(fd, buf, n);
  return r;
}

// Waits until the descriptor is readable (or writable).
void WaitFor(int fd, bool writable) {
  if (fd < 0 || fd >= FD_SETSIZE)
    return;
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  select(fd + 1, writable ? nullptr : &set, writable ? &set : nullptr, nullptr, nullptr);
}

const char *ResolverText(int code) {
  switch (code) {
    case -1:
      return std::strerror(errno);
    case 0:
      return "OK";
    case 1:
      return "Authoritative answer Host not found";
    case 2:
      return "Non-Authoritative Host not found, or SERVERFAIL";
    case 3:
      return "Non recoverable errors, FORMERR, REFUSED, NOTIMP";
    case 4:
      return "Valid name, no data record of requested type";
    default:
      return "UNKNOWN";
  }
}

// Closes a socket that failed, keeping the error of the failure.
void CloseFailed(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
}

int Bound(unsigned short port, in_addr_t address, bool reuse) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    nw_client_error(1, "in 'socket' call");
    return -1;
  }
  if (reuse) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = address;
  if (bind(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0) {
    nw_client_error(1, "in 'bind' call");
    CloseFailed(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void nw_init(const char *program, int daemon) {
  if (startCount++ > 0)
    return;
  messagesOn = 1;
  programName = program;
  nw_daemon = daemon ? 1 : 0;
}

void nw_cleanup(void) { --startCount; }
void nw_enable_msg(void) { messagesOn = 1; }
void nw_disable_msg(void) { messagesOn = 0; }

void nw_msg(const char *format, ...) {
  if (!messagesOn)
    return;
  va_list ap;
  va_start(ap, format);
  if (nw_daemon) {
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    syslog(LOG_ERR, "%s", buffer);
  } else {
    std::fprintf(stderr, "[%d]: ", int(getpid()));
    std::vfprintf(stderr, format, ap);
    std::fputc('\n', stderr);
    FlushBoth();
  }
  va_end(ap);
}

void nw_client_error(int level, const char *format, ...) {
  int saved = errno;
  if (level < 0 || level > 3) {
    FlushBoth();
    return;
  }
  va_list ap;
  va_start(ap, format);
  std::fputs(kPrefixes[level], stderr);
  std::vfprintf(stderr, format, ap);
  std::fputc('\n', stderr);
  va_end(ap);
  if (level >= 1)
    SystemErrorLine(saved);
  FlushBoth();
  if (level >= 2)
    EndByLevel(level);
  errno = saved;
}

void nw_server_error(int level, const char *format, ...) {
  int saved = errno;
  if (level < 0 || level > 3)
    return;
  // Cut to the buffer: a longer message loses its end.
  char buffer[1024];
  size_t prefix = std::strlen(kPrefixes[level]);
  std::memcpy(buffer, kPrefixes[level], prefix);
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buffer + prefix, sizeof buffer - prefix, format, ap);
  va_end(ap);
  if (level <= 1) {
    if (!nw_daemon)
      std::fprintf(stderr, "%s\n", buffer);
    if (level == 1)
      SystemErrorLine(saved);
    syslog(LOG_ERR, "%s", buffer);
    if (!nw_daemon)
      FlushBoth();
    errno = saved;
    return;
  }
  syslog(LOG_ERR, "%s", buffer);
  if (!nw_daemon)
    std::fprintf(stderr, "%s\n", buffer);
  SystemErrorLine(saved);
  if (!nw_daemon)
    FlushBoth();
  EndByLevel(level);
}

char *nw_strdup(const char *s) {
  if (!s)
    s = "";
  size_t n = std::strlen(s) + 1;
  char *copy = static_cast<char *>(std::calloc(n, 1));
  if (!copy) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(copy, s, n);
  return copy;
}

void *nw_malloc(size_t n) {
  if (n == 0)
    return nullptr;
  void *p = std::calloc(n, 1);
  if (!p)
    errno = ENOMEM;
  return p;
}

void *nw_realloc(void *p, size_t n) {
  if (!p)
    return nw_malloc(n);
  if (n == 0) {
    std::free(p);
    return nullptr;
  }
  void *q = std::realloc(p, n);
  if (!q)
    errno = ENOMEM;
  return q;
}

void nw_free(void *p) {
  if (p)
    std::free(p);
}

int nw_tcpopen(const char *host, const char *service, int port) {
  std::memset(&nw_tcp_srv_addr, 0, sizeof nw_tcp_srv_addr);
  nw_tcp_srv_addr.sin_family = AF_INET;

  if (service) {
    struct servent *sp = getservbyname(service, "tcp");
    if (!sp) {
      nw_client_error(1, "nw_tcpopen: unknown service: %s/tcp", service);
      return -1;
    }
    nw_tcp_serv_info = *sp;
    if (port < 1)
      nw_tcp_srv_addr.sin_port = sp->s_port;
  } else if (port < 1) {
    nw_client_error(1, "nw_tcpopen: must specify either service or port");
    return -1;
  }
  if (!service || port >= 1)
    nw_tcp_srv_addr.sin_port = htons(uint16_t(port));

  struct in_addr parsed;
  if (host && inet_aton(host, &parsed)) {
    nw_tcp_srv_addr.sin_addr = parsed;
    nw_tcp_host_info.h_name = nullptr;
  } else {
    struct hostent *hp = host ? gethostbyname(host) : nullptr;
    if (!hp || hp->h_addrtype != AF_INET || !hp->h_addr_list[0]) {
      int code = hp ? 4 : (host ? h_errno : 1);
      nw_client_error(1, "nw_tcpopen: host name error: %s %s", host ? host : "",
                      ResolverText(code));
      return -1;
    }
    nw_tcp_host_info = *hp;
    size_t length = size_t(hp->h_length) < sizeof nw_tcp_srv_addr.sin_addr
                        ? size_t(hp->h_length)
                        : sizeof nw_tcp_srv_addr.sin_addr;
    std::memcpy(&nw_tcp_srv_addr.sin_addr, hp->h_addr_list[0], length);
  }

  int fd;
  if (port < 0) {
    int local = IPPORT_RESERVED - 1;
    fd = rresvport(&local);
    if (fd < 0) {
      nw_client_error(1, "nw_tcpopen: can't get a reserved TCP port");
      return -1;
    }
  } else {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
      nw_client_error(1, "nw_tcpopen: can't create TCP socket");
      return -1;
    }
  }
  if (connect(fd, reinterpret_cast<struct sockaddr *>(&nw_tcp_srv_addr), sizeof nw_tcp_srv_addr) <
      0) {
    nw_client_error(1, "nw_tcpopen: can't connect to server");
    CloseFailed(fd);
    return -1;
  }
  return fd;
}

int nw_init_sockaddr(struct sockaddr_in *addr, const char *host, unsigned short port) {
  addr->sin_family = AF_INET;
  addr->sin_port = htons(port);
  struct hostent *hp = host ? gethostbyname(host) : nullptr;
  if (!hp || hp->h_addrtype != AF_INET || !hp->h_addr_list[0]) {
    nw_client_error(1, "unknown host %s.", host ? host : "");
    return 0;
  }
  size_t length =
      size_t(hp->h_length) < sizeof addr->sin_addr ? size_t(hp->h_length) : sizeof addr->sin_addr;
  std::memcpy(&addr->sin_addr, hp->h_addr_list[0], length);
  return 1;
}

int nw_make_socket(unsigned short port) { return Bound(port, htonl(INADDR_ANY), false); }

int nw_make_socket_at(unsigned short port, const char *address) {
  if (!address)
    return Bound(port, htonl(INADDR_ANY), true);
  struct in_addr parsed;
  if (!inet_aton(address, &parsed)) {
    errno = EINVAL;
    nw_client_error(1, "unknown host %s.", address);
    return -1;
  }
  return Bound(port, parsed.s_addr, true);
}

int nw_close_socket(int fd) { return close(fd); }

size_t nw_writen(int fd, const void *buf, size_t n) {
  if (n == 0)
    return 0;
  const char *p = static_cast<const char *>(buf);
  size_t left = n;
  while (left > 0) {
    ssize_t r = WriteSome(fd, p, left);
    if (r <= 0)
      return 0;
    left -= size_t(r);
    p += r;
  }
  return n;
}

size_t nw_readn(int fd, void *buf, size_t n) {
  if (n == 0)
    return 0;
  char *p = static_cast<char *>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, p + got, n - got);
    if (r <= 0)
      break;
    got += size_t(r);
  }
  return got;
}

size_t nw_sendn(int fd, const void *buf, size_t n, int flags) {
  if (n == 0)
    return 0;
  const char *p = static_cast<const char *>(buf);
  size_t left = n;
  while (left > 0) {
    ssize_t r = send(fd, p, left, flags | MSG_NOSIGNAL);
    if (r < 0 && errno == EAGAIN) {
      WaitFor(fd, true);
      continue;
    }
    if (r <= 0)
      return 0;
    left -= size_t(r);
    p += r;
  }
  return n;
}

size_t nw_recvn(int fd, void *buf, size_t n, int flags) {
  if (n == 0)
    return 0;
  char *p = static_cast<char *>(buf);
  size_t got = 0;
  while (got < n) {
    errno = 0;
    ssize_t r = recv(fd, p + got, n - got, flags);
    if (r < 0 && errno == EAGAIN) {
      WaitFor(fd, false);
      continue;
    }
    if (r <= 0)
      break;
    got += size_t(r);
  }
  return got;
}

int nw_writeline(int fd, const char *line) {
  size_t length = 0;
  if (line)
    while (line[length] && line[length] != '\n')
      ++length;
  if (length && nw_writen(fd, line, length) != length)
    return 0;
  if (nw_writen(fd, "\n", 1) != 1)
    return 0;
  return int(length + 1);
}

int nw_readline(int fd, char *buf, size_t size) {
  // No room even for the terminator: nothing is stored.
  if (size == 0)
    return 1;
  size_t n = 1;
  char *p = buf;
  for (; n < size; ++n) {
    char c;
    ssize_t r = read(fd, &c, 1);
    if (r == 1) {
      *p++ = c;
      if (c == '\n')
        break;
    } else if (r == 0) {
      if (n == 1)
        return 0;
      break;
    } else {
      return -1;
    }
  }
  *p = '\0';
  return int(n);
}

int nw_writedword(int fd, uint32_t v) {
  unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                        (unsigned char)v};
  return WriteSome(fd, b, 4) == 4 ? 1 : -1;
}

int nw_writeword(int fd, uint16_t v) {
  unsigned char b[2] = {(unsigned char)(v >> 8), (unsigned char)v};
  return WriteSome(fd, b, 2) == 2 ? 1 : -1;
}

int nw_writebyte(int fd, uint8_t v) { return WriteSome(fd, &v, 1) == 1 ? 1 : -1; }

int nw_readdword(int fd, uint32_t *v) {
  unsigned char b[4];
  ssize_t r = read(fd, b, 4);
  if (r == 0)
    return 0;
  if (r != 4)
    return -1;
  *v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
  return 1;
}

int nw_readword(int fd, uint16_t *v) {
  unsigned char b[2];
  ssize_t r = read(fd, b, 2);
  if (r == 0)
    return 0;
  if (r != 2)
    return -1;
  *v = uint16_t(uint16_t(b[0]) << 8 | b[1]);
  return 1;
}

int nw_readbyte(int fd, void *b) { return int(read(fd, b, 1)); }
