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
#include "image/temp_file.h"
#include "interiors/interior_params.h"
#include "interiors/volumetric_engine.h"
#include "scene/registry.h"

const long KvVolumetricEngineInterfaceIndex = 2;

VERH::~VERH() {
  // The file has no name left: closing it frees it.
  delete stream;
  stream = nullptr;
}

KvVolumetricEngineInterface::KvVolumetricEngineInterface()
    : name(nullptr),
      head(nullptr),
      tail(nullptr),
      used(0),
      limit(33554432),
      stream(nullptr),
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
  stream = new KvFileIOBStream(fd, "r+b", name);

  if (const char *memory = std::getenv("VADODURIV_VE_MEMORY"))
    SetLimitKiB(std::strtol(memory, nullptr, 10));

  handler = new VERH(name, stream);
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
