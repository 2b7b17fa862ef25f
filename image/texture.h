// Paged textures: multi-channel images in a KVT file, reached pixel by pixel
// through 50 x 50 blocks that a KvTextureServer keeps in a least-recently-
// used cache under a budget in KiB.
#ifndef VADODURIV_IMAGE_TEXTURE_H
#define VADODURIV_IMAGE_TEXTURE_H

#include <cstdint>

#include "foundation/vector.h"
#include "image/file_copy.h"
#include "image/kvt.h"
#include "image/output_file.h"

class KvTexture;
class KvTextureBlock;

// One resident block in the server's list (head = most recently used).
struct KvTextureCacheEntry {
  KvTextureCacheEntry *prev;  // towards the head
  KvTextureCacheEntry *next;  // towards the tail
  KvTextureBlock *block;
};

class KvTextureServer {
 public:
  explicit KvTextureServer(long budgetKiB);
  ~KvTextureServer();

  KvTextureCacheEntry *head;
  KvTextureCacheEntry *tail;
  long used;    // bytes charged by resident blocks
  long budget;  // bytes

  // Cache bookkeeping used by the blocks.
  void Unlink(KvTextureCacheEntry *e);
  void PushHead(KvTextureCacheEntry *e);
  void Evict();
};

class KvTextureBlock {
 public:
  KvTexture *texture;
  long x, y, w, h;
  long byteSize;
  float *color;  // 3 per pixel
  float *alpha;
  float *depth;
  int32_t *ints;  // one plane of w * h per int channel
  float *floats;  // one plane of w * h per float channel
  KvTextureCacheEntry *entry;
  unsigned char dirty;
  unsigned char openCount;
  // 1 while the file holds only zeros for this block: paging it in then
  // needs no read.
  unsigned char blank;
  // The block's place in its texture's reserved memory (see
  // KvTexture::ReserveBlocks), or null; slotZero while that place holds
  // only zeros.
  unsigned char *slot;
  unsigned char slotZero;

  // Pages the block in (when it is not resident) and counts it open; false
  // when its buffers could not be made (reported), the block then stays
  // closed and its getters give zeros, its setters write nothing.
  bool Open();
  void Close();

  // Index of image pixel (px, py) inside the buffers.
  long Index(long px, long py) const { return (py - y) * w + (px - x); }
  // Stores colour, alpha and depth of pixel (px, py), which the block holds.
  void StoreCAZ(long px, long py, const KvVector3 &c, double a, double z) {
    const long i = Index(px, py);
    float *p = color + 3 * i;
    p[0] = static_cast<float>(c.x);
    p[1] = static_cast<float>(c.y);
    p[2] = static_cast<float>(c.z);
    alpha[i] = static_cast<float>(a);
    depth[i] = static_cast<float>(z);
    dirty = 1;
  }
  bool Inside(long px, long py) const { return px >= x && px < x + w && py >= y && py < y + h; }

  void GetCPixel(long px, long py, KvVector3 &c);
  void GetAPixel(long px, long py, double &a);
  void GetZPixel(long px, long py, double &z);
  void GetPixel(unsigned char n, long px, long py, long &v);
  void GetPixel(unsigned char n, long px, long py, double &v);
  void SetCPixel(long px, long py, KvVector3 c);
  void SetAPixel(long px, long py, double a);
  void SetZPixel(long px, long py, double z);
  void SetPixel(unsigned char n, long px, long py, long v);
  void SetPixel(unsigned char n, long px, long py, double v);
  // SetCPixel, SetAPixel and SetZPixel in one opening of the block.
  void SetCAZPixel(long px, long py, const KvVector3 &c, double a, double z);

  // Writes the block into its file when dirty (clears the flag).
  void WriteBack();
  // Frees the buffers (a reserved place is kept); the block is no longer
  // resident.
  void FreeBuffers();
  // Bytes of the five buffers of a block of n pixels in a texture with the
  // given channel counts, each buffer rounded up to 64 bytes.
  static size_t SlotBytes(size_t n, long intChannels, long floatChannels);
};

class KvTexture {
 public:
  KvTexture(KvTextureServer *server, char const *fileName, char const *mode);
  ~KvTexture();

  void SetFormat(unsigned short width, unsigned short height, unsigned char c, unsigned char a,
                 unsigned char z, unsigned char nInt, char **intNames, unsigned char nFloat,
                 char **floatNames);
  void SetFormat(unsigned short width, unsigned short height, unsigned char c, unsigned char a,
                 unsigned char z);

