/*
 * su_hooks.h - where the submission module hands over to the roads above it: to mail
 * and the off-line queue (mail/: the module's start, the mail road of the request
 * runner, the SMTP sessions the network step drives beside the HTTP requests, the
 * queue's entry points the dispatcher calls) and to the web browser (browser/: its
 * start, end and pump, the transport a running browser decides, showing a file).
 *
 * submit/ declares them and the road's folder defines them: the roads include
 * submit/'s headers, never the other way round.
 */
#ifndef SU_HOOKS_H
#define SU_HOOKS_H

#include <atomic>
#include <cstdint>

#include "pwx_object.h"

struct TMInitRecord;
struct TMInstanceRecord;
struct TesselURLWWWStatusRec;
struct pollfd;
class MLSmtpSession;

/* The module's start: the archive environment joins the record's. */
int16_t ml_start(TMInitRecord *init);

/* The request runner's mail road: the mail program when MAPI_CHECK is on and one is
 * there, else the mail form and SMTP (TesselURLMailTo). */
int16_t ml_run_mail(TMInstanceRecord *instance, const char *url, PWSObject *input, const char *inputType,
                    PWSObject *output, char **outputType, int16_t offline);

/* SMTP: starts sending the record's upload file (the message) to the recipients of a
 * "mailto:" url; the record hears of the end as of an HTTP request's, and the
 * instance is triggered. */
int16_t ml_smtp_start(TMInstanceRecord *instance, TesselURLWWWStatusRec *record, const char *url);
/* One bounded, non-blocking step over every session; true when something moved. */
bool ml_smtp_step();
/* The sessions' descriptors to wait on (see TMWaitSources); their number. */
int ml_smtp_wait_sources(struct pollfd *fds, int capacity, int *timeoutMs);
/* True when no session runs. */
bool ml_smtp_idle();
/* Ends and frees a session (NULL: nothing). */
void ml_smtp_release(MLSmtpSession *session);

/* The off-line queue. */
int16_t TesselURLQueueNetworkRequest(TMInstanceRecord *instance, const char *url, PWSObject *input,
                                     const char *inputType, PWSObject *output, char **outputType);
/* 0 when nothing is queued (also when the folder is missing), -1 when something is or
 * the folder cannot be read. */
int16_t TesselURLIsQueueEmpty(TMInitRecord *init);
int16_t TesselURLAskUserForQueueStatus(TMInstanceRecord *instance);
/* Sends the stored submission name, or every one (name NULL). */
int16_t TesselURLSendArchiveDir(TMInstanceRecord *instance, PWSObject *output, char **outputType,
                                const char *name);

/* ---- The web browser (browser/) ------------------------------------------------ */

/* Starts the browser's side of the module (at module start); "tessForm" is served
 * from the first pass of a run that serves the channel.  0, or -1 after a report. */
int16_t TesselURLBrowserStart(TMInitRecord *init);
void TesselURLBrowserStop();
/* The descriptors of the browser conversations, for the program's loop. */
int TesselURLBrowserWaitSources(struct pollfd *fds, int capacity);
/* Serves what the browser sent and what a worker asked the main thread for. */
void TesselURLBrowserPump();
/* Has the browser show a local file; falls back to opening its file address. */
int16_t TesselURLSendFile(TMInstanceRecord *instance, const char *file, const char *type, const char *url,
                          int16_t first);
/* The transport the running browser decides for a post (after the status entry is
 * made): *handled 0 when a browser's transport took the request (or failed it: the
 * report is made), -1 for the module's own network layer. */
int16_t TesselURLBrowserTransport(TMInstanceRecord *instance, PWSObject *input, int32_t size, const char *type,
                                  int16_t *handled);
/* 0 while the Internet library's password dialog is open, -1 otherwise. */
extern std::atomic<int16_t> br_dialog_flag;

#endif
