/*
 * fl_slots.h - the procedures the form library puts in its classes' tables, and
 * the registration helpers that build those tables.
 *
 * The slot order of every interface lives in core/stubs/catalogue.tbl; the build
 * turns the rows the library implements into formcore_slots.h (PWS_SLOT_<Op>,
 * PWS_SLOTS_<Interface>), whose table macros expand into calls of PWSSlot on the
 * procedures declared here.  Each procedure's contract is its catalogue row.
 */
#ifndef FL_SLOTS_H
#define FL_SLOTS_H

#include <initializer_list>

#include "pwx_object.h"

/* A procedure of any signature as a slot. */
template <class F>
inline PWSProc PWSSlot(F *procedure) {
    /* The cast erases the parameter list, so the compiler accepts a procedure of the wrong
       signature in any slot and the error appears when the slot is called. C++ defines such a call
       only after the pointer is cast back to the procedure's exact type. Changing a signature
       below therefore means changing the callers of its slot in the same step. F is deduced from
       the argument, so an overloaded name does not compile here without a cast that picks one
       overload. */
    return reinterpret_cast<PWSProc>(procedure);
}

/* Register className (version and minimum version, below com.zyr.GenericInterface)
 * with one table of procs, unless a class of that name is registered: 0, or the
 * failure after a report at functionId. */
int16_t fl_register_class(const char *className, uint32_t version, std::initializer_list<PWSProc> procs,
                          uint32_t functionId);

/* The XFDL object made at start-up (NULL before). */
PWSObject *fl_xfdl_object(void);
/* The check-record preferences word set through UFLSetCheckRecUserData. */
int16_t fl_check_rec_preferences(void);

/* Link node relative to relative as a UFLCreate position says (1 last child, 5 first
 * child, 2 after, 3 before; others link nothing): true, or false after 12300 at id when
 * 2 or 3 is asked of a node without a parent. */
bool fl_place_node(PWSObject *node, PWSObject *relative, int32_t position, uint32_t id);
/* UFLCreate of the XFDL object; a page's new global item is linked to the pages beside
 * (when given) instead of the pages found by walking the form. */
struct FLPagesBeside;
/* Takes the arguments of PWS_XFDL_UFLCreate in the same order and adds beside at the end. A null
   beside means the pages are found by walking the form; handing them over saves that walk for each
   page added. The forward declaration is enough here because only a pointer is passed; code that
   fills the struct needs its definition. */
PWSObject *fl_create_node(PWSObject *xfdl, PWSObject *relative, int32_t position, const char *typeName,
                          const char *value, const char *compute, const char *identifier,
                          const FLPagesBeside *beside);

/* Register com.zyr.security.DigitalSignature once: 0, or 118 after a report. */
int16_t PWS_DigitalSignature_RegisterClass(void);

/* com.zyr.xfdl.XFDL */
PWSObject *PWS_XFDL_UFLCreate(PWSObject *xfdl, PWSObject *relative, int32_t position, const char *typeName,
                              const char *value, const char *compute, const char *identifier);
char *PWS_XFDL_UFLGetLibVersion(PWSObject *xfdl);
/* The return value is the status, so the text and its length come back through the two pointers.
   Sizes are int32_t, which limits one call to 2147483647 bytes in either direction. */
int16_t PWS_XFDL_UFLEncodeFromMemory(PWSObject *xfdl, const void *bytes, int32_t size, char **text, int32_t *textSize);
/* The counterpart of the encoder above: text goes in with an explicit size, and the bytes need
   byteCount because binary data may contain zeros that would end a C string early. */
int16_t PWS_XFDL_UFLDecodeFromMemory(PWSObject *xfdl, const char *text, int32_t size, void **bytes,
                                     int32_t *byteCount);
int16_t PWS_XFDL_UFLEncodeFromFile(PWSObject *xfdl, const char *sourcePath, const char *targetPath);
int16_t PWS_XFDL_UFLDecodeFromFile(PWSObject *xfdl, const char *sourcePath, const char *targetPath);
/* Item and option can each be given by name and by code. The codes are uint32_t here while
   UFLFindCodeByName answers int16_t, so a negative answer passed straight on is sign-extended: -1
   arrives as 4294967295. Test the answer before using it as a code. */
