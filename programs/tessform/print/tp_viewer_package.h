/*
 * tp_viewer_package.h - the viewer's own compute package "viewer": MeasureHeight(unit,
 * item), through which a form asks how tall an item's value text is ("pixels" or
 * "chars"), measured by a viewer that shows the form.  Registered at the program's
 * start through the Extension object the program makes for it.
 *
 * The package "viewer" has other providers (the viewer module's dialogs, the print
 * decorations' tags): the function-call manager keys functions by name, so each
 * provider's ids are its own.
 */
#ifndef TP_VIEWER_PACKAGE_H
#define TP_VIEWER_PACKAGE_H

#include <cstdint>
#include <vector>

struct PWSObject;

namespace tessform {

class TFormObject;
class TRenderHost;

/* The viewers that show form, in the program's order (the first that has an object
 * for an item measures it). */
using ViewersOfForm = std::vector<TRenderHost *> (*)(PWSObject *form);
/* Sets where the package finds the viewers (the program sets it; none: no viewer). */
void SetViewersOfForm(ViewersOfForm viewers);

/* The initialisation procedure of the program's Extension object: registers the
 * package; 0, or the failure after a report (what it made is taken back). */
int16_t RegisterViewerPackage(PWSObject *extension, PWSObject *registry);

/* The height of the item's value text in pixels (with the vertical insets and the
 * label) or in rows; -1 for global and action items and items without a font. */
int32_t MeasureItemHeight(TFormObject *item, bool pixels);

}  // namespace tessform

#endif
