// Paged textures and their block cache.  Pixels outside the image and
// channels beyond the counts read as zero and are not written.
#include "image/texture.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "foundation/lock.h"
#include "image/image_error.h"

static KvMutex textureLock;
static const long kBlock = KvTexture::kBlockSide;

// ---- server

KvTextureServer::KvTextureServer(long budgetKiB)
    : head(nullptr), tail(nullptr), used(0), budget(budgetKiB * 1024) {
  KvFillLDEXP();
}

KvTextureServer::~KvTextureServer() {
  KvTextureCacheEntry *e = head;
  while (e) {
    KvTextureCacheEntry *next = e->next;
    KvTextureBlock *b = e->block;
    b->texture->DropWrites();
    b->WriteBack();
    b->entry = nullptr;
    b->FreeBuffers();
    delete e;
    e = next;
  }
  head = tail = nullptr;
  used = 0;
}

void KvTextureServer::Unlink(KvTextureCacheEntry *e) {
  if (e->prev)
    e->prev->next = e->next;
  else
    head = e->next;
  if (e->next)
    e->next->prev = e->prev;
  else
    tail = e->prev;
  e->prev = e->next = nullptr;
}

void KvTextureServer::PushHead(KvTextureCacheEntry *e) {
  e->prev = nullptr;
  e->next = head;
  if (head)
    head->prev = e;
  head = e;
  if (!tail)
    tail = e;
}

void KvTextureServer::Evict() {
  KvTextureCacheEntry *e = tail;
  while (e && used > budget) {
    KvTextureCacheEntry *prev = e->prev;
    KvTextureBlock *b = e->block;
    if (b->openCount == 0) {
      used -= b->byteSize;
      // The block's pixels leave memory: the record of writes no longer
      // tells what they are.
      b->texture->DropWrites();
      b->WriteBack();
      b->entry = nullptr;
      b->FreeBuffers();
      Unlink(e);
      delete e;
    }
    e = prev;
  }
}

// ---- block

void KvTextureBlock::FreeBuffers() {
  if (!slot) {
    std::free(color);
    std::free(alpha);
    std::free(depth);
    std::free(ints);
    std::free(floats);
  }
  color = alpha = depth = floats = nullptr;
  ints = nullptr;
}

size_t KvTextureBlock::SlotBytes(size_t n, long intChannels, long floatChannels) {
  auto line = [](size_t values) { return (values * 4 + 63) / 64 * 64; };
  return line(3 * n + 1) + 2 * line(n + 1) + line(intChannels * n + 1) +
         line(floatChannels * n + 1);
}

void KvTextureBlock::WriteBack() {
  if (!dirty)
    return;
  texture->DropWrites();
  KvTextureBlockSaver saver(this);
  KvSaveTextureBlock(texture->fileName, &saver, x, y, w, h);
  dirty = 0;
  blank = 0;
}

bool KvTextureBlock::Open() {
  textureLock.Lock();
  openCount++;
  KvTextureServer *s = texture->server;
  if (entry) {
    if (entry != s->head) {
      s->Unlink(entry);
      s->PushHead(entry);
    }
    textureLock.UnLock();
    return true;
  }
  // Page in: zeroed buffers, so a failed or partial read leaves zeros.
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (slot) {
    // The same buffers, one after another in the block's reserved place.
    const long ni = texture->intChannelCount, nf = texture->floatChannelCount;
    if (!slotZero)
      std::memset(slot, 0, SlotBytes(n, ni, nf));
    slotZero = 0;
    auto line = [](size_t values) { return (values * 4 + 63) / 64 * 64; };
    unsigned char *at = slot;
    color = reinterpret_cast<float *>(at);
    at += line(3 * n + 1);
    alpha = reinterpret_cast<float *>(at);
    at += line(n + 1);
    depth = reinterpret_cast<float *>(at);
    at += line(n + 1);
    ints = reinterpret_cast<int32_t *>(at);
    at += line(ni * n + 1);
    floats = reinterpret_cast<float *>(at);
  } else {
    color = static_cast<float *>(std::calloc(3 * n + 1, sizeof(float)));
    alpha = static_cast<float *>(std::calloc(n + 1, sizeof(float)));
    depth = static_cast<float *>(std::calloc(n + 1, sizeof(float)));
    ints = static_cast<int32_t *>(std::calloc(texture->intChannelCount * n + 1, sizeof(int32_t)));
    floats = static_cast<float *>(std::calloc(texture->floatChannelCount * n + 1, sizeof(float)));
  }
  if (!color || !alpha || !depth || !ints || !floats) {
    FreeBuffers();
    openCount--;
    textureLock.UnLock();
    KvImageReport("out of memory", nullptr, "KvTextureBlock::Open()", 1);
    return false;
  }
  KvTextureBlockLoader loader(this);
  try {
    if (!blank)
      KvLoadTextureBlock(texture->fileName, &loader, x, y, w, h);
  } catch (const KvNotTextureFormat &) {
    // The file was replaced by a non-KVT file: the block stays zero.
  }
  s->used += byteSize;
  s->Evict();
  entry = new KvTextureCacheEntry{nullptr, nullptr, this};
  s->PushHead(entry);
  textureLock.UnLock();
  return true;
}

