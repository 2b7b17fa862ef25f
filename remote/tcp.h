// The TCP support layer: plain functions over BSD sockets, exported under
// unmangled nw_ names for client programs in any language.  A counted start
// and end with a message switch and a daemon flag, error and message
// printers (stderr and the system log), zero-filling allocators, a client
// connection by host and service or port, a bound server socket, loops that
// move whole buffers, and line and big-endian integer transfers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netdb.h>
#include <netinet/in.h>

extern "C" {

// Non-zero when the program runs as a daemon: the server printers then write
// to the system log only.
extern int nw_daemon;
// The server address, service entry and host entry of the last nw_tcpopen.
extern struct sockaddr_in nw_tcp_srv_addr;
extern struct servent nw_tcp_serv_info;
extern struct hostent nw_tcp_host_info;

void nw_init(const char *program, int daemon);
void nw_cleanup(void);
void nw_enable_msg(void);
void nw_disable_msg(void);
void nw_msg(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Levels: 0 warning, 1 error (adds the system error line), 2 fatal (exits
// with status 1), 3 abnormal (aborts).
void nw_client_error(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void nw_server_error(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

char *nw_strdup(const char *s);
void *nw_malloc(size_t n);
void *nw_realloc(void *p, size_t n);
void nw_free(void *p);

// A connected client socket, or -1 after a report.  port > 0 names the
// server port, 0 takes it from the service, < 0 takes it from the service
// and binds a reserved local port.
int nw_tcpopen(const char *host, const char *service, int port);
int nw_init_sockaddr(struct sockaddr_in *addr, const char *host, unsigned short port);
// A TCP socket bound to the port on every local address, or -1.
int nw_make_socket(unsigned short port);
int nw_close_socket(int fd);

size_t nw_writen(int fd, const void *buf, size_t n);
size_t nw_readn(int fd, void *buf, size_t n);
size_t nw_sendn(int fd, const void *buf, size_t n, int flags);
size_t nw_recvn(int fd, void *buf, size_t n, int flags);
int nw_writeline(int fd, const char *line);
int nw_readline(int fd, char *buf, size_t size);

int nw_writedword(int fd, uint32_t v);
int nw_writeword(int fd, uint16_t v);
int nw_writebyte(int fd, uint8_t v);
int nw_readdword(int fd, uint32_t *v);
int nw_readword(int fd, uint16_t *v);
int nw_readbyte(int fd, void *b);

}  // extern "C"

// The scene server's listening socket: TCP, SO_REUSEADDR, bound to the port
// on the given dotted IPv4 address (null: every local address).  Reports as
// nw_make_socket does; also refuses an address that does not parse.
int nw_make_socket_at(unsigned short port, const char *address);
