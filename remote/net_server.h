// KvNetServer: the TCP scene server.  Listens on KvNetSceneProxyPort and
// serves every accepted connection in a child process of its own, which
// replays the binary scene messages of one KvNetSceneProxy on a new scene,
// answers every creation with the scene's handle and ends with status 0 at
// End.  The server does not return; its own failures are fatal.  SIGTERM,
// SIGINT, SIGHUP or SIGQUIT stops it (unless the process was started to
// ignore it): the signal is passed on to every child, and once all have
// ended the server ends by that signal.  SIGPIPE, SIGUSR1 and SIGUSR2 are
// ignored by the server and its children.
#pragma once

// The clock and the waiting of a connection's reads; tests give their own.
class KvNetServerClock {
 public:
  virtual ~KvNetServerClock();
  // Milliseconds on a clock that never goes back.
  virtual long long Now();
  // Waits at most `milliseconds` (negative: no limit) for input (or its end)
  // on the descriptor; false when the time ran out first.
  virtual bool Wait(int fd, long long milliseconds);
};

// Bytes a message that has begun to arrive must bring in each idle-time
// window until it is complete.
constexpr long KV_NET_PROGRESS_BYTES = 16384;

// What the operator chooses; the defaults keep the service local.
struct KvNetServerOptions {
  // Dotted IPv4 address to listen on; null listens on every local address.
  const char *address = "127.0.0.1";
  // Directory that holds every file a peer's scene reads or writes; null is
  // the working directory.
  const char *dataDirectory = nullptr;
  // Connections served at once; further ones are closed at once.
  long maxChildren = 32;
  // Connections served at once for one peer address; further ones from it
  // are closed at once.
  long maxPerPeer = 4;
  // Seconds a new connection has to send its whole opening Begin message;
  // 0 leaves only the idle time.
  long openingSeconds = 10;
  // Seconds a connection may stay silent (or unread) before its child ends,
  // and the window in which a message that has begun must bring
  // KV_NET_PROGRESS_BYTES (or end); 0 waits for ever.
  long idleSeconds = 300;
  // Seconds a connection may spend on anything but its renders (sending
  // and building its scene, silences included), counted from its start, so
  // that a peer trickling whole messages cannot keep its place for the
  // life time; 0 for no limit.
  long buildSeconds = 600;
  // Seconds a child may live in all, rendering included; 0 for no limit.
  long lifeSeconds = 3600;
  // Largest image width and height a peer may ask to render.
  long maxImageSize = 16384;
  // Bytes of parameter values one connection may send in all (strings,
  // arrays, numbers); 0 for no limit.
  long long maxValueBytes = 64LL << 20;
  // The clock of the opening, idle, progress and building times; null for
  // the system's.
  KvNetServerClock *clock = nullptr;
  // Called once the socket listens, before the first connection is taken
  // (the program announces itself there, so that whoever waits for its
  // line finds the port open); null for none.
  void (*listening)(const KvNetServerOptions &options) = nullptr;
};

// Serves connections until a stop signal, each in a child of its own.  The
// log on stderr is made of whole lines: a child's stderr comes through a
// pipe that the server logs line by line (a carriage return, as the render
// progress prints, also ends one), each naming the child's connection, and
// each connection's end is logged with its cause.
void KvNetServer();
void KvNetServer(const KvNetServerOptions &options);

// Makes the process end as a child serving a connection does on its time
// limit (SIGALRM after `lifeSeconds`, 0 for none) and on SIGTERM, SIGINT,
// SIGHUP or SIGQUIT (unless ignored): the files the connection's scene
// holds open for writing in its data root, its partial images, are
// removed, the reason is reported on stderr and the process ends with
// status 1.  Each child calls it before KvNetServeConnection.
void KvNetLimitConnection(long lifeSeconds);

// Serves one accepted connection to its end (the routine each child runs):
// a scene confined to the data root (an absolute directory), under the
// options' opening, idle, progress and building times, image size and value
// bytes.  While it renders, a peer whose input ends before End is gone: the
// files the render was writing in the data root are removed and the child
// ends.  Closes the descriptor; a failure ends the process with status 1.
// The connection's stream and scene are work that KvFreeCutShortWork
// deletes when a fault cuts the call short in a process that goes on.
void KvNetServeConnection(int fd, const char *dataRoot, const KvNetServerOptions &options);
