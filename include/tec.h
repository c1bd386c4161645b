/*
 * tec.h - inter-program events: the event record and the channel functions.
 *
 * A program joins the channel with TECInitialize and TECSetIdentifier, sends
 * records with TECSendEvent (the peer is started when it is missing) and hands
 * every channel message its loop receives to TECReceiveEvent, which answers a new
 * record when the message carried an event.  Texts and data blocks of a record
 * are cp_malloc'ed and belong to it; TECFreeEventRecord frees them.  Booleans are
 * 16-bit, -1 true and 0 false.  Results are 16-bit statuses (0 success, -1 failure).
 */
#ifndef TEC_H
#define TEC_H

#include "pws_export.h"

/* Event types. */
#define TEC_EVENT_NEW 1
#define TEC_EVENT_SHUTDOWN 2
#define TEC_EVENT_REQUEST 3
#define TEC_EVENT_REPLY 4
#define TEC_EVENT_DISPLAY 5
#define TEC_EVENT_DISPLAY_ANSWER 6
#define TEC_EVENT_DATA 7
#define TEC_EVENT_DATA2 8

/* The version written on the wire; a newer one is not read. */
#define TEC_WIRE_VERSION 100

/* Messages of a conversation, as passed to TECReceiveEvent. */
#define TEC_MSG_INITIATE 0x3E0
#define TEC_MSG_TERMINATE 0x3E1
#define TEC_MSG_ACK 0x3E4
#define TEC_MSG_POKE 0x3E7

/* One event.  The common part, then the fields of its type. */
typedef struct TECEventRecord {
    int16_t type;
    char *configFile;
    uintptr_t senderWindow;
    char *senderId;
    int32_t requestNumber;
    uintptr_t receiverWindow;
    char *note;
    union {
        struct { /* 3: a request */
            char *inputFile;
            char *selector;
            int16_t deleteInput;
            char *auxText1;
            char *serviceType;
            char *auxText2;
            int16_t auxFlag;
            char *inputType;
        } request;
        struct { /* 4: the reply to a request */
            char *resultFile;
            int16_t deleteResult;
            int16_t errorFlag;
            char *resultType;
        } reply;
        struct { /* 5: display a file */
            char *displayFile;
            char *displayType;
            int16_t deleteDisplay;
        } display;
        struct { /* 6: the answer to a display request or a ping */
            int16_t status;
        } answer;
        struct { /* 7: data-carrying event */
            char *text1;
            char *text2;
            char *text3;
            char *text4;
            int16_t flag1;
            char *text5;
            int32_t dataLength;
            void *data;
            int16_t releaseData;
            int16_t flag2;
            char *text6;
        } data7;
        struct { /* 8: data-carrying event */
            int16_t flag;
            char *text1;
            char *text2;
            int32_t dataLength;
            void *data;
        } data8;
    } u;
} TECEventRecord;

PWS_BEGIN_DECLS

/* Creates the channel state of the process (global 2700).
 * 0, or -1 after a report. */
PWS_API int16_t TECInitialize(TEHandle system);
/* Closes the channel and frees its state; removes global 2700.
 * 0, the lookup status without state, or -1. */
PWS_API int16_t TECShutdown(TEHandle system);
/* Makes window and a copy of identifier this program's address, and serves the identifier.
 * 107 without an identifier, 108 when the copy fails, -1 when the name cannot be served. */
PWS_API int16_t TECSetIdentifier(TEHandle system, uintptr_t window, const char *identifier);
/* Sets the folder from which a missing peer is started (a copy is kept).
 * 0, or -1 after a report. */
PWS_API int16_t TECSetApplicationDirPath(TEHandle system, const char *folder);
/* *folder := a new copy of that folder (cp_free), or NULL when it is not set.
 * 0, or -1 after a report. */
PWS_API int16_t TECGetApplicationDirPath(TEHandle system, char **folder);
/* Sends record to the program serving identifier, starting it when missing; record stays the caller's.
 * 0, or -1 after a report. */
PWS_API int16_t TECSendEvent(TEHandle system, const char *identifier, TECEventRecord *record);
/* TECSendEvent to the identifier "TESS_CLI".
 * 0, or -1 after a report. */
PWS_API int16_t TECSendEventToTesselClient(TEHandle system, TECEventRecord *record);
/* Sends a new record of type 2 to every program on the channel.
 * 0, or -1 when a send failed. */
PWS_API int16_t TECBroadcastAppShutdown(TEHandle system);
/* Handles one channel message (message, wParam = peer window, lParam = the message's data);
 * *record := a new record when it was a poke carrying an event, else NULL.  0 or -1. */
PWS_API int16_t TECReceiveEvent(TEHandle system, uint32_t message, uintptr_t wParam, uintptr_t lParam,
                                TECEventRecord **record);
/* *record := a new record of type 1 stamped with this program's window, identifier and configuration file.
 * 0, or -1 after a report. */
PWS_API int16_t TECCreateEventRecord(TEHandle system, TECEventRecord **record);
/* Frees *record and what its type owns, and sets *record to NULL; NULL *record does nothing.
 * 0, or -1 (107) for a NULL record address. */
PWS_API int16_t TECFreeEventRecord(TEHandle system, TECEventRecord **record);
/* New text "externalCode library v16" (cp_free).
 * NULL when memory fails. */
PWS_API char *TECGetLibVersion(void);
/* *path := a new copy of the executable path of the program at the other end of window.
 * 0, or -1 after a report. */
PWS_API int16_t TECGetAppPath(TEHandle system, uintptr_t window, char **path);

/* The descriptor a program's own loop polls for channel messages: readable while one
 * may wait.  -1 (no report) before TECSetIdentifier. */
PWS_API int32_t TECGetChannelDescriptor(TEHandle system);
/* Takes the next waiting channel message without blocking, as TECReceiveEvent takes it
 * (*lParam stays valid until the next call).  0 when one was taken, -1 when none waits. */
PWS_API int16_t TECNextChannelMessage(TEHandle system, uint32_t *message, uintptr_t *wParam, uintptr_t *lParam);
/* *pid := the process at the other end of window (this program for its own window), as
 * the channel's peer credentials give it.  0, or -1 with *pid 0 when the window is not
 * known (no report: callers ask about senders that may be gone). */
PWS_API int16_t TECGetWindowProcessId(TEHandle system, uintptr_t window, uint32_t *pid);

PWS_END_DECLS

#endif