void KvTextureBlock::Close() {
  if (openCount)
    openCount--;
}

// Whether the block is resident at the head of the cache: opening and
// closing it around a read would then leave everything as it is.
static inline bool AtCacheHead(const KvTextureBlock *b) {
  return b->entry && b->entry == b->texture->server->head && b->openCount != 255;
}

void KvTextureBlock::GetCPixel(long px, long py, KvVector3 &c) {
  if (AtCacheHead(this)) {
    const float *p = color + 3 * Index(px, py);
    c.x = p[0];
    c.y = p[1];
    c.z = p[2];
    return;
  }
  if (!Open()) {
    c = KvVector3(0.0, 0.0, 0.0);
    return;
  }
  const float *p = color + 3 * Index(px, py);
  c.x = p[0];
  c.y = p[1];
  c.z = p[2];
  Close();
}

void KvTextureBlock::GetAPixel(long px, long py, double &a) {
  if (!Open()) {
    a = 0.0;
    return;
  }
  a = alpha[Index(px, py)];
  Close();
}

void KvTextureBlock::GetZPixel(long px, long py, double &z) {
  if (!Open()) {
    z = 0.0;
    return;
  }
  z = depth[Index(px, py)];
  Close();
}

void KvTextureBlock::GetPixel(unsigned char n, long px, long py, long &v) {
  if (!Open()) {
    v = 0;
    return;
  }
  v = ints[n * w * h + Index(px, py)];
  Close();
}

void KvTextureBlock::GetPixel(unsigned char n, long px, long py, double &v) {
  if (!Open()) {
    v = 0.0;
    return;
  }
  v = floats[n * w * h + Index(px, py)];
  Close();
}

void KvTextureBlock::SetCPixel(long px, long py, KvVector3 c) {
  if (!Open())
    return;
  float *p = color + 3 * Index(px, py);
  p[0] = static_cast<float>(c.x);
  p[1] = static_cast<float>(c.y);
  p[2] = static_cast<float>(c.z);
  dirty = 1;
  texture->NoteWrite(px, py);
  Close();
}

void KvTextureBlock::SetAPixel(long px, long py, double a) {
  if (!Open())
    return;
  alpha[Index(px, py)] = static_cast<float>(a);
  dirty = 1;
  texture->NoteWrite(px, py);
  Close();
}

void KvTextureBlock::SetZPixel(long px, long py, double z) {
  if (!Open())
    return;
  depth[Index(px, py)] = static_cast<float>(z);
  dirty = 1;
  texture->NoteWrite(px, py);
  Close();
}

// Colour, alpha and depth of pixel (px, py) into the buffers of the open
// block b.
static inline void WriteCAZ(KvTextureBlock *b, long px, long py, const KvVector3 &c, double a,
                            double z) {
  b->StoreCAZ(px, py, c, a, z);
  b->texture->NoteWrite(px, py);
}

void KvTextureBlock::SetCAZPixel(long px, long py, const KvVector3 &c, double a, double z) {
  // A block first in the cache (the renderer's, pixel after pixel) needs
  // no opening.
  bool opened = !AtCacheHead(this);
  if (opened && !Open())
    return;
  WriteCAZ(this, px, py, c, a, z);
  if (opened)
    Close();
}

