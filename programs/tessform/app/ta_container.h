/*
 * ta_container.h - the container of the open form viewers (TOleParent): the list of
 * its viewers in the order they came, the current one, and the document that holds
 * all their forms.  On this system a document is a storage file holding the stream
 * "TesselForm": a 32-bit count, then for each form its 32-bit length and its bytes,
 * little-endian, the current viewer's form last.  `tessform -Embedding FILE` serves
 * such a document: its forms open once the container is painted, and are written
 * back when the program ends.
 */
#ifndef TA_CONTAINER_H
#define TA_CONTAINER_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct PWSObject;

namespace tessform {

class TTesselViewer;

/* The stream's name in the storage. */
constexpr const char *kFormStreamName = "TesselForm";

class TOleParent {
public:
    explicit TOleParent(bool embedded = false);
    ~TOleParent();

    void AddViewer(TTesselViewer *viewer);
    void RemoveViewer(TTesselViewer *viewer);
    void SetCurrentViewer(TTesselViewer *viewer);
    TTesselViewer *CurrentViewer() const { return current_; }
    TTesselViewer *NextViewer(TTesselViewer *viewer) const;
    TTesselViewer *PreviousViewer(TTesselViewer *viewer) const;
    TTesselViewer *FindViewerByForm(PWSObject *form) const;
    int CountViewers(intptr_t value) const;
    const std::vector<TTesselViewer *> &viewers() const { return viewers_; }

    /* The stream of the container's forms; false when a form could not be written. */
    bool SavePart(std::string *stream);
    /* The forms of a stream, appended to queue; false for a stream that is cut short. */
    static bool LoadPart(const std::string &stream, std::deque<std::string> &queue);
    /* Writes / reads a storage file holding the stream. */
    bool SaveDocument(const std::string &path);
    static bool LoadDocument(const std::string &path, std::deque<std::string> &queue);
    /* A form read from its bytes, or none. */
    static PWSObject *ReadFormBytes(const std::string &bytes);

    bool embedded = false;

private:
    std::vector<TTesselViewer *> viewers_;
    TTesselViewer *current_ = nullptr;
};

}  // namespace tessform

#endif
