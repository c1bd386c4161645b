/*
 * ft_types.h - the values a caller of the field check records needs: check
 * results and modes, value types, check flags and format flags.
 *
 * A check record (com.zyr.editchecking.FTCheckRec) holds the parsed format of one
 * field and checks the text typed into it; the field type manager
 * (com.zyr.editchecking.FTManager) makes records and converts typed texts to
 * numbers.  Their C functions are the stubs declared in pws_stubs.h.
 */
#ifndef FT_TYPES_H
#define FT_TYPES_H

#include "pwx_object.h"

/* Results of checks and loads: lower is worse; several partial results combine
 * to the lowest. */
#define FT_VALID 0
#define FT_INCOMPLETE (-10) /* could still become valid by typing more */
#define FT_INVALID (-100)
#define FT_FAILURE (-1000) /* bad arguments, memory, or a text that cannot be converted */

/* Modes of a check: while the user types, and when the field is left. */
#define FT_MODE_RUNNING (-100)
#define FT_MODE_FINAL 0

/* Value types, selected by the first word of a format. */
#define FT_TYPE_VOID 0
#define FT_TYPE_INTEGER 1
#define FT_TYPE_STRING 2
#define FT_TYPE_DOLLAR 3
#define FT_TYPE_FLOAT 4
#define FT_TYPE_MONTH 5
#define FT_TYPE_DAY_OF_WEEK 6
#define FT_TYPE_YEAR 7
#define FT_TYPE_TIME 8
#define FT_TYPE_DAY_OF_MONTH 9
#define FT_TYPE_DATE 10

/* Check flags. */
#define FT_CHECK_CASE_INSENSITIVE 0x01u
#define FT_CHECK_RANGE 0x02u
#define FT_CHECK_LENGTH 0x04u
#define FT_CHECK_TEMPLATE 0x08u
#define FT_CHECK_OPTIONAL 0x10u
#define FT_CHECK_MANDATORY 0x20u
#define FT_CHECK_FAIL_CHECKS 0x40u
#define FT_CHECK_IGNORE_CHECKS 0x80u

/* Format flags. */
#define FT_FORMAT_COMMA_DELIMIT 0x001u
#define FT_FORMAT_SPACE_DELIMIT 0x002u
#define FT_FORMAT_UPPER_CASE 0x004u
#define FT_FORMAT_LOWER_CASE 0x008u
#define FT_FORMAT_BRACKET_NEGATIVE 0x010u
#define FT_FORMAT_ADD_DS 0x020u
#define FT_FORMAT_SHORT 0x040u
#define FT_FORMAT_LONG 0x080u
#define FT_FORMAT_NUMERIC 0x100u
#define FT_FORMAT_TITLE_CASE 0x200u
#define FT_FORMAT_STRIP_MERIDIEM 0x400u

/* Orders in which a date of three separate parts is read (the user preferences). */
#define FT_ORDER_MDY 0x1
#define FT_ORDER_DMY 0x2
#define FT_ORDER_YMD 0x4

/* Registered names and versions. */
#define FT_CHECKREC_CLASS "com.zyr.editchecking.FTCheckRec"
#define FT_MANAGER_INTERFACE "com.zyr.editchecking.FTManager"

PWS_BEGIN_DECLS

/* The start-up of the core's built-in field-type extension (run by the registry's
 * start-up, not exported): registers the record class and the manager interface.
 * 0, or the failure after a report (107 for a NULL registry, else 118). */
PWS_API PWSStatus FTExtensionInit(PWSObject *registry);

/* FTLoadNode for a format option whose elements are all plain values, given as their
 * count texts one after another, each ended by a NUL (the first the type word): the
 * same load result, without the option's nodes.  record is one of the core's own check
 * records, not loaded yet (else -1000 after 107). */
PWS_API int16_t FTLoadTexts(PWSObject *record, const char *texts, int32_t count);

PWS_END_DECLS

#endif