void KvTextureBlock::SetPixel(unsigned char n, long px, long py, long v) {
  if (!Open())
    return;
  ints[n * w * h + Index(px, py)] = static_cast<int32_t>(v);
  dirty = 1;
  texture->NoteWrite(px, py);
  Close();
}

void KvTextureBlock::SetPixel(unsigned char n, long px, long py, double v) {
  if (!Open())
    return;
  floats[n * w * h + Index(px, py)] = static_cast<float>(v);
  dirty = 1;
  texture->NoteWrite(px, py);
  Close();
}

// ---- block adapters (the file may disagree with the texture: check all)

void KvTextureBlockLoader::SetCPixel(long x, long y, KvVector3 c) {
  if (!block->Inside(x, y))
    return;
  float *p = block->color + 3 * block->Index(x, y);
  p[0] = static_cast<float>(c.x);
  p[1] = static_cast<float>(c.y);
  p[2] = static_cast<float>(c.z);
}

void KvTextureBlockLoader::SetAPixel(long x, long y, double a) {
  if (block->Inside(x, y))
    block->alpha[block->Index(x, y)] = static_cast<float>(a);
}

void KvTextureBlockLoader::SetZPixel(long x, long y, double z) {
  if (block->Inside(x, y))
    block->depth[block->Index(x, y)] = static_cast<float>(z);
}

void KvTextureBlockLoader::SetPixel(unsigned char n, long x, long y, long v) {
  if (block->Inside(x, y) && n < block->texture->intChannelCount)
    block->ints[n * block->w * block->h + block->Index(x, y)] = static_cast<int32_t>(v);
}

void KvTextureBlockLoader::SetPixel(unsigned char n, long x, long y, double v) {
  if (block->Inside(x, y) && n < block->texture->floatChannelCount)
    block->floats[n * block->w * block->h + block->Index(x, y)] = static_cast<float>(v);
}

bool KvTextureBlockSaver::HasCChannel() const { return block->texture->colorFlag; }
bool KvTextureBlockSaver::HasAChannel() const { return block->texture->alphaFlag; }
bool KvTextureBlockSaver::HasZChannel() const { return block->texture->depthFlag; }
unsigned char KvTextureBlockSaver::GetIntChannelCount() const {
  return block->texture->intChannelCount;
}
char *KvTextureBlockSaver::GetIntChannelName(unsigned char n) const {
  return n < block->texture->intChannelCount ? block->texture->intChannelNames[n] : nullptr;
}
unsigned char KvTextureBlockSaver::GetFloatChannelCount() const {
  return block->texture->floatChannelCount;
}
char *KvTextureBlockSaver::GetFloatChannelName(unsigned char n) const {
  return n < block->texture->floatChannelCount ? block->texture->floatChannelNames[n] : nullptr;
}
unsigned short KvTextureBlockSaver::GetWidth() const { return block->texture->width; }
unsigned short KvTextureBlockSaver::GetHeight() const { return block->texture->height; }

void KvTextureBlockSaver::GetCPixel(long x, long y, KvVector3 &c) const {
  const float *p = block->color + 3 * block->Index(x, y);
  c.x = p[0];
  c.y = p[1];
  c.z = p[2];
}
void KvTextureBlockSaver::GetAPixel(long x, long y, double &a) const {
  a = block->alpha[block->Index(x, y)];
}
void KvTextureBlockSaver::GetZPixel(long x, long y, double &z) const {
  z = block->depth[block->Index(x, y)];
}
void KvTextureBlockSaver::GetPixel(unsigned char n, long x, long y, long &v) const {
  v = block->ints[n * block->w * block->h + block->Index(x, y)];
}
void KvTextureBlockSaver::GetPixel(unsigned char n, long x, long y, double &v) const {
  v = block->floats[n * block->w * block->h + block->Index(x, y)];
}

// ---- texture

