/*
 * tp_register.cpp - printing joins the viewer program: the compute package "viewer"
 * is registered at start-up and measures items in the program's open viewers.
 * Linked whole into tessform.
 */
#include <cstdio>

#include "tessform/app/ta_app.h"
#include "tessform/app/ta_container.h"
#include "tessform/app/ta_prefs.h"
#include "tessform/app/ta_viewer.h"
#include "tessform/print/tp_viewer_package.h"
#include "tessform/render/tr_form_object.h"

namespace tessform {

namespace {

std::vector<TRenderHost *> open_viewers(PWSObject *form) {
    std::vector<TRenderHost *> out;
    TTesselFormApp *app = TheApp();
    TOleParent *container = app ? app->Container() : nullptr;
    if (!container) return out;
    for (TTesselViewer *viewer : container->viewers())
        if (viewer && viewer->Form() == form)
            if (auto *host = dynamic_cast<TRenderHost *>(viewer)) out.push_back(host);
    return out;
}

const bool registered = [] {
    RegisterViewerPackageInit(&RegisterViewerPackage);
    SetViewersOfForm(&open_viewers);
    return true;
}();

}  // namespace

}  // namespace tessform
