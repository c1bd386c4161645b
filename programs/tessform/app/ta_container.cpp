/*
 * ta_container.cpp - the container's list of viewers and its document: the stream
 * of every form, written with the current viewer's form last, and read back into the
 * queue of forms the program opens once the container was painted.
 */
#include "tessform/app/ta_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "cp_mem.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tu_file.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_viewer.h"
#include "ta_ids.h"

namespace tessform {

namespace {

// Keeps the ring of open viewers with one current, and turns all their forms into one byte stream
// and back. SavePart has each viewer commit its typed text and writes its form to memory, and
// SaveDocument wraps the resulting stream in a storage file. LoadDocument checks that wrapping and
// hands the inner stream to LoadPart, which fills a queue of form bytes; ReadFormBytes makes a
// form of one such entry. Both directions share the 32-bit helpers below, so a change of layout
// has to be made on both sides.
constexpr char kStorageMagic[8] = {'P', 'W', 'S', 'T', 'O', 'R', '0', '1'};

// Lowest byte first whatever the machine's own order: 258 goes out as 02 01 00 00.
void put32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// Moves *at past the number only on success. The size is tested first because size() - 4 would
// wrap for a shorter string; with 10 bytes, offset 6 is the last that can be read.
bool get32(const std::string &in, size_t *at, uint32_t *v) {
    if (in.size() < 4 || *at > in.size() - 4) return false;
    *v = 0;
    for (int i = 0; i < 4; ++i) *v |= uint32_t(static_cast<unsigned char>(in[*at + size_t(i)])) << (8 * i);
    *at += 4;
    return true;
}

}  // namespace

TOleParent::TOleParent(bool embedded_) : embedded(embedded_) {
    if (TTesselFormApp *app = TheApp()) app->SetContainer(this);
}

// Unregisters only itself: a container made later may have taken the place in the program, and
// must keep it.
TOleParent::~TOleParent() {
    if (TTesselFormApp *app = TheApp())
        if (app->Container() == this) app->SetContainer(nullptr);
}

// Adding a listed viewer again just makes it current. A second entry would break the ring, as the
// neighbour searches find the first one only.
void TOleParent::AddViewer(TTesselViewer *viewer) {
    if (!viewer) return;
    if (std::find(viewers_.begin(), viewers_.end(), viewer) == viewers_.end()) viewers_.push_back(viewer);
    current_ = viewer;
}

void TOleParent::RemoveViewer(TTesselViewer *viewer) {
    auto it = std::find(viewers_.begin(), viewers_.end(), viewer);
    if (it == viewers_.end()) return;
    TTesselViewer *before = current_;
    // The successor is chosen while the viewer is still listed, since PreviousViewer needs its
    // position. With A, B, C and A current, removing A makes C current; a sole viewer would be its
    // own predecessor, hence the size test.
    if (current_ == viewer) current_ = viewers_.size() > 1 ? PreviousViewer(viewer) : nullptr;
    viewers_.erase(std::find(viewers_.begin(), viewers_.end(), viewer));
    // Only a change of the current viewer moves the focus; removing a background viewer leaves the
    // screen alone.
    if (current_ != before && current_) {
        current_->BringToFront();
        if (TTesselFormApp *app = TheApp()) app->Host()->FocusViewer(current_);
    }
}

void TOleParent::SetCurrentViewer(TTesselViewer *viewer) {
    if (std::find(viewers_.begin(), viewers_.end(), viewer) != viewers_.end()) current_ = viewer;
}

// Wraps from the last viewer to the first, so a sole viewer is its own neighbour; none for a
// viewer that is not listed.
TTesselViewer *TOleParent::NextViewer(TTesselViewer *viewer) const {
    auto it = std::find(viewers_.begin(), viewers_.end(), viewer);
    if (!viewer || it == viewers_.end()) return nullptr;
    ++it;
    return it == viewers_.end() ? viewers_.front() : *it;
}

TTesselViewer *TOleParent::PreviousViewer(TTesselViewer *viewer) const {
    auto it = std::find(viewers_.begin(), viewers_.end(), viewer);
    if (!viewer || it == viewers_.end()) return nullptr;
    return it == viewers_.begin() ? viewers_.back() : *(it - 1);
}

TTesselViewer *TOleParent::FindViewerByForm(PWSObject *form) const {
    for (TTesselViewer *v : viewers_)
        if (v->Form() == form) return v;
    return nullptr;
}

int TOleParent::CountViewers(intptr_t value) const {
    int count = 0;
    for (TTesselViewer *v : viewers_)
        if (v->SharedFormValue() == value) ++count;
    return count;
}

// Walks backwards round the ring from the current viewer and then writes the gathered forms in
// reverse. With A, B, C and B current it gathers B, A, C and writes C, A, B. The caller's stream
// is set only when every form was written; an empty container gives a count of 0.
bool TOleParent::SavePart(std::string *stream) {
    std::vector<std::string> stack;
    if (current_) {
        TTesselViewer *v = current_;
        do {
            v->CommitFocusedField();
            void *buffer = nullptr;
            PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
            if (!pool) return false;
            const int16_t status = UFLWriteFormPool(v->Form(), pool, nullptr, 0);
            // The length has to be asked before the pool is closed; the buffer outlives the pool
            // and is freed here on both paths.
            const int32_t length = DPTell(pool);
            DPClose(&pool);
            if (status != 0 || length < 0) {
                cp_free(buffer);
                return false;
            }
            stack.emplace_back(static_cast<const char *>(buffer), size_t(length));
            cp_free(buffer);
            v = PreviousViewer(v);
        } while (v && v != current_);
    }
    std::string out;
    put32(out, uint32_t(stack.size()));
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        put32(out, uint32_t(it->size()));
        out += *it;
    }
    *stream = out;
    return true;
}