int16_t PWS_XFDL_UFLValidOption(PWSObject *xfdl, const char *itemType, uint32_t itemCode, const char *optionName,
                                uint32_t optionCode);
/* formVersion has the type UFLGetFormVersion returns, so a form's own version can be passed
   without conversion. */
int16_t PWS_XFDL_UFLValidOptionByVersion(PWSObject *xfdl, uint32_t formVersion, const char *itemType,
                                         uint32_t itemCode, const char *optionName, uint32_t optionCode);
/* The code is itself the return value, with no separate status, so a code and a failure share the
   int16_t range. */
int16_t PWS_XFDL_UFLFindCodeByName(PWSObject *xfdl, const char *name, uint32_t kind);
/* The name comes back as const text: callers may read it but must not write through it.
   UFLGetLibVersion, by contrast, returns a plain char pointer. */
const char *PWS_XFDL_UFLFindNameByCode(PWSObject *xfdl, int16_t code);
/* fl_check_rec_preferences reads this word back. It is 16 bits wide, so a flag above bit 15 would
   be lost on the way in. */
int16_t PWS_XFDL_UFLSetCheckRecUserData(PWSObject *xfdl, int16_t preferences);
int16_t PWS_XFDL_UFLGetItemTypeCount(PWSObject *xfdl);
int16_t PWS_XFDL_UFLGetOptionTypeCount(PWSObject *xfdl);
/* There are three results: the status returned, the number, and converted, which is to be looked
   at before number is used. A double has 53 bits of precision, so 9007199254740993 can come back
   only as a neighbour such as 9007199254740992. Code that needs every digit has to keep the text
   too, which is why fl_whole_number_text takes both. */
int16_t PWS_XFDL_UFLConvertToDouble(PWSObject *xfdl, const char *text, PWSObject *node, double *number,
                                    int16_t *converted);
int16_t PWS_XFDL_UFLCreateForm(PWSObject *xfdl, const char *version, const char *pageName, PWSObject **form);
/* The result is 32 bits on every platform, whatever the width of the C type long. A date written
   yyyymmdd, such as 20241231, fits; 3000000000 does not. */
int16_t PWS_XFDL_UFLConvertToLong(PWSObject *xfdl, const char *text, PWSObject *node, int32_t *number,
                                  int16_t *converted);
/* The form pointer is the whole result, so there is no status to inspect; UFLReadDocument returns
   a status and hands the form out through a pointer instead. */
PWSObject *PWS_XFDL_UFLReadForm(PWSObject *xfdl, const char *path, uint32_t readFlags);
PWSObject *PWS_XFDL_UFLReadFormPool(PWSObject *xfdl, PWSObject *pool, uint32_t readFlags);
/* No length is passed, so the text has to end in a NUL, and a zero byte inside it would cut the
   form short. */
PWSObject *PWS_XFDL_UFLReadFormFromString(PWSObject *xfdl, const char *text, uint32_t readFlags);
int16_t PWS_XFDL_UFLReadDocument(PWSObject *xfdl, const char *path, uint32_t readFlags, uintptr_t reserved,
                                 char **mimeType, PWSObject **form);
int16_t PWS_XFDL_UFLReadDocumentPool(PWSObject *xfdl, PWSObject *pool, uint32_t readFlags, uintptr_t reserved,
                                     char **mimeType, PWSObject **form);
PWSObject *PWS_XFDL_UFLGetFormFromResource(PWSObject *xfdl, uint32_t resourceId);

/* com.zyr.xfdl.formNodeP */
PWSObject *PWS_formNodeP_UFLDereference(PWSObject *node, const char *reference, uint32_t typeCode, uint32_t flags);
/* value is a machine word that can hold a number or a pointer. The compiler cannot check which one
   a property expects, so setter and getter must agree on it for each owner and property. */
