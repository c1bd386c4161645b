/*
 * TULGlobal.cpp - keyed lists named by a global id: finding, registering and
 * deregistering a list in the globals registry.
 */
#include "tessutil/TULPrivate.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace tul {

PWSStatus global_find(int32_t id, TULList **out) {
    *out = nullptr;
    uintptr_t value = 0;
    PWSStatus status = TGLookUpGlobal(theGlobalSystem, static_cast<uint32_t>(id), &value);
    if (status == TG_MSG_NO_SUCH_GLOBAL || (status == 0 && value == 0)) return PWS_MSG_NO_GLOBAL_LIST;
    if (status != 0) {
        PWS_REPORT(TE_ERROR, status, PWS_FN__TULFindListInGlobal, TE_MSG_CALL_FAILED);
        return status;
    }
    *out = reinterpret_cast<TULList *>(value);
    return 0;
}

PWSStatus global_register(int32_t id, TULList *l) {
    return TGRegisterGlobal(theGlobalSystem, static_cast<uint32_t>(id), reinterpret_cast<uintptr_t>(l));
}

void global_deregister(int32_t id) { TGDeRegisterGlobal(theGlobalSystem, static_cast<uint32_t>(id)); }

}  // namespace tul
