/*
 * TECGlobals.cpp - the channel state of the process: setting the channel up and
 * down, this program's identity on it, the folder peers are started from, and the
 * few questions about it (library version, a peer's program path).
 *
 * The state lives under global 2700 so that every part of the channel finds it the
 * same way.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "cp_mem.h"
#include "pws_report.h"
#include "external/tec_internal.h"
#include "tess_err.h"
#include "tu_platform.h"

namespace {

constexpr unsigned long kLibVersion = 16;

TECGlobals *state() {
    TECGlobals *g = nullptr;
    return tec_lookup_globals(&g) == 0 ? g : nullptr;
}

}  // namespace

int16_t tec_lookup_globals(TECGlobals **globals) {
    uintptr_t value = 0;
    int16_t status = TGLookUpGlobal(theGlobalSystem, TG_KEY_EXTERNAL_CODE, &value);
    *globals = reinterpret_cast<TECGlobals *>(value);
    if (status == 0 && !value) status = TG_MSG_NO_SUCH_GLOBAL;
    return status;
}

int16_t tec_require_globals(TECGlobals **globals, uint32_t location, bool zeroCode) {
    int16_t status = tec_lookup_globals(globals);
    if (status != 0) PWS_REPORT(TE_ERROR, zeroCode ? 0 : status, location, PWS_MSG_TEC_NOT_INITIALIZED);
    return status;
}

int16_t TECInitialize(TEHandle) {
    // A second start keeps the channel that runs: replacing it would lose its identity and socket.
    if (state()) return 0;
    TECGlobals *g = new (std::nothrow) TECGlobals{};
    if (!g) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TECInitialize, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    if (TGRegisterGlobal(theGlobalSystem, TG_KEY_EXTERNAL_CODE, reinterpret_cast<uintptr_t>(g)) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_TECInitialize, TE_MSG_CALL_FAILED);
        delete g;
        return -1;
    }
    return 0;
}

int16_t TECShutdown(TEHandle) {
    TECGlobals *g = nullptr;
    int16_t status = tec_require_globals(&g, PWS_FN_TECShutdown);
    if (status != 0) return status;
    g->channel.reset();
    tec_room_release(g);
    cp_free(g->appDir);
    cp_free(g->ownId);
    _TECClearTECIdentifier(theGlobalSystem, &g->ownWindow);
    delete g;
    status = TGDeRegisterGlobal(theGlobalSystem, TG_KEY_EXTERNAL_CODE);
    if (status != 0) {
        PWS_REPORT(TE_ERRORINFO, status, PWS_FN_TECShutdown, TE_MSG_CALL_FAILED);
        return status;
    }
    return 0;
}

int16_t TECSetIdentifier(TEHandle, uintptr_t window, const char *identifier) PWS_ENTRY_TRY {
    if (!identifier) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECSetIdentifier, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    TECGlobals *g = nullptr;
    int16_t status = tec_require_globals(&g, PWS_FN_TECSetIdentifier);
    if (status != 0) return status;
    // Held until it is stored, so nothing thrown on the way leaks it.
    std::unique_ptr<char, void (*)(void *)> copy(cp_strdup(identifier), cp_free);
    if (!copy) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TECSetIdentifier, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    // The program is reached under its identifier: serve that name (the same name,
    // whatever its case, keeps the socket it has).
    if (!g->channel || !g->ownId || cp_stricmp(g->ownId, identifier) != 0) {
        std::unique_ptr<pw::chan::Channel> channel(new (std::nothrow) pw::chan::Channel);
        std::string error;
        if (g->channel) g->channel->close();
        if (!channel || !channel->listen(TEC_APPLICATION, identifier, &error)) {
            // A name that a live program of this user serves is told by its code, so a
            // caller can run as a second instance instead of failing.
            const int32_t code = channel && errno == EADDRINUSE ? EADDRINUSE : 0;
            PWS_REPORTF(TE_ERROR, code, PWS_FN_TECSetIdentifier, TE_MSG_CALL_FAILED, "%s", error.c_str());
            g->channel.reset();
            return -1;
        }
        // Initiates that reach us while we wait for answers of our own are answered at
        // once, as the loop would: two programs asking each other must not both wait.
        pw::chan::Channel *raw = channel.get();
        raw->set_initiate_handler([](const pw::chan::Message &m) {
            _TECAnswerInitiate(theGlobalSystem, m.peer, reinterpret_cast<uintptr_t>(&m));
        });
        // Events to one program keep their order: the next waits for the answer to the
        // last, and events that reach us meanwhile are answered at once.
        raw->set_poke_handler([](pw::chan::Message &m) { tec_answer_early(m); });
        g->channel = std::move(channel);
    }
    // An initiate for this application that names this program or none is always
    // answered the same way, so the channel answers it itself, and a sender that
    // conversed with us before takes the answer without asking again.
    g->channel->set_standing_answer(TEC_APPLICATION, identifier);
    cp_free(g->ownId);
    g->ownId = copy.release();
    g->ownWindow = window;
    // The thread that runs the channel's loop receives and frees its events: the blocks
    // of the records freed there serve the next ones.
    if (!tec_room_of(g)) tec_room_own(g);
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_TECSetIdentifier)

int16_t TECSetApplicationDirPath(TEHandle, const char *folder) {
    if (!folder) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECSetApplicationDirPath, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    TECGlobals *g = nullptr;
    int16_t status = tec_require_globals(&g, PWS_FN_TECSetApplicationDirPath);
    if (status != 0) return status;
    char *copy = cp_strdup(folder);
    if (!copy) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TECSetApplicationDirPath, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    cp_free(g->appDir);
    g->appDir = copy;
    return 0;
}

int16_t TECGetApplicationDirPath(TEHandle, char **folder) {
    if (!folder) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECGetApplicationDirPath, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *folder = nullptr;
    TECGlobals *g = nullptr;
    int16_t status = tec_require_globals(&g, PWS_FN_TECGetApplicationDirPath);
    if (status != 0) return status;
    if (!g->appDir) return 0;
    *folder = cp_strdup(g->appDir);
    if (!*folder) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TECGetApplicationDirPath, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}

char *TECGetLibVersion(void) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "externalCode library v%lu", kLibVersion);
    char *text = cp_strdup(buf);
    if (!text) PWS_REPORT(TE_ERROR, errno, PWS_FN_TECGetLibVersion, TE_MSG_OUT_OF_MEMORY);
    return text;
}

int16_t TECGetAppPath(TEHandle, uintptr_t window, char **path) {
    if (!path) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECGetAppPath, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *path = nullptr;
    TECGlobals *g = nullptr;
    int16_t status = tec_require_globals(&g, PWS_FN_TECGetAppPath);
    if (status != 0) return status;
    // A window is this program's own or the other end of one of its conversations.
    pid_t pid = -1;
    if (window == g->ownWindow)
        pid = 0;
    else if (g->channel && g->channel->peer_pid(window) > 0)
        pid = g->channel->peer_pid(window);
    if (pid < 0 || WindowsGetPathOfTask(uint32_t(pid), path) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_TECGetAppPath, TE_MSG_CALL_FAILED);
        return -1;
    }
    return 0;
}

int tec_channel_descriptor() {
    TECGlobals *g = state();
    return g && g->channel ? g->channel->descriptor() : -1;
}

bool tec_channel_next(pw::chan::Message *message) {
    TECGlobals *g = state();
    return g && g->channel && message && g->channel->next(*message);
}

int32_t TECGetChannelDescriptor(TEHandle) { return tec_channel_descriptor(); }

int16_t TECGetWindowProcessId(TEHandle, uintptr_t window, uint32_t *pid) {
    if (!pid) return PWS_BAD_ARGS(PWS_FN_TECGetWindowProcessId);
    *pid = 0;
    TECGlobals *g = state();
    if (!g || !window) return -1;
    if (window == g->ownWindow) {
        *pid = static_cast<uint32_t>(::getpid());
        return 0;
    }
    const pid_t peer = g->channel ? g->channel->peer_pid(window) : 0;
    if (peer <= 0) return -1;
    *pid = static_cast<uint32_t>(peer);
    return 0;
}

int16_t TECNextChannelMessage(TEHandle, uint32_t *message, uintptr_t *wParam, uintptr_t *lParam) {
    if (!message || !wParam || !lParam) return PWS_BAD_ARGS(PWS_FN_TECNextChannelMessage);
    *message = 0;
    *wParam = *lParam = 0;
    TECGlobals *g = state();
    if (!g || !g->channel) return -1;
    // std::string and vector assignment may allocate; nothing may escape the C interface.
    try {
        if (!g->channel->next(g->current)) return -1;
    } catch (...) {
        return PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_TECNextChannelMessage, PWS_MSG_OUT_OF_MEMORY);
    }
    *message = g->current.kind;
    *wParam = g->current.peer;
    *lParam = reinterpret_cast<uintptr_t>(&g->current);
    return 0;
}
