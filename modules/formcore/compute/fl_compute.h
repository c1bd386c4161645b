/*
 * fl_compute.h - the compute engine's functions inside the form library: the
 * function-call manager's class, evaluation, recomputation and triggers.
 *
 * The exported few (CNCalculate, CNRunComputes) are declared with the other
 * compute-node functions in ufl_node.h; everything here is for the library's own
 * sources and its tests.
 */
#ifndef FL_COMPUTE_H
#define FL_COMPUTE_H

#include <cstddef>
#include <string>

#include "ufl_node.h"

/* ---- function calls ---- */

/* Function flags of a registration. */
#define FCI_FLAG_FREE_GLOBAL 0x01u
#define FCI_FLAG_FREE_CALL_SITE 0x02u
#define FCI_FLAG_PER_CALL_SITE 0x04u
#define FCI_FLAG_CREATE_GLOBAL 0x08u
#define FCI_FLAG_CREATE_CALL_SITE 0x10u
#define FCI_FLAG_CHECK_ARGUMENTS 0x20u

/* Commands of FunctionCallEvaluate. */
#define FCI_COMMAND_EVALUATE 1
#define FCI_COMMAND_FREE_CALL_SITE 2
#define FCI_COMMAND_FREE_GLOBAL 3
#define FCI_COMMAND_CREATE_GLOBAL 4
#define FCI_COMMAND_CREATE_CALL_SITE 5

/* Parameter flags of one element of an argument pattern. */
#define FCI_PARAM_STRING 0x01
#define FCI_PARAM_ARRAY 0x02
#define FCI_PARAM_OPTIONAL 0x04
#define FCI_PARAM_REPEATABLE 0x08

/* Register com.zyr.xfdl.FunctionCall and com.zyr.xfdl.FunctionCallManager (each once):
 * 0, or the failure after a report at functionId. */
int16_t fl_register_function_call_classes(uint32_t functionId);
/* A new manager object, registering its class first; NULL after a report. */
PWSObject *PWS_FunctionCallManager_CreateObject(void);

/* com.zyr.xfdl.FunctionCall: the defaults a package object replaces. */
int16_t PWS_FunctionCall_FunctionCallEvaluate(PWSObject *functionCall, const char *package, const char *function,
                                              uint32_t functionId, PWSObject *callSite, int32_t command,
                                              PWSObject *form, PWSObject *node, void **globalData,
                                              void **callSiteData, PWSObject **arguments, int32_t argumentCount,
                                              PWSObject *resultNode);
int16_t PWS_FunctionCall_FunctionCallHelp(PWSObject *functionCall, const char *package, const char *function,
                                          uint32_t functionId, void **globalData, char **summary, char **description,
                                          char **example, char ***names, int32_t *nameCount, char ***texts,
                                          int32_t *textCount, int16_t **parameterFlags, int32_t *parameterFlagCount,
                                          char **returnText, int16_t *returnFlags);

/* com.zyr.xfdl.FunctionCallManager */
PWSObject *PWS_FunctionCallManager_FCMGetDefaultListener(PWSObject *manager);
int16_t PWS_FunctionCallManager_FCMRegisterFunctionCall(PWSObject *manager, PWSObject *functionCall,
                                                        const char *package, const char *function,
                                                        uint32_t functionId, uint32_t flags, const char *argumentPattern,
                                                        uint32_t version, const char *description);
int16_t PWS_FunctionCallManager_FCMDeregisterFunctionCall(PWSObject *manager, PWSObject *functionCall,
                                                          const char *package, const char *function);
int16_t PWS_FunctionCallManager_FCMGetFunctionCallPackageList(PWSObject *manager, char ***packages, int32_t *count);
int16_t PWS_FunctionCallManager_FCMGetFunctionCallList(PWSObject *manager, const char *package, char ***functions,
                                                       int32_t *count);
int16_t PWS_FunctionCallManager_FCMGetFunctionCallHelp(PWSObject *manager, const char *package, const char *function,
                                                       uint32_t *flags, uint32_t *version, char **summary,
                                                       char **description, char **example, char ***names,
                                                       int32_t *nameCount,
                                                       char ***texts, int32_t *textCount, int16_t **parameterFlags,
                                                       int32_t *parameterFlagCount, char **returnText,
                                                       int16_t *returnFlags);
int16_t PWS_FunctionCallManager_FCMEvaluateFunctionCall(PWSObject *manager, const char *package, const char *function,
                                                        PWSObject *callSite, int32_t command, PWSObject *form,
                                                        PWSObject *node, PWSObject **arguments, int32_t argumentCount,
                                                        PWSObject *resultNode);
int16_t PWS_FunctionCallManager_FCMReloadForm(PWSObject *manager, PWSObject *form);

/* Release the data every function keeps for call site call (a function-call compute
 * node being freed); nothing when no function keeps any. */
void fl_forget_call_site(const ComputeNode *call);