int16_t PWS_formNodeP_UFLSetProperty(PWSObject *node, uint32_t owner, uint32_t property, uintptr_t value);
/* Writes a full uintptr_t. Pass the address of a uintptr_t and convert afterwards: with the
   address of an int16_t cast to fit, a 64-bit build would overwrite the six bytes behind it. */
int16_t PWS_formNodeP_UFLGetProperty(PWSObject *node, uint32_t owner, uint32_t property, uintptr_t *value);
/* data goes in by value, while the traverser's UFLTraverseFormNode receives a pointer to a word.
   This signature hands no changed word back, so a caller that collects results should pass the
   address of its own storage as data. */
int16_t PWS_formNodeP_UFLTraverse(PWSObject *node, const char *itemType, uint32_t itemCode, const char *optionName,
                                  uint32_t optionCode, int32_t depth, PWSObject *traverser, uintptr_t data);
int16_t PWS_formNodeP_UFLGetRefCode(PWSObject *node);
int16_t PWS_formNodeP_UFLSetRefCode(PWSObject *node, int16_t code);
PWSObject *PWS_formNodeP_UFLGetChildren(PWSObject *node);
/* Nodes without a parent exist (fl_place_node refuses positions 2 and 3 for them), so a walk
   upwards has to test the result before using it. */
PWSObject *PWS_formNodeP_UFLGetParent(PWSObject *node);
/* When a loop destroys nodes as it goes, fetch the next sibling first: outside a compute run
   fl_destroy_node destroys the node at once, and its links go with it. */
PWSObject *PWS_formNodeP_UFLGetNext(PWSObject *node);
PWSObject *PWS_formNodeP_UFLGetPrevious(PWSObject *node);
PWSObject *PWS_formNodeP_UFLGetLast(PWSObject *node);
int16_t PWS_formNodeP_UFLSetIdentifier(PWSObject *node, const char *identifier);
int16_t PWS_formNodeP_UFLSetType(PWSObject *node, const char *typeName);
uint32_t PWS_formNodeP_UFLGetFlags(PWSObject *node);
int16_t PWS_formNodeP_UFLSetFlags(PWSObject *node, uint32_t flags);
/* The version is text here, unlike the uint32_t that UFLGetFormVersion returns and
   UFLValidOptionByVersion takes. */
int16_t PWS_formNodeP_UFLVersionCheck(PWSObject *node, const char *version);
/* The count is returned as int16_t, so 32767 is the largest number it can express. */
int16_t PWS_formNodeP_UFLCountChildren(PWSObject *node);
/* size belongs to the result: the bytes are binary and may contain zeros, so their end cannot be
   found by looking for a NUL. */
int16_t PWS_formNodeP_UFLGetBinMemLiteralByRef(PWSObject *node, const char *reference, uint32_t typeCode,
                                               void **bytes, int32_t *size);
int16_t PWS_formNodeP_UFLSetBinMemLiteralByRef(PWSObject *node, const char *reference, uint32_t typeCode,
                                               const void *bytes, int32_t size);
PWSObject *PWS_formNodeP_UFLFindByEnclosure(PWSObject *node, const char *datagroup, const char *path);
/* All six numbers have the same type, so arguments in the wrong order compile without a warning.
   The order is x, y, left, top, width, height. */
int16_t PWS_formNodeP_UFLSetCoordinates(PWSObject *node, int16_t x, int16_t y, int16_t left, int16_t top,
                                        int16_t width, int16_t height);
char *PWS_formNodeP_UFLGenerateUniqueName(PWSObject *node, const char *base);
int16_t PWS_formNodeP_UFLCopyNode(PWSObject *node, PWSObject **copy);
PWSObject *PWS_formNodeP_UFLPasteNode(PWSObject *node, PWSObject *relative, int32_t position, const char *identifier);
int16_t PWS_formNodeP_UFLGetDepth(PWSObject *node);
/* The list comes back as a bare word that the caller must cast, with its length in count. Read
   count along with it, since the word carries no length. */
