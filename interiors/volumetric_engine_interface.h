// KvVolumetricEngineInterface ("volumetric-engine"): the scene interface that
// holds, for every volumetric engine of the scene, the swap file their
// blocks are paged to, the memory limit of resident blocks, the bytes in use
// and the least-recently-opened list of resident blocks.  The swap file's
// name is removed as soon as it is made; VERH closes it, also when the
// library releases its resources before a fatal exit.  The file is read and
// written at explicit offsets, never through the descriptor's position, and
// a child made by fork works on a copy of its own: no process changes
// another's swap file or moves its position.
//   "caching"  int, KiB  32768, or VADODURIV_VE_MEMORY  memory limit
#ifndef VADODURIV_INTERIORS_VOLUMETRIC_ENGINE_INTERFACE_H
#define VADODURIV_INTERIORS_VOLUMETRIC_ENGINE_INTERFACE_H

#include <string>

#include "foundation/resource.h"
#include "gi/interface.h"

#include <sys/types.h>

class VE_Cache;

// Index of the "volumetric-engine" interface in every scene.
extern const long KvVolumetricEngineInterfaceIndex;

// Closes the swap file's descriptor, which frees the (nameless) swap file.
class VERH : public KvResourceHandler {
 public:
  VERH(const char *name_, int fd_) : name(name_), fd(fd_) {}
  ~VERH() override;

  std::string name;
  int fd;  // owned; -1 when none
};

class KvVolumetricEngineInterface : public KvInterface {
 public:
  KvVolumetricEngineInterface();
  ~KvVolumetricEngineInterface() override;

  const char *GetName() const override { return "volumetric-engine"; }
  void Init() override {}

  // Sets the limit from a count of KiB (negative counts as 0).
  void SetLimitKiB(long kib);

  // Resident-list work of the blocks: unlinks an entry (head and tail
  // follow), and inserts one at the head.
  void Unlink(VE_Cache *entry);
  void PushFront(VE_Cache *entry);

  // The swap file's descriptor in this process.  In a child made by fork
  // the records written so far are first copied into a swap file of the
  // child's own.  -1 after a fault reported.
  int SwapFile();
  // Reads or writes n bytes at `at` of the swap file; a failure is a fault
  // (reported as the file stream reports one).
  void ReadAt(void *data, long n, long at);
  void WriteAt(const void *data, long n, long at);

  char *name;               // swap-file name (strdup)
  VE_Cache *head;           // most recently opened resident block
  VE_Cache *tail;           // least recently opened resident block
  long used;                // bytes of resident blocks
  long limit;               // bytes
  int fd;                   // swap file, owned by the handler
  pid_t pid;                // the process the swap file belongs to
  long end;                 // position just past the last record
  VERH *handler;            // owned
};

class KvVolumetricEngineInterfaceFactory : public KvInterfaceFactory {
 public:
  explicit KvVolumetricEngineInterfaceFactory(KvScene *scene) : KvInterfaceFactory(scene) {}
  KvInterface *Create(const KvArgList &args) override;
};

#endif