KvTexture::KvTexture(KvTextureServer *srv, char const *name, char const *modeText)
    : server(srv),
      fileName(strdup(name ? name : "")),
      mode(0),
      width(0),
      height(0),
      blocksAcross(0),
      blocksDown(0),
      colorFlag(0),
      alphaFlag(0),
      depthFlag(0),
      intChannelCount(0),
      intChannelNames(nullptr),
      floatChannelCount(0),
      floatChannelNames(nullptr),
      blocks(nullptr) {
  const char *m = modeText ? modeText : "";
  if (std::strcmp(m, "r") == 0) {
    mode = 0;
  } else if (std::strcmp(m, "w") == 0) {
    mode = 1;
    return;
  } else if (std::strcmp(m, "rw") == 0) {
    mode = 2;
    FILE *f = std::fopen(fileName, "r+b");
    if (!f) {
      KvImageReport("unable to write \"%s\"", fileName, "KvTexture()", 1);
      return;
    }
    std::fclose(f);
  } else {
    KvImageReport("unknown mode \"%s\"", m, "KvTexture()", 1);
    return;
  }
  char *in[255], *fn[255];
  bool ok;
  try {
    ok = KvLoadTextureHeader(fileName, &width, &height, &colorFlag, &alphaFlag, &depthFlag,
                             &intChannelCount, in, &floatChannelCount, fn);
  } catch (...) {
    std::free(fileName);
    throw;
  }
  if (!ok) {
    intChannelCount = floatChannelCount = 0;
    width = height = 0;
    return;
  }
  intChannelNames = new char *[intChannelCount + 1];
  floatChannelNames = new char *[floatChannelCount + 1];
  for (int i = 0; i < intChannelCount; i++)
    intChannelNames[i] = in[i];
  for (int i = 0; i < floatChannelCount; i++)
    floatChannelNames[i] = fn[i];
  BuildGrid();
}

KvTexture::~KvTexture() {
  if (output.Active() && std::uncaught_exceptions() > unwinding)
    Abandon();
  ReleaseGrid();
  FreeNames();
  std::free(fileName);
  // Written whole (a failed write of a block was a fault).
  output.Keep();
}

void KvTexture::BuildGrid() {
  DropWrites();
  blocksAcross = static_cast<unsigned short>((width + kBlock - 1) / kBlock);
  blocksDown = static_cast<unsigned short>((height + kBlock - 1) / kBlock);
  long n = static_cast<long>(blocksAcross) * blocksDown;
  if (n == 0)
    return;
  blocks = new KvTextureBlock[n];
  long per = 4L * (3 * colorFlag + alphaFlag + depthFlag + intChannelCount + floatChannelCount);
  for (long bx = 0; bx < blocksAcross; bx++) {
    for (long by = 0; by < blocksDown; by++) {
      KvTextureBlock &b = blocks[by * blocksAcross + bx];
      b.texture = this;
      b.x = kBlock * bx;
      b.y = kBlock * by;
      b.w = width - b.x < kBlock ? width - b.x : kBlock;
      b.h = height - b.y < kBlock ? height - b.y : kBlock;
      b.byteSize = per * b.w * b.h;
      b.color = b.alpha = b.depth = b.floats = nullptr;
      b.ints = nullptr;
      b.entry = nullptr;
      b.dirty = 0;
      b.openCount = 0;
      b.blank = 0;
      b.slot = nullptr;
      b.slotZero = 0;
    }
  }
}

void KvTexture::ReleaseGrid() {
  DropWrites();
  if (!blocks)
    return;
  long n = static_cast<long>(blocksAcross) * blocksDown;
  for (long i = 0; i < n; i++) {
    KvTextureBlock &b = blocks[i];
    if (!b.entry)
      continue;
    b.WriteBack();
    // The block leaves the server's list with its texture: a server that
    // outlives its textures (a camera's, across its renders) holds nothing
    // of them.
    server->Unlink(b.entry);
    delete b.entry;
    b.entry = nullptr;
    server->used -= b.byteSize;
    b.FreeBuffers();
  }
  delete[] blocks;
  blocks = nullptr;
  blocksAcross = blocksDown = 0;
  KvGiveFileCopy(reserved);
}

void KvTexture::FreeNames() {
  for (int i = 0; intChannelNames && i < intChannelCount; i++)
    std::free(intChannelNames[i]);
  for (int i = 0; floatChannelNames && i < floatChannelCount; i++)
    std::free(floatChannelNames[i]);
  delete[] intChannelNames;
  delete[] floatChannelNames;
  intChannelNames = floatChannelNames = nullptr;
}

void KvTexture::Discard() {
  long n = static_cast<long>(blocksAcross) * blocksDown;
  for (long i = 0; blocks && i < n; i++)
    blocks[i].dirty = 0;
}

