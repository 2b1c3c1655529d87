/*
 * Holds one unowned 3D interface pointer for the whole process and builds the default application
 * object on first use.
 */
#include "engine/d3d/D3DApplication.h"

namespace Lark {

namespace {

D3DInterface* gAppD3DInterface = nullptr;

}  // namespace

D3DApplication& DefaultD3DApplication() {
    static D3DApplication app;
    return app;
}

D3DInterface* GetAppD3DInterface() {
    return gAppD3DInterface;
}

void SetAppD3DInterface(D3DInterface* d3d) {
    gAppD3DInterface = d3d;
}

}  // namespace Lark