uintptr_t PWS_formNodeP_UFLGetChangeList(PWSObject *node, int16_t *count);
uintptr_t PWS_formNodeP_UFLGetFormatChangeList(PWSObject *node, int16_t *count);
/* A node need not have a check record: CNGetDataType falls back to the type the text reads as when
   there is none. Test *checkRec before using it. */
int16_t PWS_formNodeP_UFLGetCheckRec(PWSObject *node, PWSObject **checkRec);
int16_t PWS_formNodeP_UFLGetFormatResult(PWSObject *node);
int16_t PWS_formNodeP_UFLGetReference(PWSObject *node, char **reference);
int16_t PWS_formNodeP_UFLGetReadMIMEType(PWSObject *node, char **mimeType);
PWSObject *PWS_formNodeP_UFLGetTopNode(PWSObject *node);
int16_t PWS_formNodeP_UFLGetLineNumbers(PWSObject *node, int32_t *startLine, int32_t *endLine);
/* replaceMask is 16 bits wide and signed, so a mask using bit 15 is a negative number and
   sign-extends when widened. */
int16_t PWS_formNodeP_UFLMerge(PWSObject *node, PWSObject *source, int16_t replaceMask);
int16_t PWS_formNodeP_UFLMergeOptions(PWSObject *node, PWSObject *source, uintptr_t reserved);
uint32_t PWS_formNodeP_UFLGetFormVersion(PWSObject *node);
int16_t PWS_formNodeP_UFLGetLiteralWithEncoding(PWSObject *node, int16_t encoding, void **value, int32_t *size);
int16_t PWS_formNodeP_UFLSetActiveForComputationalSystem(PWSObject *node, int16_t active);
/* The state comes back through active, apart from the status returned, so a zero return must not
   be read as inactive. */
int16_t PWS_formNodeP_UFLGetActiveForComputationalSystem(PWSObject *node, int16_t *active);
int16_t PWS_formNodeP_UFLIsControlled(PWSObject *node);
int16_t PWS_formNodeP_UFLSetReadMIMEType(PWSObject *node, const char *mimeType);
/* Form flags travel through a pointer beside a status, whereas UFLGetFlags returns the node's
   flags directly. */
int16_t PWS_formNodeP_UFLGetFormFlags(PWSObject *node, uint32_t *flags);
int16_t PWS_formNodeP_UFLSetFormFlags(PWSObject *node, uint32_t flags);
int16_t PWS_formNodeP_UFLWriteForm(PWSObject *node, const char *path, PWSObject *subject, uint32_t flags);
/* subject comes before flags here but after them in ParserWriteData. A literal 0 converts to
   either type, so two zeros or a swapped zero would hide a mix-up when one call is forwarded to
   the other. */
int16_t PWS_formNodeP_UFLWriteFormPool(PWSObject *node, PWSObject *pool, PWSObject *subject, uint32_t flags);
int16_t PWS_formNodeP_UFLWriteFormToString(PWSObject *node, char **text, PWSObject *subject, uint32_t flags);
/* mimeType is the type asked for and writtenType an output, so the two are kept apart and the
   caller can compare them. */
int16_t PWS_formNodeP_UFLWriteDocument(PWSObject *node, const char *path, PWSObject *subject, uint32_t flags,
                                       const char *mimeType, char **writtenType);
int16_t PWS_formNodeP_UFLWriteDocumentPool(PWSObject *node, PWSObject *pool, PWSObject *subject, uint32_t flags,
                                           const char *mimeType, char **writtenType);
/* The parameters after the option match ParserWriteOption one for one. The three writer words are
   untyped, so both signatures have to change together. */
int16_t PWS_formNodeP_UFLWriteOption(PWSObject *option, PWSObject *pool, uintptr_t writer1, uintptr_t writer2,
                                     uintptr_t writer3, uintptr_t *out1, uintptr_t *out2);
char *PWS_formNodeP_UFLBuildTabbedList(PWSObject *node);
char *PWS_formNodeP_UFLNodeDebug(PWSObject *node, uintptr_t ignored);

