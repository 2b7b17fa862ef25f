// The warning for a chain whose finishing stages work after its files are
// written.
#include <string>
#include <typeinfo>

#include "foundation/error.h"
#include "image/dof.h"
#include "image/glitter.h"
#include "image/imager.h"
#include "image/saver.h"
#include "image/smooth.h"
#include "image/tga_saver.h"

void KvWarnWorkAfterFiles(const KvImager *stage) {
  const char *lost = nullptr;
  // Stages nest only as deep as the scene lets them; a chain is followed
  // only so far.
  for (int depth = 0; stage && depth < 256; depth++) {
    const std::type_info &type = typeid(*stage);
    if (&type == &typeid(KvSaverImager) || &type == &typeid(KvTGAImager)) {
      if (lost) {
        std::string message = std::string("\"") + lost +
                              "\" works after the files are written: pass it as \"imager\" to "
                              "the \"saver\" or \"tga-saver\" instead";
        KvError warning(message.c_str(), "KvChainImager::ImageBegin()", 0);
        KvDefaultErrorHandler(warning);
      }
      return;
    }
    if (!lost)
      lost = &type == &typeid(KvDOFImager)       ? "dof"
             : &type == &typeid(KvGlitterImager) ? "glitter"
             : &type == &typeid(KvSmoothImager)  ? "smooth"
                                                 : nullptr;
    const KvChainImager *chain = dynamic_cast<const KvChainImager *>(stage);
    if (!chain)
      return;
    stage = chain->imager;
  }
}
