// The nw_ TCP support layer over pipes, socket pairs and loopback sockets.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "net_helpers.h"
#include "remote/tcp.h"

namespace {

struct SocketPair {
  int a = -1, b = -1;
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      a = fds[0];
      b = fds[1];
    }
  }
  ~SocketPair() {
    if (a >= 0)
      close(a);
    if (b >= 0)
      close(b);
  }
  void CloseB() {
    close(b);
    b = -1;
  }
};

std::string Captured(void (*f)()) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(TcpTransfer, WholeBuffersZeroCountsAndShortReads) {
  SocketPair s;
  char buf[16] = "unchanged";
  EXPECT_EQ(nw_writen(s.a, "x", 0), 0u);
  EXPECT_EQ(nw_readn(s.b, buf, 0), 0u);
  EXPECT_STREQ(buf, "unchanged");

  EXPECT_EQ(nw_writen(s.a, "hello", 5), 5u);
  EXPECT_EQ(nw_readn(s.b, buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");

  // The peer closes after 3 of 8 bytes: the read returns 3.
  EXPECT_EQ(nw_writen(s.b, "abc", 3), 3u);
  s.CloseB();
  EXPECT_EQ(nw_readn(s.a, buf, 8), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  // A read error returns what arrived so far: nothing, on a closed descriptor.
  EXPECT_EQ(nw_readn(-1, buf, 4), 0u);
  EXPECT_EQ(nw_recvn(s.a, buf, 4, 0), 0u);
}

TEST(TcpTransfer, WritingToAClosedPeerFailsWithoutSigpipe) {
  // SIGPIPE keeps its default action: a raised signal would end the test.
  ASSERT_EQ(std::signal(SIGPIPE, SIG_DFL), SIG_DFL);
  SocketPair s;
  s.CloseB();
  std::string big(1 << 16, 'x');
  EXPECT_EQ(nw_writen(s.a, big.data(), big.size()), 0u);
  EXPECT_EQ(nw_sendn(s.a, big.data(), big.size(), 0), 0u);
  EXPECT_EQ(nw_writeline(s.a, "line"), 0);
  EXPECT_EQ(nw_writedword(s.a, 1), -1);
  // A descriptor that is no socket is written with write.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_EQ(nw_writen(p[1], "ab", 2), 2u);
  char two[2];
  EXPECT_EQ(nw_readn(p[0], two, 2), 2u);
  close(p[0]);
  close(p[1]);
}

TEST(TcpTransfer, SendAndReceiveWaitOnNonBlockingSockets) {
  SocketPair s;
  fcntl(s.a, F_SETFL, O_NONBLOCK);
  fcntl(s.b, F_SETFL, O_NONBLOCK);
  // More than the socket buffers hold: the sender waits while the reader drains.
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = char(i * 7);
  std::string got(data.size(), '\0');
  size_t received = 0;
  std::thread reader([&] { received = nw_recvn(s.b, &got[0], got.size(), 0); });
  EXPECT_EQ(nw_sendn(s.a, data.data(), data.size(), 0), data.size());
  reader.join();
  EXPECT_EQ(received, data.size());
  EXPECT_TRUE(got == data);
}

TEST(TcpLines, WriteAndReadLines) {
  SocketPair s;
  EXPECT_EQ(nw_writeline(s.a, "abc\ndef"), 4);
  EXPECT_EQ(nw_writeline(s.a, ""), 1);
  EXPECT_EQ(nw_writeline(s.a, nullptr), 1);
  EXPECT_EQ(nw_writen(s.a, "tail", 4), 4u);
  s.a = (close(s.a), -1);

  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(nw_readline(s.b, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "abc\n");
  EXPECT_EQ(nw_readline(s.b, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "\n");
  EXPECT_EQ(nw_readline(s.b, buf, sizeof buf), 1);
  // End of stream after some bytes: one more than stored.
  EXPECT_EQ(nw_readline(s.b, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "tail");
  // At the end: 0, buffer untouched.
  std::memcpy(buf, "keep", 5);
  EXPECT_EQ(nw_readline(s.b, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(nw_readline(-1, buf, sizeof buf), -1);
}

TEST(TcpLines, SmallBuffers) {
  SocketPair s;
  ASSERT_EQ(nw_writen(s.a, "abcdef\n", 7), 7u);
  char buf[4];
  // A full buffer ends the line: size - 1 bytes stored, result one more.
  EXPECT_EQ(nw_readline(s.b, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "abc");
  // Size 1 stores only the terminator; size 0 stores nothing.
  std::memcpy(buf, "xyz", 4);
  EXPECT_EQ(nw_readline(s.b, buf, 1), 1);
  EXPECT_EQ(buf[0], '\0');
  std::memcpy(buf, "xyz", 4);
  EXPECT_EQ(nw_readline(s.b, buf, 0), 1);
  EXPECT_STREQ(buf, "xyz");
  EXPECT_EQ(nw_readline(s.b, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "def");
}

TEST(TcpWords, BigEndianIntegers) {
  SocketPair s;
  EXPECT_EQ(nw_writeword(s.a, 0x1234), 1);
  EXPECT_EQ(nw_writedword(s.a, 0x01020304u), 1);
  EXPECT_EQ(nw_writebyte(s.a, 0xAB), 1);
  unsigned char raw[2];
  ASSERT_EQ(nw_readn(s.b, raw, 2), 2u);
  EXPECT_EQ(raw[0], 0x12);
  EXPECT_EQ(raw[1], 0x34);
  uint32_t d = 0;
  EXPECT_EQ(nw_readdword(s.b, &d), 1);
  EXPECT_EQ(d, 0x01020304u);
  unsigned char b = 0;
  EXPECT_EQ(nw_readbyte(s.b, &b), 1);
  EXPECT_EQ(b, 0xAB);

  ASSERT_EQ(nw_writeword(s.a, 0xBEEF), 1);
  uint16_t w = 0;
  EXPECT_EQ(nw_readword(s.b, &w), 1);
  EXPECT_EQ(w, 0xBEEF);
  s.a = (close(s.a), -1);
  EXPECT_EQ(nw_readword(s.b, &w), 0);
  EXPECT_EQ(nw_readdword(s.b, &d), 0);
  EXPECT_EQ(nw_readbyte(s.b, &b), 0);
  EXPECT_EQ(nw_readdword(-1, &d), -1);
}

TEST(TcpOpen, RefusalsAndReports) {
  std::string out = Captured([] { EXPECT_EQ(nw_tcpopen("127.0.0.1", nullptr, 0), -1); });
  EXPECT_EQ(out.rfind("ERROR: nw_tcpopen: must specify either service or port\n", 0), 0u) << out;
  // A negative port without a service is refused the same way.
  out = Captured([] { EXPECT_EQ(nw_tcpopen("127.0.0.1", nullptr, -5), -1); });
  EXPECT_NE(out.find("must specify either service or port"), std::string::npos);
  // An unknown service fails even with a port given.
  out = Captured([] { EXPECT_EQ(nw_tcpopen("127.0.0.1", "no-such-service-xyz", 80), -1); });
  EXPECT_NE(out.find("ERROR: nw_tcpopen: unknown service: no-such-service-xyz/tcp"),
            std::string::npos);
  out = Captured([] { EXPECT_EQ(nw_tcpopen("no-such-host.invalid", nullptr, 80), -1); });
  EXPECT_NE(out.find("ERROR: nw_tcpopen: host name error: no-such-host.invalid "),
            std::string::npos);
}

TEST(TcpOpen, ConnectsByDottedAddressAndReportsARefusal) {
  LoopbackListener listener;
  ASSERT_GE(listener.fd, 0);
  nw_tcp_host_info.h_name = const_cast<char *>("stale");
  int fd = nw_tcpopen("127.0.0.1", nullptr, listener.port);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(nw_tcp_host_info.h_name, nullptr);
  EXPECT_EQ(ntohs(nw_tcp_srv_addr.sin_port), listener.port);
  EXPECT_EQ(nw_tcp_srv_addr.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  int server = listener.Accept();
  ASSERT_GE(server, 0);
  EXPECT_EQ(nw_writen(fd, "ping", 4), 4u);
  char buf[4];
  EXPECT_EQ(nw_readn(server, buf, 4), 4u);
  close(server);
  EXPECT_EQ(nw_close_socket(fd), 0);

  // A known service with a positive port: the port wins.
  if (getservbyname("http", "tcp")) {
    fd = nw_tcpopen("127.0.0.1", "http", listener.port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ntohs(nw_tcp_srv_addr.sin_port), listener.port);
    EXPECT_STREQ(nw_tcp_serv_info.s_name, "http");
    close(fd);
  }

  // A port that is held but not listened on refuses the connection.
  LoopbackListener refusing(false);
  ASSERT_GT(refusing.port, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(nw_tcpopen("127.0.0.1", nullptr, refusing.port), -1);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("ERROR: nw_tcpopen: can't connect to server\nSYSTEM ERROR: "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("(errno = 111)"), std::string::npos) << out;
}

TEST(TcpServerSocket, BindsAndRefusesABusyPort) {
  LoopbackListener busy;
  ASSERT_GE(busy.fd, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(nw_make_socket_at(uint16_t(busy.port), "127.0.0.1"), -1);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("ERROR: in 'bind' call\n"), std::string::npos) << out;

  int port = busy.Release();
  int fd = nw_make_socket_at(uint16_t(port), "127.0.0.1");
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  close(fd);
  // nw_make_socket binds every local address.
  fd = nw_make_socket(uint16_t(port));
  ASSERT_GE(fd, 0);
  len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_ANY));
  EXPECT_EQ(ntohs(a.sin_port), port);
  close(fd);

  sockaddr_in resolved{};
  EXPECT_EQ(nw_init_sockaddr(&resolved, "localhost", 6678), 1);
  EXPECT_EQ(resolved.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(ntohs(resolved.sin_port), 6678);
  testing::internal::CaptureStderr();
  EXPECT_EQ(nw_init_sockaddr(&resolved, "no-such-host.invalid", 1), 0);
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("ERROR: unknown host no-such-host.invalid."),
      std::string::npos);
}

TEST(TcpMemory, ZeroFilledBlocks) {
  EXPECT_EQ(nw_malloc(0), nullptr);
  unsigned char *p = static_cast<unsigned char *>(nw_malloc(64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(p[i], 0);
  p = static_cast<unsigned char *>(nw_realloc(p, 128));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(nw_realloc(p, 0), nullptr);
  void *q = nw_realloc(nullptr, 8);
  ASSERT_NE(q, nullptr);
  nw_free(q);
  nw_free(nullptr);
  char *s = nw_strdup("abc");
  EXPECT_STREQ(s, "abc");
  nw_free(s);
  s = nw_strdup(nullptr);
  EXPECT_STREQ(s, "");
  nw_free(s);
}

// Messages and the daemon flag are fixed per process: each case runs in a
// child of its own.
TEST(TcpMessages, PrintersByLevelAndDaemonFlag) {
  EXPECT_EXIT(
      {
        nw_msg("silent %d", 1);
        nw_init("prog", 0);
        nw_init("other", 1);  // only counts
        nw_msg("hello %d", 7);
        errno = 0;
        nw_server_error(1, "no system line");
        errno = ENOENT;
        nw_server_error(0, "warned %s", "once");
        nw_server_error(1, "failed %s", "open");
        nw_server_error(7, "never");
        nw_client_error(9, "never");
        errno = 100000;
        nw_client_error(1, "odd");
        nw_disable_msg();
        nw_msg("muted");
        std::exit(nw_daemon == 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0),
      "^\\[[0-9]+\\]: hello 7\nERROR: no system line\nWARNING: warned once\nERROR: failed open\n"
      "SYSTEM ERROR: No such file or directory  \\(errno = 2\\)\nERROR: odd\n"
      "SYSTEM ERROR: \\(errno = 100000\\)\n$");
  EXPECT_EXIT(
      {
        nw_init("prog", 1);
        nw_init("other", 0);
        errno = ENOENT;
        nw_msg("to the log only");
        nw_server_error(1, "logged %s", "only");
        // Client errors still go to stderr, without the system line.
        nw_client_error(1, "client");
        std::exit(nw_daemon == 1 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "^ERROR: client\n$");
  EXPECT_EXIT(
      {
        errno = EPIPE;
        nw_client_error(2, "fatal %d", 3);
      },
      testing::ExitedWithCode(1),
      "^FATAL: fatal 3\nSYSTEM ERROR: Broken pipe  \\(errno = 32\\)\n$");
  EXPECT_EXIT(nw_server_error(2, "%s", "end"), testing::ExitedWithCode(1), "FATAL: end\n");
  EXPECT_DEATH(nw_client_error(3, "abnormal"), "ABNORMAL: abnormal");
  // A long message is cut to the buffer, not written past it.
  std::string longText(5000, 'x');
  EXPECT_EXIT(
      {
        nw_server_error(0, "%s", longText.c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^WARNING: x{1014}\n$");
}
