/*
 * ml_hooks.h - where the submission module hands over to mail and to the off-line
 * queue: the module's start and end, the mail road of the request runner, the SMTP
 * sessions the network step drives beside the HTTP requests, and the queue's entry
 * points the dispatcher calls.
 */
#ifndef ML_HOOKS_H
#define ML_HOOKS_H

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

#endif
