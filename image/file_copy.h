// Memory for the in-memory copies that the open output files (KVT and TGA)
// keep of their bytes.  A render builds a new scene, and with it new
// imagers, for every frame; the memory of a copy that is let go is kept
// here for the next one, so that the next image's copy does not fault in
// fresh pages.
#ifndef VADODURIV_IMAGE_FILE_COPY_H
#define VADODURIV_IMAGE_FILE_COPY_H

#include <cstddef>
#include <vector>

// Makes v n zero bytes, on kept memory when some of it is large enough.
void KvTakeFileCopy(std::vector<unsigned char> &v, size_t n);

// Leaves v empty; its memory is kept for a later KvTakeFileCopy while the
// memory kept stays within kKeptFileCopyBytes (else it is freed).
void KvGiveFileCopy(std::vector<unsigned char> &v);

constexpr size_t kKeptFileCopyBytes = size_t(64) << 20;

#endif