  void SetCPixel(long x, long y, KvVector3 c);
  void SetAPixel(long x, long y, double a);
  void SetZPixel(long x, long y, double z);
  void SetPixel(unsigned char n, long x, long y, long v);
  void SetPixel(unsigned char n, long x, long y, double v);
  // Colour, alpha and depth of one pixel: what SetCPixel, SetAPixel and
  // SetZPixel do one after the other, with one block lookup.  The
  // renderer's case, pixel after pixel of the block at the head of the
  // cache, is written here without a call.
  void SetCAZPixel(long x, long y, const KvVector3 &c, double a, double z) {
    if (WriteCAZAtHead(x, y, c, a, z))
      NoteWrite(x, y);
    else
      SetCAZPixelOpening(x, y, c, a, z);
  }
  // SetCAZPixel for a pixel of a rectangle given to NoteWrites before (the
  // camera's bucket): the record of writes holds it already.
  void SetCAZPixelNoted(long x, long y, const KvVector3 &c, double a, double z) {
    if (!WriteCAZAtHead(x, y, c, a, z))
      SetCAZPixelOpening(x, y, c, a, z);
  }
  // SetCAZPixel for every other case: a read-only texture, a pixel outside
  // the image, a block to be opened.
  void SetCAZPixelOpening(long x, long y, const KvVector3 &c, double a, double z);
  // Side of the square blocks.
  static constexpr long kBlockSide = 50;
  // The write of SetCAZPixel when the pixel's block is at the head of the
  // cache (true); nothing otherwise.  The record of writes is left as it is.
  bool WriteCAZAtHead(long x, long y, const KvVector3 &c, double a, double z) {
    KvTextureBlock *b = WritableBlockAt(x, y);
    if (!b || !WritableAtHead(b))
      return false;
    b->StoreCAZ(x, y, c, a, z);
    return true;
  }
  // The block that WriteCAZAtHead writes pixel (x, y) into when it is at
  // the head of the cache: null for a read-only texture or a pixel outside
  // the image.  It holds every pixel of row y from its x to its x + w - 1.
  KvTextureBlock *WritableBlockAt(long x, long y) const {
    if (mode == 0 || !blocks || x < 0 || y < 0 || x >= width || y >= height)
      return nullptr;
    // Both in range, hence not negative: the unsigned quotients are the
    // block's column and row.
    return &blocks[static_cast<unsigned long>(y) / kBlockSide * blocksAcross +
                   static_cast<unsigned long>(x) / kBlockSide];
  }
  // Whether WriteCAZAtHead writes into block b of WritableBlockAt now.
  bool WritableAtHead(const KvTextureBlock *b) const {
    return b->entry && b->entry == server->head && b->openCount != 255;
  }

  void GetCPixel(long x, long y, KvVector3 &c) const;
  void GetAPixel(long x, long y, double &a) const;
  void GetZPixel(long x, long y, double &z) const;
  void GetPixel(unsigned char n, long x, long y, long &v) const;
  void GetPixel(unsigned char n, long x, long y, double &v) const;

  // Lookups by texture coordinates: nearest pixel when the filter is null,
  // else bilinear with the fractional weights passed through the filter.
  void GetCPixel(double u, double v, KvVector3 &c, double (*filter)(double)) const;
  void GetAPixel(double u, double v, double &a, double (*filter)(double)) const;
  void GetZPixel(double u, double v, double &z, double (*filter)(double)) const;

  // Pages in the block that holds pixel (x, y) of the image and gives it
  // open (the caller closes it), with the pixel's index in the block's
  // buffers and the number of pixels from x to the block's right edge, so
  // that a row is read run by run instead of pixel by pixel.  Null outside
  // the image, for a write-only texture, or when the block could not be
  // paged in.
  KvTextureBlock *OpenRun(long x, long y, long &index, long &count) const;

  // Drops every unsaved write, so that releasing the texture writes
  // nothing (used when its file is about to be removed).
  void Discard();
  // Discard, and the file made by SetFormat in "w" mode is removed: its
  // image will not be written whole.  That file is an output under way
  // (foundation/output_guard.h) from SetFormat until the texture is released, so
  // a fault meanwhile removes it too, and so does a release while an
  // exception unwinds the stack (the work that wrote it failed).
  void Abandon();