/* The default criteria handler's matching method: answer 2 and the function's version
 * when the registered object serves criteria[0] (the package) and, when given,
 * criteria[1] (the function); answer 3 otherwise.  0, or -1 after a report. */
int16_t FCMInterfaceCriteriaListener(PWSObject *handler, PWSObject *registered, uint32_t version, int32_t reserved,
                                     char **criteria, int32_t criteriaCount, uint32_t *score, int16_t *answer);

/* ---- evaluation ---- */

/* The longest text a compute makes, in bytes: a concatenation or a function's result
 * (pad's longest padding among them) that would be longer fails, as does the compute
 * it is part of.  Without a bound a chain of doublings asks for 2^n bytes of a form of
 * a few kilobytes.  A value a compute only reads is as long as the form holds it. */
constexpr size_t kLongestComputedText = size_t{1} << 20;
/* The longest value a field's check record takes, in bytes: a longer one, typed, held
 * or computed, fails its check. */
constexpr size_t kLongestCheckedText = 32000;

/* What the computes of a form may make it hold: text (the values of its nodes) and
 * nodes, each up to kFormGrowth times what the form held when its computes first ran,
 * or the floor below when that is more.  Computed values and the copies duplicate()
 * makes, values included, count; what a compute only reads does not.  Only a form whose
 * computes run away meets them: copies that copy again, or texts doubled field after
 * field. */
constexpr size_t kFormGrowth = 4;
constexpr size_t kLeastTextBound = size_t{64} << 20;
constexpr size_t kLeastNodeBound = 1000000;

/* What evaluating a compute answers besides 0 (unchanged) and a failure. */
constexpr int16_t kComputeChanged = -2; /* the value changed: node is on the changed list */
constexpr int16_t kComputeDrop = -3;    /* the compute is dropped: its result is not stored */

/* Evaluate node's compute tree and store a changed result: 0 unchanged, kComputeChanged
 * (node appended to data's changed list), kComputeDrop, another value a failure already
 * reported. */
int16_t CNEval(FormLibData *data, PWSObject *node, ComputeNode *tree);
/* CNEval leaving the changed list to the caller: a changed value answers
 * kComputeChanged and the node is not appended (the engine appends it knowing where it
 * put it last). */
int16_t fl_eval_unlisted(FormLibData *data, PWSObject *node, ComputeNode *tree);
/* Evaluate the subtree compute for node into a new result node *result: 0, kComputeDrop,
 * or a failure after a report. */
int16_t CNDoCompute(FormLibData *data, ComputeNode *compute, PWSObject *node, ComputeNode **result);
/* The data type of a referenced node's value (its check record's type for a value option
 * that has one, else the type its text reads as). */
int16_t CNGetDataType(PWSObject *node);
/* Days since 1 January of year 0 of the date yyyymmdd; 0, or -1 with 107 without out. */
int16_t CNConvertDateToDays(int32_t date, int32_t *days);
/* The date yyyymmdd of a day number; 0, or -1 with 107 without out. */
int16_t CNConvertDaysToDate(int32_t days, int32_t *date);

/* The target of a reference node from node: its cached target, else resolved (a missing
 * last option of an existing item is created) and cached unless the reference is
 * dynamic or indirect; NULL when nothing answers. */
PWSObject *fl_resolve_reference(ComputeNode *reference, PWSObject *node);

/* v printed as "%lf" prints it (six decimals) into out (room bytes, no NUL added):
 * true with *length, false (out undefined) when v is not finite or does not fit, for
 * printf to print. */
bool fl_print_float_fixed(double v, char *out, size_t room, size_t *length);

/* A float value text (one the float conversion accepts, converted being what it gives)
 * rounded to the nearest whole number in its own digits, ties to even: "-" when
 * converted is negative, then the digits without leading zeros ("0" for none). */
std::string fl_whole_number_text(const char *text, double converted);

/* The setter the engine stores a computed value with: replaces node's value by text
 * (taken over).  Not the item-value setter: the evaluation has formatted the text
 * through the item's check record already, and the node keeps its compute. */
void fl_store_computed_value(PWSObject *node, char *text);

/* Whether a compute of data's form may replace a text of before bytes by one of after
 * bytes within the form's bound on text; true counts the change.  False after 13247. */
bool fl_room_for_computed(FormLibData *data, size_t before, size_t after);
/* The most bytes the evaluated arguments of one form's function calls keep between
 * calls: within it an argument that did not change since the last call is compared,
 * not copied again; past it arguments are let go after each call, so what computes
 * read never adds more than this to what the form holds. */
constexpr size_t kMostKeptArgumentText = size_t{16} << 20;
/* Whether a call's argument that held before bytes before its evaluation and holds
 * after bytes now may keep them within kMostKeptArgumentText of data's form; true counts
 * them, false (also outside a run's engine) means the caller lets the value go. */