void KvTexture::Abandon() {
  Discard();
  output.Drop();
}

void KvTexture::MarkBlank() {
  long n = static_cast<long>(blocksAcross) * blocksDown;
  bool resident = false;
  for (long i = 0; blocks && i < n; i++) {
    if (!blocks[i].entry)
      blocks[i].blank = 1;
    else
      resident = true;
  }
  // With no block in memory every pixel is now zero: the record of writes
  // starts here, under a serial of its own.
  DropWrites();
  if (!blocks || resident)
    return;
  static unsigned long serials = 0;
  textureLock.Lock();
  writeSerial = ++serials;
  textureLock.UnLock();
  writeReader = nullptr;
  writtenX0 = writtenY0 = LONG_MAX;
  writtenX1 = writtenY1 = LONG_MIN;
}

bool KvTexture::TakeWrites(const void *reader, unsigned long &serial, long &x0, long &y0, long &x1,
                           long &y1) const {
  if (writeSerial == 0 || (writeReader && writeReader != reader))
    return false;
  serial = writeSerial;
  x0 = writtenX0;
  y0 = writtenY0;
  x1 = writtenX1;
  y1 = writtenY1;
  writeReader = reader;
  writtenX0 = writtenY0 = LONG_MAX;
  writtenX1 = writtenY1 = LONG_MIN;
  return true;
}

bool KvTexture::AllBlocksResident() const {
  long n = static_cast<long>(blocksAcross) * blocksDown;
  for (long i = 0; i < n; i++)
    if (!blocks[i].entry)
      return false;
  return blocks != nullptr;
}

void KvTexture::ReserveBlocks() {
  if (!blocks || !reserved.empty())
    return;
  const long n = static_cast<long>(blocksAcross) * blocksDown;
  size_t total = 0;
  for (long i = 0; i < n; i++) {
    if (blocks[i].entry)
      return;  // some block is already resident in memory of its own
    total += KvTextureBlock::SlotBytes(static_cast<size_t>(blocks[i].w) * blocks[i].h,
                                       intChannelCount, floatChannelCount);
  }
  if (total == 0 || total > static_cast<size_t>(server->budget))
    return;
  KvTakeFileCopy(reserved, total);
  if (reserved.empty())
    return;
  unsigned char *at = reserved.data();
  for (long i = 0; i < n; i++) {
    blocks[i].slot = at;
    blocks[i].slotZero = 1;
    at += KvTextureBlock::SlotBytes(static_cast<size_t>(blocks[i].w) * blocks[i].h,
                                    intChannelCount, floatChannelCount);
  }
}

void KvTexture::SetFormat(unsigned short w, unsigned short h, unsigned char c, unsigned char a,
                          unsigned char z, unsigned char nInt, char **intNames,
                          unsigned char nFloat, char **floatNames) {
  if (Refused(0, "KvTexture::SetFormat()"))
    return;
  Discard();
  ReleaseGrid();
  FreeNames();
  width = w;
  height = h;
  colorFlag = c ? 1 : 0;
  alphaFlag = a ? 1 : 0;
  depthFlag = z ? 1 : 0;
  intChannelCount = nInt;
  floatChannelCount = nFloat;
  intChannelNames = new char *[nInt + 1];
  floatChannelNames = new char *[nFloat + 1];
  for (int i = 0; i < nInt; i++)
    intChannelNames[i] = intNames && intNames[i] ? strdup(intNames[i]) : nullptr;
  for (int i = 0; i < nFloat; i++)
    floatChannelNames[i] = floatNames && floatNames[i] ? strdup(floatNames[i]) : nullptr;
  if (KvSaveTextureHeader(fileName, w, h, colorFlag, alphaFlag, depthFlag, nInt, intNames, nFloat,
                          floatNames) &&
      mode == 1) {
    output.Begin(fileName);
    unwinding = std::uncaught_exceptions();
  }
  BuildGrid();
}

void KvTexture::SetFormat(unsigned short w, unsigned short h, unsigned char c, unsigned char a,
                          unsigned char z) {
  SetFormat(w, h, c, a, z, 0, nullptr, 0, nullptr);
}