/* com.zyr.xfdl.formNodeP: signatures and the transmit filter (FLSignature.cpp, FLFilter.cpp). */
int16_t PWS_formNodeP_UFLCreateSignature(PWSObject *form, PWSObject *trigger, const char *signer);
int16_t PWS_formNodeP_UFLDeleteSignature(PWSObject *form, PWSObject *signature);
int16_t PWS_formNodeP_UFLVerifySignature(PWSObject *form, PWSObject *signature, char **signer, int16_t quiet,
                                         int16_t *message);
/* noLock sits directly after quiet and has the same type, so swapping them compiles. Compared with
   UFLVerifySignature there is also a 32-bit result ahead of message. */
int16_t PWS_formNodeP_UFLVerifySignatureAndLock(PWSObject *form, PWSObject *signature, char **signer, int16_t quiet,
                                                int16_t noLock, int32_t *result, int16_t *message);
int16_t PWS_formNodeP_UFLVerifyAllSignatures(PWSObject *form, int16_t quiet, int16_t *formResult);
int16_t PWS_formNodeP_UFLVerifyAllSignaturesAndLock(PWSObject *form, int16_t quiet, int16_t noLock,
                                                    int16_t *formResult);
int16_t PWS_formNodeP_UFLGetSigLockCount(PWSObject *node);
int16_t PWS_formNodeP_UFLGetSignatureVerificationStatus(PWSObject *form, int16_t *status);
/* The list and its count are separate outputs, in the same shape as DSGetIdentityList below, which
   additionally takes the engine's parameters. */
int16_t PWS_formNodeP_UFLGetIdentityList(PWSObject *node, const char *text, char ***identities, int32_t *count);
int16_t PWS_formNodeP_UFLGetSignatureDemographics(PWSObject *form, PWSObject *signature, int16_t quiet,
                                                  int16_t *message, char **text);
int16_t PWS_formNodeP_UFLDoesSignerExist(PWSObject *node, const char *signer, int16_t *exists);
int16_t PWS_formNodeP_UFLOKToTransmit(PWSObject *node);
/* codes, refs and count are plain words, so the compiler notices neither a wrong order nor a
   pointer passed where a number belongs. */
int16_t PWS_formNodeP_UFLMarkTransmitFlags(PWSObject *form, PWSObject *source, uint32_t mode, uintptr_t codes,
                                           uintptr_t unused, uintptr_t refs, uintptr_t count);
int16_t PWS_XFDL_UFLIsDigitalSignaturesAvailable(PWSObject *xfdl, int16_t *available);
int16_t PWS_XFDL_UFLSignerExists(PWSObject *xfdl, const char *provider, const char *signer, int16_t *exists);
int16_t PWS_XFDL_UFLDigitalSignatureEngineAvailable(PWSObject *xfdl, const char *signFormat, char **name,
                                                    int16_t *available);

/* com.zyr.xfdl.FormHandler and com.zyr.xfdl.FormTraverser: abstract, 144 until bound. */
int16_t PWS_FormHandler_UFLLocateForm(PWSObject *handler, PWSObject *base, char **names, int32_t nameCount,
                                      char **brackets, int32_t bracketCount, uint32_t typeCode, uint32_t flags,
                                      PWSObject **found, int16_t *answer);
/* data is a pointer to the word, so a traverser can change it during the walk; it must dereference
   data to reach what the caller of UFLTraverse passed. */
int16_t PWS_FormTraverser_UFLTraverseFormNode(PWSObject *traverser, PWSObject *node, uintptr_t *data);

/* com.zyr.xfdl.Parser: abstract; each parser module registers a class of its own beneath it. */
int16_t PWS_Parser_ParserReadData(PWSObject *parser, PWSObject *pool, uint32_t readFlags, PWSObject **form);
int16_t PWS_Parser_ParserWriteData(PWSObject *parser, PWSObject *form, PWSObject *pool, uint32_t writeFlags,
                                   PWSObject *subject);
