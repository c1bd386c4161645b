/*
 * ml_private.h - the mail road and the off-line queue inside the submission module:
 * the SMTP settings, the MIME message built from a completed mail form, the mail
 * program's road, and the form helpers they share.
 */
#ifndef ML_PRIVATE_H
#define ML_PRIVATE_H

#include <cstdint>
#include <string>

#include "submit/su_hooks.h"
#include "pwx_object.h"
#include "ufl_node.h"

/* Resources of the program: the mail form and the queue's three forms. */
enum : uint32_t {
    ML_MAIL_FORM_ID = 10001,
    TESSELURLARCHIVEFORM_ID = 18661,
    TESSELURLARCHIVEQUESTFORM_ID = 18662,
    TESSELURLARCHIVESTOREDFORM_ID = 18663,
};

/* Transport kinds of an instance's record beside the socket road's. */
enum : int16_t { ML_RECORD_MAPI = 2, ML_RECORD_ARCHIVE = 3 };

/* Option codes of the form library (reference scopes: ufl_node.h). */
constexpr uint32_t ML_OPTION_VALUE = 0x4036;
constexpr uint32_t ML_OPTION_MIMETYPE = 0x4020;
constexpr uint32_t ML_OPTION_FILENAME = 0x400A;

/* Process-wide SMTP settings (copies; NULL or empty clears). */
int16_t SMTP_setSMTPHost(const char *host);
int16_t SMTP_setMailerAddress(const char *address);
std::string SMTP_getSMTPHost();
std::string SMTP_getMailerAddress();

/* Writes the MIME message of a completed mail form into pool (first pass -1: To and
 * Cc; 0: the Bcc recipients' copy). */
int16_t TesselURLBuildMIMEMessage(TMInstanceRecord *instance, PWSObject *mailForm, PWSObject *pool,
                                  const char *sender, int16_t firstPass);

/* The text of an item's option (empty when absent); -1 after a report under id. */
int16_t ml_form_text(PWSObject *form, const char *reference, uint32_t option, std::string *value, uint32_t id);
/* Copies what is left of pool from its position into a new file (path), restoring the
 * position; -1 after a report under id. */
int16_t ml_pool_to_file(PWSObject *pool, const std::string &path, int32_t *size, uint32_t id);
/* A new temporary file's path with suffix; -1 after a report under id. */
int16_t ml_temp_file(const char *suffix, std::string *path, uint32_t id);
/* Writes form into pool; -1 after a report under id. */
int16_t ml_form_to_pool(PWSObject *form, PWSObject *pool, uint32_t id);
/* True for the MIME types of a form. */
bool ml_is_form_type(const char *type);

/* The folder of the off-line queue ("" when there is no data folder); create: make
 * it (private) when missing. */
std::string TesselURLGetArchiveDir(TMInitRecord *init, bool create);

/* Makes record (of kind, freed by release) the instance's transport record, releasing
 * the one it had. */
struct TesselURLInstanceData;
void ml_set_record(TMInstanceRecord *instance, TesselURLInstanceData *data, void *record, int16_t kind,
                   void (*release)(TMInstanceRecord *instance, int16_t reason, void *record));

/* The mail program's road (MAPI_CHECK on): *handled false when there is no mail
 * program, so the caller takes the SMTP road. */
int16_t ml_mapi_mail(TMInstanceRecord *instance, const char *url, PWSObject *input, const char *inputType,
                     bool *handled);

#endif
