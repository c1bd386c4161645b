/*
 * VWPackage.cpp - the function object of the package "viewer": its registration with
 * the registry and the function-call manager at start-up, the evaluate method that
 * checks a call and dispatches it by function id, and the help method.
 *
 * The mail address book of the package (id 309) needs a mail client that can list
 * addresses; this system has none, so it is never registered and a form's call of
 * viewer.addressbook is an unknown function.
 */
#include <cstring>

#include "cp_mem.h"
#include "formcore_slots.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "ufl_core.h"
#include "viewer/vw_help.h"
#include "viewer/vw_private.h"
#include "viewer_formcore_ids.h"
#include "viewer_names.h"

namespace {

constexpr const char *kPackage = "viewer";
constexpr uint32_t kVersion = PWS_VERSION_1_1;
constexpr int32_t kInterfaceLevel = 2;

// The commands of an evaluate call: 1 evaluates; 2 to 5 create and free the data of
// call sites and of the function, which this package has none of.
constexpr int32_t kEvaluate = 1;
constexpr int32_t kLastCommand = 5;
// Argument checking by the manager.
constexpr uintptr_t kChecked = 32;
constexpr uintptr_t kCheckedNoArguments = 160;
constexpr uintptr_t kRowVersion = 0x1000300;
constexpr uintptr_t kSetCursorVersion = 0x1010300;

uintptr_t text(const char *s) { return reinterpret_cast<uintptr_t>(s); }

const FCIFunctionDescriptor kRows[] = {
    {text("messageBox"), viewerpkg::kMessageBox, kChecked, text("S,SO,SO"), kRowVersion,
     text("Displays a simple message box with a caption and a message")},
    {text("fileSave"), viewerpkg::kFileSave, kChecked, text("S,S,SO"), kRowVersion,
     text("Returns the name of a file selected for opening through a file browser window")},
    {text("fileOpen"), viewerpkg::kFileOpen, kChecked, text("S,SO"), kRowVersion,
     text("Returns the name of a file selected for saving through a file browser window")},
    {text("dirOpen"), viewerpkg::kDirOpen, kCheckedNoArguments, text(""), kRowVersion,
     text("Returns the name of a directory path selected through a folder browser window")},
    {text("setCursor"), viewerpkg::kSetCursor, kChecked, text("SO,SO"), kSetCursorVersion,
     text("Sets the cursor to the given index and selects the text if a range is provided. The cursor is set to the "
          "end of the field if no parameters are provided.")},
};

// Withdraw the object again and let it go.
void withdraw(PWSObject *registry, PWSObject *object, bool registered) {
    if (registered) PWXDeregisterInterface(registry, object);
    PWSObject_DeleteObject(object);
}

}  // namespace