bool KvTexture::Refused(unsigned char refusedMode, const char *location) const {
  if (mode != refusedMode)
    return false;
  KvImageReport(refusedMode == 0 ? "texture \"%s\" is read only" : "texture \"%s\" is write only",
                fileName, location, 1);
  return true;
}

inline KvTextureBlock *KvTexture::BlockAt(long x, long y) const {
  if (!blocks || x < 0 || y < 0 || x >= width || y >= height)
    return nullptr;
  // Both in range, hence not negative: the unsigned quotients are the same.
  unsigned long bx = static_cast<unsigned long>(x) / kBlock;
  unsigned long by = static_cast<unsigned long>(y) / kBlock;
  return &blocks[by * blocksAcross + bx];
}

KvTextureBlock *KvTexture::OpenRun(long x, long y, long &index, long &count) const {
  KvTextureBlock *b = mode == 1 ? nullptr : BlockAt(x, y);
  if (!b)
    return nullptr;
  if (!b->Open())
    return nullptr;  // not paged in (reported); Open left it closed
  index = b->Index(x, y);
  count = b->x + b->w - x;
  return b;
}

void KvTexture::SetCPixel(long x, long y, KvVector3 c) {
  if (Refused(0, "KvTexture::SetCPixel()"))
    return;
  if (KvTextureBlock *b = BlockAt(x, y))
    b->SetCPixel(x, y, c);
}

void KvTexture::SetAPixel(long x, long y, double a) {
  if (Refused(0, "KvTexture::SetAPixel()"))
    return;
  if (KvTextureBlock *b = BlockAt(x, y))
    b->SetAPixel(x, y, a);
}

void KvTexture::SetZPixel(long x, long y, double z) {
  if (Refused(0, "KvTexture::SetZPixel()"))
    return;
  if (KvTextureBlock *b = BlockAt(x, y))
    b->SetZPixel(x, y, z);
}

void KvTexture::SetCAZPixelOpening(long x, long y, const KvVector3 &c, double a, double z) {
  if (mode == 0) {
    // Read only: the three refusals, as the single setters report them.
    SetCPixel(x, y, c);
    SetAPixel(x, y, a);
    SetZPixel(x, y, z);
    return;
  }
  // The block stays at the head of the cache between the three writes, so
  // one opening leaves the cache as three would.
  KvTextureBlock *b = BlockAt(x, y);
  if (!b)
    return;
  if (!AtCacheHead(b)) {
    b->SetCAZPixel(x, y, c, a, z);
    return;
  }
  // The renderer's case, pixel after pixel of one block: no call.
  WriteCAZ(b, x, y, c, a, z);
}

void KvTexture::SetPixel(unsigned char n, long x, long y, long v) {
  if (Refused(0, "KvTexture::SetPixel<KvInt>()"))
    return;
  KvTextureBlock *b = BlockAt(x, y);
  if (b && n < intChannelCount)
    b->SetPixel(n, x, y, v);
}

void KvTexture::SetPixel(unsigned char n, long x, long y, double v) {
  if (Refused(0, "KvTexture::SetPixel<KvFloat>()"))
    return;
  KvTextureBlock *b = BlockAt(x, y);
  if (b && n < floatChannelCount)
    b->SetPixel(n, x, y, v);
}

void KvTexture::GetCPixel(long x, long y, KvVector3 &c) const {
  if (Refused(1, "KvTexture::GetCPixel()"))
    return;
  KvTextureBlock *b = BlockAt(x, y);
  if (!b) {
    c = KvVector3();
  } else if (AtCacheHead(b)) {
    // Texture lookups read four pixels of one block in a row.
    const float *p = b->color + 3 * b->Index(x, y);
    c.x = p[0];
    c.y = p[1];
    c.z = p[2];
  } else {
    b->GetCPixel(x, y, c);
  }
}

void KvTexture::GetAPixel(long x, long y, double &a) const {
  if (Refused(1, "KvTexture::GetAPixel()"))
    return;
  a = 0.0;
  if (KvTextureBlock *b = BlockAt(x, y))
    b->GetAPixel(x, y, a);
}

void KvTexture::GetZPixel(long x, long y, double &z) const {
  if (Refused(1, "KvTexture::GetZPixel()"))
    return;
  z = 0.0;
  if (KvTextureBlock *b = BlockAt(x, y))
    b->GetZPixel(x, y, z);
}