bool fl_keep_argument(FormLibData *data, size_t before, size_t after) noexcept;
/* Whether a compute may copy source (its subtree) into the form of target within the
 * form's bounds on nodes and text; true counts the copy (outside a run of that form it
 * is not bounded).  False after 13248 or 13247. */
bool fl_room_to_make(PWSObject *target, PWSObject *source);
/* After UFLDuplicate placed copy in a form: outside a run of that form, run its
 * computes as after any change of shape (every one evaluated); during one (a compute
 * copied), the copy's nodes are changes that run takes up, and the run settles the new
 * shape when it ends, so the copy's own computes wait for a change they read.  0, or
 * the failure after a report. */
int16_t fl_run_after_copy(PWSObject *copy);
/* Whether a run of node's form is in a pass that evaluates every compute (the form was
 * just read, or its shape changed), not only those that read a change. */
bool fl_evaluating_every_compute(PWSObject *node);

/* ---- recomputation ---- */

/* 0 when tree (owned by owner) depends on changed, -1 when not. */
int16_t CNReferencesNode(ComputeNode *tree, PWSObject *owner, PWSObject *changed);
/* Append to data's compute list every node at or below node that carries a compute,
 * in document order; state 0: a trigger covers node.  0, or -1 after a report. */
int16_t CNBuildComputeList(FormLibData *data, PWSObject *form, PWSObject *node, int16_t state);
/* Free the engine's state of a form (FormLibData.engine); NULL ignored. */
void fl_free_engine(void *engine);
/* How many times each compute was evaluated in the last run of form (by compute-list
 * position; dropped entries count what they had) - for tests and measurements. */
size_t fl_last_run_evaluations(PWSObject *form, PWSObject *node);
/* Choose the dependency search of later runs: true (the default) uses the index of
 * reverse references, false walks every compute against each change. */
void fl_use_dependency_index(bool on);
/* Choose how a run lists the nodes it changed: true (the default) remembers where it put
 * each, false asks the list each time as CNEval does (for the tests that compare). */
void fl_use_listed_places(bool on);

/* FormLibData.computeListBuilt of a compute list a reader handed over (CNTakeReadComputes):
 * kept as a collected list is kept, but the trigger states and cleared targets the walk
 * gives its computes are still to be settled by the first run. */
#define FL_COMPUTES_LISTED_BY_READER 1
/* The first run's use of a list its reader handed over: settles each listed compute as
 * the walk would (its trigger state and cleared targets) and drops the places of computes
 * taken away since; true when the list stands for the walk, false when the list is not
 * the reader's or a listed node is no longer in form (the walk collects the list then). */
bool fl_settle_read_computes(FormLibData *data, PWSObject *form);
/* After the library's own additions to a form just read (global items, built options),
 * which carry no computes: the reader's list stands again if it stood before (before:
 * computeListBuilt then). */
void fl_keep_read_computes(FormLibData *data, int16_t before);
/* Choose how a first run lists the computes of a form just read: true (the default)
 * settles its reader's list, false always walks the form (for the tests that compare). */
void fl_use_read_computes(bool on);

/* 0 when fl_destroy_node would take node, else the refusal (13246) reported at id. */
int16_t fl_check_destroy_allowed(PWSObject *node, uint32_t id);
/* Destroy node and its subtree.  Outside a compute run at once; during a run of its
 * form the node is taken out of the run's reach and destroyed when the outermost run
 * ends, except that the node being computed and its ancestors are refused (13246).
 * Every structure change clears the form's list-built flag.  0, or -1 after a report. */
int16_t fl_destroy_node(PWSObject *node);
/* Replace node's compute by tree with its text (both taken over; NULL tree: no compute,
 * text freed).  The node leaves the compute list; an old tree a running compute may be
 * evaluating is freed when the run ends.  A new tree makes the next run rebuild the list.
 * 0, or the failure after a report at id. */
int16_t fl_replace_compute(PWSObject *node, ComputeNode *tree, char *text, uint32_t id);
/* Tell the engine the form's structure changed (nodes added or moved): the compute list
 * is rebuilt by the next run.  0. */
int16_t fl_structure_changed(PWSObject *node);

/* ---- triggers ---- */

/* A trigger callback: 0 goes on, anything else stops the firing. */
typedef int16_t (*FTRCallback)(PWSObject *node);

/* Register callback for exactly one of node and code; 0, or -1 after 107 or 108. */
int16_t FTRAddTrigger(PWSObject *node, uint16_t code, FTRCallback callback);
/* Run the triggers of node and of its ancestors; 0, or the stopping status. */
int16_t FTRFireTrigger(PWSObject *node);
/* *out := 0 when a trigger is registered for node (mode 0: or an ancestor; -1: node
 * alone), -1 otherwise; 0, or -1 after 107. */
int16_t FTRHasTrigger(PWSObject *node, int16_t mode, int16_t *out);

#endif