int16_t PWS_Parser_ParserWriteOption(PWSObject *parser, PWSObject *option, PWSObject *pool, uintptr_t writer1,
                                     uintptr_t writer2, uintptr_t writer3, uintptr_t *out1, uintptr_t *out2);

/* com.zyr.security.DigitalSignature: the default bodies an engine replaces. */
int16_t PWS_DigitalSignature_DSSignMessage(PWSObject *engine, PWSObject *node, const char *text, int32_t length,
                                           const char *signer, char **parameterNames, int32_t parameterNameCount,
                                           char **parameterValues, int32_t parameterValueCount, void **signature,
                                           int32_t *signatureLength);
/* Parameter names and values are two arrays with a count each. An engine that pairs them by index
   has to stay within the smaller count. */
int16_t PWS_DigitalSignature_DSGetSignerFullName(PWSObject *engine, PWSObject *node, const char *signer,
                                                 char **parameterNames, int32_t parameterNameCount,
                                                 char **parameterValues, int32_t parameterValueCount, char **fullName);
/* Two results must be told apart: the int16_t returned and the 32-bit statusMask. A caller that
   looks at the return value alone misses what the mask reports about the signature. */
int16_t PWS_DigitalSignature_DSVerifySignature(PWSObject *engine, PWSObject *node, const char *text, int32_t length,
                                               const char *signer, const void *signature, int32_t signatureLength,
                                               char **parameterNames, int32_t parameterNameCount,
                                               char **parameterValues, int32_t parameterValueCount,
                                               char **signerDescription, uint32_t *statusMask);
int16_t PWS_DigitalSignature_DSSignerExists(PWSObject *engine, PWSObject *node, const char *signer,
                                            char **parameterNames, int32_t parameterNameCount, char **parameterValues,
                                            int32_t parameterValueCount, int16_t *answer);
int16_t PWS_DigitalSignature_DSGetIdentityList(PWSObject *engine, PWSObject *node, const char *text,
                                               char **parameterNames, int32_t parameterNameCount,
                                               char **parameterValues, int32_t parameterValueCount,
                                               char ***identities, int32_t *count);
/* Takes a signerDescription as input, the kind of text DSVerifySignature hands out under the same
   name, rather than the signer name the other calls take. */
int16_t PWS_DigitalSignature_DSGetSignatureDemographics(PWSObject *engine, PWSObject *node,
                                                        const char *signerDescription, char **parameterNames,
                                                        int32_t parameterNameCount, char **parameterValues,
                                                        int32_t parameterValueCount, char **text);
int16_t PWS_DigitalSignature_DSGetSignatureImage(PWSObject *engine, PWSObject *node, const void *signature,
                                                 int32_t signatureLength, int16_t width, int16_t height,
                                                 char **parameterNames, int32_t parameterNameCount,
                                                 char **parameterValues, int32_t parameterValueCount, void **image,
                                                 int32_t *imageLength);
int16_t PWS_DigitalSignature_DSUpdateSigner(PWSObject *engine, PWSObject *node, const char *signer,
                                            char **parameterNames, int32_t parameterNameCount, char **parameterValues,
                                            int32_t parameterValueCount, int16_t *status, char **replacement);
/* parameterCount tells a caller how many parameters there are to ask DSGetParamInfo about, so this
   call comes first. */
int16_t PWS_DigitalSignature_DSGetInfo(PWSObject *engine, char **name, char **description, int32_t *parameterCount,
                                       int32_t *extra);
/* Describes one parameter per call. allowed is an array whose length is allowedCount, so read the
   count before touching the array. */
int16_t PWS_DigitalSignature_DSGetParamInfo(PWSObject *engine, int32_t index, char **name, char **description,
                                            int32_t *kind, char ***allowed, int32_t *allowedCount,
                                            char **defaultValue, int32_t *extra);
int16_t PWS_DigitalSignature_DSGetSigningEngine(PWSObject *engine, const char *signer, char **engineText);

#endif
