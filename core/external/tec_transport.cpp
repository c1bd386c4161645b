/*
 * tec_transport.cpp - the conversation that carries one event, finding a program
 * by its identifier, starting it when nobody answers, and turning the messages a
 * program's channel receives into event bytes.
 *
 * One event is one short conversation: initiate, acknowledge, poke, acknowledge,
 * terminate.  The poke block is the event message with a 4-byte head (uint16 flags
 * 0x2000, int16 format 128) and two zero bytes behind it.  While an initiate runs,
 * the answer list and its count are globals 2727 and 2728, where each recorded
 * acknowledgement is appended.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "pws_report.h"
#include "external/tec_internal.h"
#include "tess_err.h"

extern char **environ;

namespace {

constexpr uint16_t kReleaseFlag = 0x2000;
constexpr int16_t kEventFormat = 128;
constexpr size_t kTopicBuffer = 128;
constexpr int kLaunchAttempts = 24;

// Programs this process started, reaped once they end so none lingers as a zombie.
std::vector<pid_t> g_started;

bool started_has_ended(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return false;
    for (size_t i = 0; i < g_started.size(); ++i)
        if (g_started[i] == pid) g_started.erase(g_started.begin() + long(i));
    return true;
}

const pw::chan::Message *message_of(uintptr_t lParam) { return reinterpret_cast<const pw::chan::Message *>(lParam); }

// Starts program from folder without a shell; 0 when the start failed.  Only a full
// folder is used: a relative one would start whatever lies in the current folder.
pid_t start_program(const std::string &folder, const char *program, bool resident, std::string *tried) {
    if (folder.empty() || folder[0] != '/') {
        *tried = std::string(program) + " (no full path of its folder: \"" + folder + "\")";
        errno = ENOENT;
        return 0;
    }
    std::string path = folder + "/" + program;
    *tried = path;
    if (access(path.c_str(), X_OK) != 0) return 0;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    if (resident) argv.push_back(const_cast<char *>("-R-"));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) errno = rc;
    return rc == 0 ? pid : 0;
}

}  // namespace

void tec_reap_started() {
    for (size_t i = 0; i < g_started.size();) {
        if (waitpid(g_started[i], nullptr, WNOHANG) != 0)
            g_started.erase(g_started.begin() + long(i));
        else
            ++i;
    }
}

const char *tec_program_for(const char *identifier, bool *resident) {
    *resident = false;
    if (!identifier) return nullptr;
    if (cp_stricmp(identifier, "TESS_URL") == 0) return "tess_url";
    if (cp_stricmp(identifier, "TESSFORM") == 0) {
        *resident = true;
        return "tessform";
    }
    return nullptr;
}

void tec_free_app_list(TECAppEntry **list, int16_t *count) {
    if (*list)
        for (int16_t i = 0; i < *count; ++i) cp_free((*list)[i].topic);
    cp_free(*list);
    *list = nullptr;
    *count = 0;
}

int16_t _TECClearTECIdentifier(TEHandle, uintptr_t *window) {
    if (window) *window = 0;
    return 0;
}

int16_t _TEC_DDEInitiate(TEHandle, TECGlobals *g, const char *topic, TECAppEntry **list, int16_t *count) {
    if (!g || !list || !count) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TEC_DDEInitiate, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (TGRegisterGlobal(theGlobalSystem, TEC_ACK_LIST_KEY, reinterpret_cast<uintptr_t>(list)) != 0 ||
        TGRegisterGlobal(theGlobalSystem, TEC_ACK_COUNT_KEY, reinterpret_cast<uintptr_t>(count)) != 0) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TEC_DDEInitiate, TE_MSG_CALL_FAILED);
        TGDeRegisterGlobal(theGlobalSystem, TEC_ACK_LIST_KEY);
        TGDeRegisterGlobal(theGlobalSystem, TEC_ACK_COUNT_KEY);
        return -1;
    }
    if (g->channel) {
        std::vector<pw::chan::Answer> answers = g->channel->initiate(TEC_APPLICATION, topic ? topic : "");
        for (const pw::chan::Answer &a : answers) {
            pw::chan::Message m;
            m.kind = pw::chan::kAck;
            m.peer = a.peer;
            m.app = a.app;
            m.topic = a.topic;
            _TECStoreDDEAck(theGlobalSystem, a.peer, reinterpret_cast<uintptr_t>(&m));
        }
    }
    int16_t a = TGDeRegisterGlobal(theGlobalSystem, TEC_ACK_LIST_KEY);
    int16_t b = TGDeRegisterGlobal(theGlobalSystem, TEC_ACK_COUNT_KEY);
    return (a != 0 || b != 0) ? -1 : 0;
}

int16_t _TECAnswerInitiate(TEHandle, uintptr_t initiator, uintptr_t lParam) {
    TECGlobals *g = nullptr;
    const pw::chan::Message *m = message_of(lParam);
    // The initiator is a conversation id, a counter of the channel, never compared with
    // this program's window (whatever number the program chose): the channel never
    // dials its own name, so no initiate comes from this program's own socket.
    if (tec_lookup_globals(&g) != 0 || !m || !g->channel || !g->ownId) return 0;
    if (cp_stricmp(m->app.c_str(), TEC_APPLICATION) == 0 &&
        (m->topic.empty() || cp_stricmp(m->topic.c_str(), g->ownId) == 0))
        g->channel->answer_initiate(initiator, TEC_APPLICATION, g->ownId);
    return 0;
}

int16_t _TECStoreDDEAck(TEHandle, uintptr_t sender, uintptr_t lParam) {
    const pw::chan::Message *m = message_of(lParam);
    uintptr_t listAddress = 0, countAddress = 0;
    // The count is asked for only while a list is: an acknowledgement outside an initiate
    // (of every event sent) costs one look.
    if (TGLookUpGlobal(theGlobalSystem, TEC_ACK_LIST_KEY, &listAddress) == 0 && listAddress)
        TGLookUpGlobal(theGlobalSystem, TEC_ACK_COUNT_KEY, &countAddress);
    if (listAddress && countAddress) {
        // An initiate is running: this is one of its answers.
        if (!sender || !m) {
            PWS_REPORT(TE_ERROR, 0, PWS_FN__TECStoreDDEAck, TE_MSG_INVALID_PARAMETERS);
            return -1;
        }
        if (m->app.empty() || std::strncmp(m->app.c_str(), TEC_APPLICATION, kTopicBuffer - 1) != 0) return 0;
        char *topic = static_cast<char *>(cp_malloc(kTopicBuffer));
        if (!topic) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN__TECStoreDDEAck, TE_MSG_OUT_OF_MEMORY);
            return -1;
        }
        cp_memset(topic, 0, int32_t(kTopicBuffer));
        cp_strncpy(topic, m->topic.c_str(), int32_t(kTopicBuffer - 1));
        TECAppEntry **list = reinterpret_cast<TECAppEntry **>(listAddress);
        int16_t *count = reinterpret_cast<int16_t *>(countAddress);
        // The initiate's list holds exactly the answers counted so far.
        assert(*count >= 0 && (*count == 0) == (*list == nullptr));
        void *grown = cp_realloc(*list, sizeof(TECAppEntry) * size_t(*count + 1), 0);
        if (!grown) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN__TECStoreDDEAck, TE_MSG_OUT_OF_MEMORY);
            cp_free(topic);
            return -1;
        }
        *list = static_cast<TECAppEntry *>(grown);
        (*list)[*count].window = sender;
        (*list)[*count].topic = topic;
        ++*count;
        return 0;
    }
    // The acknowledgement of an earlier poke closes that conversation.
    TECGlobals *g = nullptr;
    if (tec_lookup_globals(&g) == 0 && g->channel) g->channel->post_terminate(sender);
    return 0;
}

int16_t _TECLaunchApp(TEHandle, const char *identifier, uintptr_t *window) {
    if (!identifier || !window) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TECLaunchApp, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *window = 0;
    TECGlobals *g = nullptr;
    int16_t status = tec_lookup_globals(&g);
    if (status != 0) return status;
    tec_reap_started();

    TECAppEntry *list = nullptr;
    int16_t count = 0;
    bool ok = false;
    std::string failure;
    if (_TEC_DDEInitiate(theGlobalSystem, g, identifier, &list, &count) == 0 && count > 0) {
        ok = true;
    } else {
        bool resident = false;
        const char *program = tec_program_for(identifier, &resident);
        std::string tried;
        pid_t pid = 0;
        if (!program) {
            failure = std::string("no program is known for the identifier ") + identifier;
        } else {
            pid = start_program(g->appDir ? std::string(g->appDir) : pw::program_folder(), program, resident, &tried);
            if (!pid) failure = tried + ": " + std::strerror(errno ? errno : ENOENT);
        }
        if (pid) {
            g_started.push_back(pid);
            // A new process needs a moment to open its socket: the attempts are paced,
            // 10 ms doubling up to 250 ms, some five seconds in all.
            int pause = 10;
            for (int attempt = 0; attempt < kLaunchAttempts && !ok; ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                pause = pause * 2 > 250 ? 250 : pause * 2;
                tec_free_app_list(&list, &count);
                if (_TEC_DDEInitiate(theGlobalSystem, g, identifier, &list, &count) != 0) break;
                if (count > 0) ok = true;
                else if (started_has_ended(pid)) break;
            }
            if (!ok) failure = tried + " did not answer";
        }
    }
    if (ok) {
        *window = list[0].window;
        // Only the first answer is used; the other conversations are closed.
        for (int16_t i = 1; i < count; ++i) g->channel->post_terminate(list[i].window);
    }
    tec_free_app_list(&list, &count);
    if (!ok) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN__TECLaunchApp, TE_MSG_CALL_FAILED, "%s", failure.c_str());
        return -1;
    }
    return 0;
}

int16_t _TECSendMessage(TEHandle, const char *identifier, uintptr_t target, const uint8_t *message,
                        size_t length) {
    if (!identifier || (!message && length)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TECSendMessage, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    TECGlobals *g = nullptr;
    int16_t status = tec_lookup_globals(&g);
    if (status != 0) return status;
    std::vector<uint8_t> block(TEC_BLOCK_HEAD);
    block.reserve(TEC_BLOCK_HEAD + length + 2);
    if (length) block.insert(block.end(), message, message + length);
    return tec_post_block(g, target, &block);
}

void tec_put_block_head(uint8_t *b) {
    b[0] = uint8_t(kReleaseFlag & 0xFF);
    b[1] = uint8_t(kReleaseFlag >> 8);
    b[2] = uint8_t(kEventFormat & 0xFF);
    b[3] = uint8_t(kEventFormat >> 8);
}

void tec_seal_block(std::vector<uint8_t> *block) {
    tec_put_block_head(block->data());
    block->push_back(0);
    block->push_back(0);
}

int16_t tec_post_block(TECGlobals *g, uintptr_t target, std::vector<uint8_t> *block) {
    tec_seal_block(block);
    // The acknowledgement is never awaited, so it need not wake this program.
    if (!g->channel || !g->channel->post_final_poke(target, block->data(), block->size())) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TECSendMessage, TE_MSG_CALL_FAILED);
        return -1;
    }
    return 0;
}

namespace {

// The length of the event message a poke block carries, 0 when the block is of another
// format or its message does not lie inside it (the message names its own length).
uint32_t event_length(const pw::chan::Message *m) {
    if (!m || m->data.size() < 8) return 0;
    const uint8_t *b = m->data.data();
    int16_t format = int16_t(b[2] | (b[3] << 8));
    uint32_t length = uint32_t(b[4]) | (uint32_t(b[5]) << 8) | (uint32_t(b[6]) << 16) | (uint32_t(b[7]) << 24);
    return format == kEventFormat && length >= 4 && length <= m->data.size() - 4 ? length : 0;
}

// The event of a poke message (lParam), acknowledged to its sender (positively when it
// came whole and, when copy is given, was copied into a new *copy) and its conversation
// ended, unless that was done while this program waited; *view points at it inside the
// message.  0, or -1 after a report at location.
int16_t receive_event(TECGlobals *g, uintptr_t sender, uintptr_t lParam, const uint8_t **view, uint8_t **copy,
                      uint32_t *size, uint32_t location) {
    *view = nullptr;
    *size = 0;
    if (copy) *copy = nullptr;
    const pw::chan::Message *m = message_of(lParam);
    int16_t result = -1;
    if (const uint32_t length = event_length(m)) {
        const uint8_t *b = m->data.data();
        if (copy && (*copy = static_cast<uint8_t *>(cp_malloc(length))) != nullptr) std::memcpy(*copy, b + 4, length);
        if (!copy || *copy) {
            *view = b + 4;
            *size = length;
            result = 0;
        }
    }
    // The sender does not wait for the acknowledgement, and may be gone by now; an
    // event that arrived whole is kept even when the acknowledgement cannot be sent.
    if (g->channel && !(m && m->answered))
        g->channel->post_ack_and_terminate(sender, result == 0 ? pw::chan::kAckPositive : 0);
    if (result != 0) PWS_REPORT(TE_ERROR, 0, location, TE_MSG_CALL_FAILED);
    return result;
}

}  // namespace

void tec_answer_early(pw::chan::Message &m) {
    TECGlobals *g = nullptr;
    if (tec_lookup_globals(&g) != 0 || !g->channel) return;
    g->channel->post_ack_and_terminate(m.peer, event_length(&m) ? pw::chan::kAckPositive : 0);
    m.answered = true;
}

int16_t tec_take_received(TECGlobals *g, uintptr_t sender, uintptr_t lParam, const uint8_t **bytes, uint32_t *size,
                          uint32_t location) {
    return receive_event(g, sender, lParam, bytes, nullptr, size, location);
}

int16_t _TECGetReceivedData(TEHandle, uintptr_t sender, uintptr_t lParam, uint8_t **bytes, uint32_t *size) {
    if (!bytes || !size) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TECGetReceivedData, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *bytes = nullptr;
    *size = 0;
    TECGlobals *g = nullptr;
    int16_t status = tec_lookup_globals(&g);
    if (status != 0) return status;
    const uint8_t *view = nullptr;
    return receive_event(g, sender, lParam, &view, bytes, size, PWS_FN__TECGetReceivedData);
}

int16_t _TECReceiveMessage(TEHandle, uint32_t message, uintptr_t wParam, uintptr_t lParam, uint8_t **bytes,
                           uint32_t *size) {
    if (bytes) *bytes = nullptr;
    if (size) *size = 0;
    int16_t result;
    switch (message) {
    case TEC_MSG_INITIATE:
        result = _TECAnswerInitiate(theGlobalSystem, wParam, lParam);
        break;
    case TEC_MSG_TERMINATE:
        result = 0;
        break;
    case TEC_MSG_ACK:
        result = _TECStoreDDEAck(theGlobalSystem, wParam, lParam);
        break;
    case TEC_MSG_POKE:
        result = _TECGetReceivedData(theGlobalSystem, wParam, lParam, bytes, size);
        break;
    default:
        result = -1;
        break;
    }
    if (result != 0) PWS_REPORT(TE_ERRORINFO, 0, PWS_FN__TECReceiveMessage, TE_MSG_CALL_FAILED);
    return result;
}

int16_t _TECBuildAppList(TEHandle, TECGlobals *g, TECAppEntry **list, int16_t *count) {
    if (!g || !list || !count) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TECBuildAppList, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *list = nullptr;
    *count = 0;
    if (!g->ownWindow || !g->channel) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TECBuildAppList, TE_MSG_CALL_FAILED);
        return -1;
    }
    int16_t result = 0;
    if (_TEC_DDEInitiate(theGlobalSystem, g, nullptr, list, count) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN__TECBuildAppList, TE_MSG_CALL_FAILED);
        result = -1;
    }
    // The list is only names: the conversations the broadcast opened are closed.
    for (int16_t i = 0; i < *count; ++i) g->channel->post_terminate((*list)[i].window);
    return result;
}