int16_t ViewerExtensionInit(PWSObject *registry) {
    const uint32_t id = PWS_FN_C_ExtensionInit;
    if (!registry) return PWS_BAD_ARGS(id);
    PWSObject *object = PWSObject_AllocateObject(PWS_IFACE_FunctionCall, kVersion, PWS_VEPV_PRIVATE, 0);
    if (!object) return PWS_PASSED_UP(id, -1);
    // The object's own table carries the package's two methods.
    object->vepv->tables[kInterfaceLevel]->procs[PWS_SLOT_FunctionCallEvaluate] =
        reinterpret_cast<PWSProc>(&FCIViewerFunctions);
    object->vepv->tables[kInterfaceLevel]->procs[PWS_SLOT_FunctionCallHelp] =
        reinterpret_cast<PWSProc>(&FCIViewerFunctionsHelp);
    int16_t s = 0;
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *manager = nullptr;
    s = PWXLookupInterface(registry, PWS_IFACE_FunctionCallManager, kVersion, 0, nullptr, 0, &quality, &manager);
    if (s != 0 || !manager || quality != PWX_MATCH_FULL) {
        // Without the form library's manager the package has nobody to serve.
        PWS_FAIL(id, PWS_MSG_CALL_FAILED);
        withdraw(registry, object, false);
        return 0;
    }
    PWSObject *handler = FCMGetDefaultListener();
    s = handler ? PWXRegisterInterface(registry, object, PWS_IFACE_FunctionCall, kVersion, kVersion, kVersion, 0,
                                       nullptr, 0, handler)
                : -1;
    if (s != 0) {
        withdraw(registry, object, false);
        return PWS_PASSED_UP(id, s);
    }
    s = FCMBulkRegisterFunctionCalls(manager, object, kPackage, kRows, sizeof kRows / sizeof kRows[0]);
    if (s != 0) {
        withdraw(registry, object, true);
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}

int16_t FCIViewerFunctions(PWSObject *, const char *package, const char *function, uint32_t functionId, PWSObject *,
                           int32_t command, PWSObject *, PWSObject *node, void **, void **, PWSObject **arguments,
                           int32_t count, PWSObject *resultNode) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_FCIViewerFunctions;
    if (!package || !function) return PWS_BAD_ARGS(id);
    if (std::strcmp(package, kPackage) != 0) {
        PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_FL_WRONG_PACKAGE, "%s", package);
        return PWS_MSG_FL_WRONG_PACKAGE;
    }
    if (command < kEvaluate || command > kLastCommand) {
        PWS_FAIL(id, PWS_MSG_FL_UNKNOWN_COMMAND);
        return PWS_MSG_FL_UNKNOWN_COMMAND;
    }
    if (command != kEvaluate) return 0;
    if (functionId < viewerpkg::kMessageBox || functionId > viewerpkg::kSetCursor) {
        PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_FL_WRONG_FUNCTION, "%s", function);
        return PWS_MSG_FL_WRONG_FUNCTION;
    }
    if (!node || !resultNode || count < 0 || (count > 0 && !arguments)) return PWS_BAD_ARGS(id);

    viewerpkg::Call call;
    int16_t s = UFLGetFormData(node, PWS_FORM_DATA_APP_WINDOW, &call.owner);
    if (s == PWS_MSG_NO_ENTRY) {
        call.owner = nullptr;  // a form no viewer shows: dialogs without owner
    } else if (s != 0) {
        return PWS_PASSED_UP(id, s);
    }
    std::string result;
    if (functionId == viewerpkg::kSetCursor) {
        if ((s = FCIViewerSetCursor(arguments, count)) != 0) return PWS_PASSED_UP(id, s);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            char *value = nullptr;
            if (arguments[i] && (s = UFLGetLiteral(arguments[i], &value)) != 0) return PWS_PASSED_UP(id, s);
            call.values.emplace_back(value ? value : "");
        }
        switch (functionId) {
        case viewerpkg::kMessageBox: s = viewerpkg::message_box(call, &result); break;
        case viewerpkg::kFileSave: s = viewerpkg::choose_file(call, true, &result); break;
        case viewerpkg::kFileOpen: s = viewerpkg::choose_file(call, false, &result); break;
        default: s = viewerpkg::choose_folder(&result); break;
        }
        if (s != 0) return PWS_PASSED_UP(id, s);
    }
    if ((s = UFLSetLiteral(resultNode, result.c_str())) != 0) return PWS_PASSED_UP(id, s);
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_FCIViewerFunctions)

int16_t FCIViewerFunctionsHelp(PWSObject *object, const char *, const char *, uint32_t functionId, void **,
                               char **summary, char **description, char **example, char ***names, int32_t *nameCount,
                               char ***texts, int32_t *textCount, int16_t **flags, int32_t *flagCount,
                               char **resultText, int16_t *resultFlags) {
    const uint32_t id = PWS_FN_FCISimpleFunctionsHelp;
    for (char **out : {summary, description, example, resultText})
        if (out) *out = nullptr;
    for (char ***out : {names, texts})
        if (out) *out = nullptr;
    for (int32_t *out : {nameCount, textCount, flagCount})
        if (out) *out = 0;
    if (flags) *flags = nullptr;
    if (resultFlags) *resultFlags = 0;
    if (!object) return PWS_BAD_ARGS(id);
    const viewerpkg::HelpRecord *record = viewerpkg::help_record(functionId);
    if (!record) return 0;

    // Everything is made first and handed out at the end, so a failure leaves the outputs empty.
    const int32_t count = record->parameterCount;
    viewerpkg::HelpCopies made;
    if (!made.fill(*record, description != nullptr, example != nullptr, resultText != nullptr, names != nullptr,
                   texts != nullptr, flags != nullptr))
        return PWS_NO_MEMORY(id);
    if (description) *description = made.take(made.description);
    if (example) *example = made.take(made.example);
    if (resultText) *resultText = made.take(made.result);
    if (names) *names = made.take(made.names);
    if (texts) *texts = made.take(made.texts);
    if (flags) *flags = made.take(made.flags);
    for (int32_t *out : {nameCount, textCount, flagCount})
        if (out) *out = count;
    if (resultFlags) *resultFlags = record->resultFlags;
    return 0;
}
