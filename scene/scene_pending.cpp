// Scene operations that belong to subsystems not yet in the tree.  Each is a
// weak definition: the subsystem's own source replaces it at link time.
// Until then an operation that would need the missing subsystem reports a
// fault naming itself.
#include <string>

#include "foundation/error.h"
#include "scene/scene.h"

namespace {

void NotAvailable(const char *location) {
    KvReportError((std::string(location) + ": not available").c_str(), location, 1);
}

} // namespace

__attribute__((weak)) const char *KvGetCopyright() {
    return "libVadoduriv 2.0 - physically based rendering toolkit\n";
}

__attribute__((weak)) void KvScene::Initialize() {}

__attribute__((weak)) unsigned char KvScene::Trace(KvRay &, KvNode &, double, double) {
    NotAvailable("KvScene::Trace()");
    return 0;
}

__attribute__((weak)) void KvScene::Render(long camera, long width, long height, double x0,
                                           double y0, double x1, double y1) {
    GetCamera(camera);
    NotAvailable("KvScene::Render()");
}

__attribute__((weak)) void KvScene::Radiosity() { NotAvailable("KvScene::Radiosity()"); }

__attribute__((weak)) long KvScene::NewTexture(const char *) {
    NotAvailable("KvScene::NewTexture()");
    return -1;
}