  // The record of writes, for one reader that follows the texture (an open
  // output file keeping a copy of what it encoded from it).  It is kept
  // from the time the texture is marked blank with no block in memory (all
  // pixels zero) for as long as no block leaves memory.  TakeWrites gives
  // the record's serial (the same for as long as it is kept) and the
  // rectangle [x0, x1) x [y0, y1) that holds every pixel written since the
  // reader last took it (since the blank state for the first reader), and
  // starts it again empty; false when no record is kept or another reader
  // took it last.
  bool TakeWrites(const void *reader, unsigned long &serial, long &x0, long &y0, long &x1,
                  long &y1) const;
  // Whether every block is in memory: reading the texture then pages
  // nothing in and nothing out.
  bool AllBlocksResident() const;
  // Notes the rectangle [x0, x1) x [y0, y1) as written.
  void NoteWrites(long x0, long y0, long x1, long y1) {
    if (x0 >= x1 || y0 >= y1)
      return;
    NoteWrite(x0, y0);
    NoteWrite(x1 - 1, y1 - 1);
  }
  void NoteWrite(long x, long y) {
    if (x < writtenX0)
      writtenX0 = x;
    if (x >= writtenX1)
      writtenX1 = x + 1;
    if (y < writtenY0)
      writtenY0 = y;
    if (y >= writtenY1)
      writtenY1 = y + 1;
  }
  // Stops the record (the pixels may change other than by writes).
  void DropWrites() { writeSerial = 0; }
  // Tells the texture that its file holds zero pixels only (its header was
  // just written and nothing since): blocks are then paged in as zeros
  // without reading the file, until one has been written back.
  void MarkBlank();
  // Makes room for the buffers of every block at once, in one mapping whose
  // pages are made present together (not by a fault per page as each block
  // is first paged in), when they all fit in the server's budget; blocks
  // then page in there instead of in memory of their own.  Nothing changes
  // when the room cannot be had.
  void ReserveBlocks();

  KvTextureServer *server;
  char *fileName;
  unsigned char mode;  // 0 "r", 1 "w", 2 "rw"
  unsigned short width, height;
  unsigned short blocksAcross, blocksDown;
  unsigned char colorFlag, alphaFlag, depthFlag;
  unsigned char intChannelCount;
  char **intChannelNames;
  unsigned char floatChannelCount;
  char **floatChannelNames;
  KvTextureBlock *blocks;
  // The memory of ReserveBlocks (empty without it).
  KvFileCopy reserved;
  // The output file of "w" mode, and the exceptions under way when it was
  // made.
  KvOutputGuard output;
  int unwinding = 0;
  // The record of writes (see TakeWrites): its serial (0 while none is
  // kept), the reader that took it last and the rectangle written since.
  unsigned long writeSerial = 0;
  mutable const void *writeReader = nullptr;
  mutable long writtenX0 = 0, writtenY0 = 0, writtenX1 = 0, writtenY1 = 0;

 private:
  KvTextureBlock *BlockAt(long x, long y) const;
  bool Refused(unsigned char refusedMode, const char *location) const;
  void ReleaseGrid();
  void FreeNames();
  void BuildGrid();
  template <class Read>
  void Lookup(double u, double v, double (*filter)(double), Read read) const;
  void ScalarLookup(double u, double v, double &out, double (*filter)(double),
                    void (KvTexture::*get)(long, long, double &) const) const;
};

// Page-in and write-back adapters between one block and the KVT reader/writer.
class KvTextureBlockLoader : public KvTextureLoader {
 public:
  explicit KvTextureBlockLoader(KvTextureBlock *b) : block(b) {}
  void SetCPixel(long x, long y, KvVector3 c) override;
  void SetAPixel(long x, long y, double a) override;
  void SetZPixel(long x, long y, double z) override;
  void SetPixel(unsigned char n, long x, long y, long v) override;
  void SetPixel(unsigned char n, long x, long y, double v) override;
  KvTextureBlock *block;
};

class KvTextureBlockSaver : public KvTextureSaver {
 public:
  explicit KvTextureBlockSaver(KvTextureBlock *b) : block(b) {}
  bool HasCChannel() const override;
  bool HasAChannel() const override;
  bool HasZChannel() const override;
  unsigned char GetIntChannelCount() const override;
  char *GetIntChannelName(unsigned char n) const override;
  unsigned char GetFloatChannelCount() const override;
  char *GetFloatChannelName(unsigned char n) const override;
  unsigned short GetWidth() const override;
  unsigned short GetHeight() const override;
  void GetCPixel(long x, long y, KvVector3 &c) const override;
  void GetAPixel(long x, long y, double &a) const override;
  void GetZPixel(long x, long y, double &z) const override;
  void GetPixel(unsigned char n, long x, long y, long &v) const override;
  void GetPixel(unsigned char n, long x, long y, double &v) const override;
  KvTextureBlock *block;
};

#endif