bool TOleParent::LoadPart(const std::string &stream, std::deque<std::string> &queue) {
    size_t at = 0;
    uint32_t count = 0;
    queue.clear();
    if (!get32(stream, &at, &count)) return false;
    // The count is not used to reserve memory: a count too large for the data fails at the first
    // form that is missing.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        if (!get32(stream, &at, &length) || length > stream.size() - at) {
            // All or nothing: forms already queued are dropped when a later one is cut short.
            queue.clear();
            return false;
        }
        queue.push_back(stream.substr(at, length));
        at += length;
    }
    return true;
}

bool TOleParent::SaveDocument(const std::string &path) {
    std::string stream;
    // The stream is complete before the file is touched, so a form that cannot be written leaves
    // the old document as it was.
    if (!SavePart(&stream)) return false;
    std::string file(kStorageMagic, sizeof kStorageMagic);
    put32(file, uint32_t(std::strlen(kFormStreamName)));
    file += kFormStreamName;
    put32(file, uint32_t(stream.size()));
    file += stream;
    return TUSaveFile(path.c_str(), file.data(), int32_t(file.size()), nullptr) == 0;
}

bool TOleParent::LoadDocument(const std::string &path, std::deque<std::string> &queue) {
    // The document is the user's regular file: never read through a link.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::string file;
    // The check is made on the open descriptor, so it holds for the very file that is read.
    // Anything but a regular file leaves the string empty and fails the magic test.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char chunk[65536];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0) file.append(chunk, size_t(n));
    }
    close(fd);
    if (file.size() < sizeof kStorageMagic || file.compare(0, sizeof kStorageMagic, kStorageMagic, sizeof kStorageMagic))
        return false;
    size_t at = sizeof kStorageMagic;
    uint32_t nameLength = 0, streamLength = 0;
    // Each length is compared with the bytes left, not added to the offset, so a huge value cannot
    // wrap past the check.
    if (!get32(file, &at, &nameLength) || nameLength > file.size() - at) return false;
    const std::string name = file.substr(at, nameLength);
    at += nameLength;
    if (name != kFormStreamName || !get32(file, &at, &streamLength) || streamLength > file.size() - at) return false;
    return LoadPart(file.substr(at, streamLength), queue);
}

PWSObject *TOleParent::ReadFormBytes(const std::string &bytes) {
    void *buffer = const_cast<char *>(bytes.data());
    PWSObject *pool = DPOpenMem(&buffer, int32_t(bytes.size()), "rb");
    if (!pool) return nullptr;
    PWSObject *form = UFLReadFormPool(pool, 2);
    // The pool works on the caller's bytes and is closed before they can go away.
    DPClose(&pool);
    return form;
}

}  // namespace tessform