void KvTexture::GetPixel(unsigned char n, long x, long y, long &v) const {
  if (Refused(1, "KvTexture::GetPixel<KvInt>()"))
    return;
  v = 0;
  KvTextureBlock *b = BlockAt(x, y);
  if (b && n < intChannelCount)
    b->GetPixel(n, x, y, v);
}

void KvTexture::GetPixel(unsigned char n, long x, long y, double &v) const {
  if (Refused(1, "KvTexture::GetPixel<KvFloat>()"))
    return;
  v = 0.0;
  KvTextureBlock *b = BlockAt(x, y);
  if (b && n < floatChannelCount)
    b->GetPixel(n, x, y, v);
}

// Wraps a coordinate into [0, 1]; 1 itself stays 1.
static double WrapCoordinate(double u) {
  if (!(u == u))
    return 0.0;
  if (u < 0.0 || u > 1.0) {
    u -= std::trunc(u);
    if (u < 0.0)
      u += 1.0;
  }
  return u;
}

template <class Read>
void KvTexture::Lookup(double u, double v, double (*filter)(double), Read read) const {
  u = WrapCoordinate(u);
  v = WrapCoordinate(v);
  double px = u * width, py = v * height;
  long ix = static_cast<long>(px), iy = static_cast<long>(py);
  if (!filter) {
    if (ix >= width)
      ix -= width;
    if (iy >= height)
      iy -= height;
    read(ix, iy, ix, iy, 0.0, 0.0);
    return;
  }
  double fx = filter(px - ix), fy = filter(py - iy);
  if (ix >= width)
    ix = 0;
  if (iy >= height)
    iy = 0;
  long nx = ix + 1 < width ? ix + 1 : 0;
  long ny = iy + 1 < height ? iy + 1 : 0;
  read(ix, iy, nx, ny, fx, fy);
}

void KvTexture::GetCPixel(double u, double v, KvVector3 &c, double (*filter)(double)) const {
  if (Refused(1, "KvTexture::GetCPixel()"))
    return;
  Lookup(u, v, filter, [&](long x0, long y0, long x1, long y1, double fx, double fy) {
    KvVector3 c00;
    GetCPixel(x0, y0, c00);
    if (!filter) {
      c = c00;
      return;
    }
    KvVector3 c10, c01, c11;
    GetCPixel(x1, y0, c10);
    GetCPixel(x0, y1, c01);
    GetCPixel(x1, y1, c11);
    double *out[3] = {&c.x, &c.y, &c.z};
    const double p00[3] = {c00.x, c00.y, c00.z}, p10[3] = {c10.x, c10.y, c10.z};
    const double p01[3] = {c01.x, c01.y, c01.z}, p11[3] = {c11.x, c11.y, c11.z};
    for (int i = 0; i < 3; i++) {
      double a = p00[i] + fx * (p10[i] - p00[i]);
      double b = p01[i] + fx * (p11[i] - p01[i]);
      *out[i] = a + fy * (b - a);
    }
  });
}

// Nearest or bilinear lookup of a scalar channel through its integer reader.
void KvTexture::ScalarLookup(double u, double v, double &out, double (*filter)(double),
                             void (KvTexture::*get)(long, long, double &) const) const {
  Lookup(u, v, filter, [&](long x0, long y0, long x1, long y1, double fx, double fy) {
    double v00;
    (this->*get)(x0, y0, v00);
    if (!filter) {
      out = v00;
      return;
    }
    double v10, v01, v11;
    (this->*get)(x1, y0, v10);
    (this->*get)(x0, y1, v01);
    (this->*get)(x1, y1, v11);
    double a = v00 + fx * (v10 - v00);
    double b = v01 + fx * (v11 - v01);
    out = a + fy * (b - a);
  });
}

void KvTexture::GetAPixel(double u, double v, double &a, double (*filter)(double)) const {
  if (Refused(1, "KvTexture::GetAPixel()"))
    return;
  ScalarLookup(u, v, a, filter, &KvTexture::GetAPixel);
}

void KvTexture::GetZPixel(double u, double v, double &z, double (*filter)(double)) const {
  if (Refused(1, "KvTexture::GetZPixel()"))
    return;
  ScalarLookup(u, v, z, filter, &KvTexture::GetZPixel);
}
