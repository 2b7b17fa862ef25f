// "volumetric-engine" interface: the swap file (made with mkstemp in
// DUZOZARUVIDEV, or in the working directory, and unlinked at once), the
// memory limit from VADODURIV_VE_MEMORY or "caching", and the resident list
// of the blocks.
#include "interiors/volumetric_engine_interface.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "foundation/error.h"
#include "foundation/file_stream.h"
#include "image/output_file.h"
#include "image/temp_file.h"
#include "interiors/interior_params.h"
#include "interiors/volumetric_engine.h"
#include "scene/registry.h"

const long KvVolumetricEngineInterfaceIndex = 2;

VERH::~VERH() {
  // The file has no name left: closing it frees it.
  if (fd >= 0)
    close(fd);
  fd = -1;
}

KvVolumetricEngineInterface::KvVolumetricEngineInterface()
    : name(nullptr),
      head(nullptr),
      tail(nullptr),
      used(0),
      limit(33554432),
      fd(-1),
      pid(getpid()),
      end(0),
      handler(nullptr) {
  // Made as every temporary file of the library is (image/temp_file.h).
  std::string path;
  int fd = KvMakeTemporaryFile("tmp_ve_", path);
  if (fd < 0) {
    // Reported as the file stream reports a file it cannot open.
    const char *dir = std::getenv("DUZOZARUVIDEV");
    std::string pattern =
        dir && *dir ? std::string(dir) + "/tmp_ve_XXXXXX" : std::string("tmp_ve_XXXXXX");
    KvReportError(KvFormatMessage("error opening %s", pattern.c_str()).c_str(), "KvFileIOBStream",
                  1);
    return;
  }
  // Only the descriptor is kept, so that no ending of the process (a
  // signal, an alarm, a power cut) can leave the file behind; the name
  // stays as the record of where it was made.
  unlink(path.c_str());
  name = strdup(path.c_str());
  this->fd = fd;

  if (const char *memory = std::getenv("VADODURIV_VE_MEMORY"))
    SetLimitKiB(std::strtol(memory, nullptr, 10));

  handler = new VERH(name, fd);
}

int KvVolumetricEngineInterface::SwapFile() {
  if (pid == getpid() || fd < 0)
    return fd;
  // A child made by fork: the records so far go into a file of its own, and
  // its copy of the parent's descriptor is closed (the parent's file stays
  // as it is).  What the parent writes meanwhile may reach the copy.
  std::string path;
  int own = KvMakeTemporaryFile("tmp_ve_", path);
  if (own < 0) {
    KvReportError(KvFormatMessage("error opening %s", path.c_str()).c_str(), "KvFileIOBStream",
                  1);
    return -1;
  }
  unlink(path.c_str());
  const int parents = fd;
  fd = own;
  handler->fd = own;
  pid = getpid();
  std::vector<unsigned char> bytes(1 << 16);
  for (long at = 0; at < end;) {
    long n = end - at < long(bytes.size()) ? end - at : long(bytes.size());
    ssize_t got = pread(parents, bytes.data(), size_t(n), off_t(at));
    if (got <= 0) {
      close(parents);
      KvReportError("reading error", "KvFileIOBStream::Read", 1);
      return -1;
    }
    WriteAt(bytes.data(), long(got), at);
    at += long(got);
  }
  close(parents);
  return fd;
}

void KvVolumetricEngineInterface::ReadAt(void *data, long n, long at) {
  unsigned char *p = static_cast<unsigned char *>(data);
  while (n > 0) {
    ssize_t got = pread(SwapFile(), p, size_t(n), off_t(at));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      KvReportError("reading error", "KvFileIOBStream::Read", 1);
      return;
    }
    p += got;
    n -= long(got);
    at += long(got);
  }
}

void KvVolumetricEngineInterface::WriteAt(const void *data, long n, long at) {
  if (!KvWriteAt(SwapFile(), data, size_t(n), at))
    KvReportError("writing error", "KvFileIOBStream::Write", 1);
}

KvVolumetricEngineInterface::~KvVolumetricEngineInterface() {
  while (head) {
    VE_Cache *entry = head;
    Unlink(entry);
    delete entry;
  }
  // Engines still paging through this interface move to its successor.
  KvVolumetricEngineDetach(this);
  std::free(name);
  delete handler;
}

void KvVolumetricEngineInterface::SetLimitKiB(long kib) {
  if (kib <= 0)
    limit = 0;
  else if (kib > LONG_MAX / 1024)
    limit = LONG_MAX;
  else
    limit = kib * 1024;
}

void KvVolumetricEngineInterface::Unlink(VE_Cache *entry) {
  if (entry->prev)
    entry->prev->next = entry->next;
  else if (head == entry)
    head = entry->next;
  if (entry->next)
    entry->next->prev = entry->prev;
  else if (tail == entry)
    tail = entry->prev;
  entry->prev = nullptr;
  entry->next = nullptr;
}

void KvVolumetricEngineInterface::PushFront(VE_Cache *entry) {
  entry->prev = nullptr;
  entry->next = head;
  if (head)
    head->prev = entry;
  head = entry;
  if (!tail)
    tail = entry;
}

KvInterface *KvVolumetricEngineInterfaceFactory::Create(const KvArgList &args) {
  KvVolumetricEngineInterface *ve = new KvVolumetricEngineInterface();
  KvInteriorParams p(scene, args, "KvVolumetricEngineInterfaceFactory::Create()");
  while (p.Next()) {
    if (p.Is("caching")) {
      if (p.Take(KV_ARG_INT))
        ve->SetLimitKiB(p.Int(1));
      else
        p.WrongType();
    } else {
      p.Unknown();
    }
  }
  return ve;
}

KV_FACTORY_MAKER(KvVolumetricEngineInterfaceFactory, KvInterfaceFactory)
